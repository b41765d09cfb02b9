#pragma once

// The diagnostics and settings dialog: build, server, proctor and lab-agent state, the server
// address and display scale, the note and the activity of the last hour, and the report button.

#include <cstddef>
#include <string>

namespace tavrosel::support {

inline constexpr const char* DIAGNOSTICS_TITLE = "Diagnostik, Pengaturan & Lapor Kendala";
inline constexpr float DIAGNOSTICS_WIDTH = 540.0f;
inline constexpr float ZOOM_SLIDER_MIN = 0.85f;
inline constexpr float ZOOM_SLIDER_MAX = 1.35f;
inline constexpr const char* ADDRESS_LOCKED_IN_EXAM =
    "Alamat server tidak dapat diubah selama ujian berlangsung.";

// What the dialog shows; read only.
struct DiagnosticsState {
    std::string server_status_text;
    bool server_online = false;
    std::size_t active_token_count = 0;
    std::string proctor_line;
    std::string agent_text;
    bool offers_repair = false;
    // Not empty: the server address cannot be changed now (during an exam). The row then shows
    // `current_address` and this reason instead of the field and "Simpan URL".
    std::string address_lock_reason;
    std::string current_address;
    bool opening = false; // the window opens in this frame: the note field takes the keyboard
};

// The fields the dialog edits in place. `activity_text` is rebuilt by the caller every frame, so
// typing into it has no lasting effect.
struct DiagnosticsFields {
    std::string* address_draft = nullptr;
    std::string* note = nullptr;
    // The slider's value: the caller's copy of the scale, applied when the slider is let go.
    float* zoom_draft = nullptr;
    std::string* activity_text = nullptr;
};

struct DiagnosticsActions {
    bool save_address = false; // "Simpan URL"
    // The slider was let go (or its typed value entered) with a new value in `zoom_draft`. The
    // scale is applied then, not while dragging: the window would rescale under the pointer.
    bool zoom_changed = false;
    bool zoom_dragging = false; // the slider holds the pointer or the keyboard in this frame
    bool repair_agent = false;  // "Pasang/Perbaiki Agent"
    bool send_report = false;   // "Kirim Laporan ke Server"
    bool close = false;         // "Tutup"
};

// "Tavrosel Exam Windows Zembra v1.0.1+101 (Zero-WebView)".
[[nodiscard]] std::string build_line();
// "Server: {status} • {n} token terdaftar".
[[nodiscard]] std::string server_line(const std::string& status, std::size_t token_count);

// Draws the dialog window; UI thread.
[[nodiscard]] DiagnosticsActions draw_diagnostics(const DiagnosticsState& state,
                                                  const DiagnosticsFields& fields);

} // namespace tavrosel::support
