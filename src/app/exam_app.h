#pragma once

// ExamApp: the whole state of the running client, owned by the UI thread and drawn every frame by
// frame.cpp: what every screen shares, and one state per screen and dialog, which the frame hands
// to that screen's draw function and changes only after drawing, from the actions it returns.
// Background tasks get copies of what they need and report through the task channel; nothing
// else touches this object.
//
// A new screen takes: a Screen variant (or a state struct below) for its data, a *_screen.cpp
// with `Actions draw_x(const XState&)`, one branch in draw_central_panel (or draw_dialogs) that
// applies the actions, and, when it loads something, a task whose TaskEvent apply_task_event
// routes back to it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/cbt_records.h"
#include "api/server_info.h"
#include "app/background_task.h"
#include "app/frame_host.h"
#include "app/pending_writes.h"
#include "app/picture_loader.h"
#include "app/task_events.h"
#include "cbt/cbt_login.h"
#include "cbt/cbt_session.h"
#include "common/clock.h"
#include "common/event_queue.h"
#include "common/runtime.h"
#include "entry/hub_records.h"
#include "gform/google_form_player.h"
#include "retry/retry_queue.h"
#include "storage/app_config.h"
#include "support/lab_agent.h"
#include "ui/widgets.h"
#include "updater/download_progress.h"
#include "updater/update_check.h"

namespace tavrosel::api {
class ApiClient; // held behind a shared pointer; tasks copy the pointer (api/api_client.h)
}
namespace tavrosel::platform {
class Platform;
}
namespace tavrosel::lockdown {
class KioskGuard;
class FocusGuard;
class PasswordAttempts;
struct ExitLockState;
} // namespace tavrosel::lockdown

namespace tavrosel::app {

// ---- screens ----
// Each variant owns the data of its screen; Home draws from the app's shared state alone.
struct Home {};
// The hub session whose links are listed.
struct Hub {
    entry::HubChooseResponse session;
};
// The login form: `token` (upper case; empty: the login opens without a preview) and the other
// fields of cbt::CbtLoginState.
struct CbtLogin : cbt::CbtLoginState {};
// Empty only when built without an exam (nothing is drawn then). `server` is the exam-server
// client the exam was loaded with; its submission goes there even if the configured address has
// changed since (null: the configured one).
struct CbtExam {
    std::optional<cbt::CbtSession> session;
    std::shared_ptr<const api::ApiClient> server = nullptr;
};
struct CbtResult {
    api::CbtSubmitResult result;
};
// The Google Form player (gform/google_form_player.h).
struct GoogleFormExam {
    gform::GoogleFormPlayerState player;
};
// The card after a recorded Google Form response.
struct GoogleFormDone {
    std::string title;
    std::string message;
};
using Screen =
    std::variant<Home, Hub, CbtLogin, CbtExam, CbtResult, GoogleFormExam, GoogleFormDone>;

// True on CbtExam and GoogleFormExam.
[[nodiscard]] bool in_exam(const Screen& screen);
// For a dialog drawn in this frame: true when it was not drawn in the previous one (it opens now),
// and records this frame into `drawn_frame`. UI thread, inside a frame.
[[nodiscard]] bool opens_now(int& drawn_frame);

// ---- pure rules of the frame ----
// The text sizes of the top bar's button, smallest first.
inline constexpr float ZOOM_STEPS[] = {0.95f, 1.05f, 1.15f, 1.25f, 1.35f};
// The next text size of the top bar's button: the first of ZOOM_STEPS above current + 0.02, else
// the first.
[[nodiscard]] float next_zoom_step(float current);
// The battery level shown: 0 or 1 shows as 1, an unknown charge (or no battery) as 100.
[[nodiscard]] int battery_display_percent(std::optional<int> reading);
// Red below 21 percent, amber otherwise.
[[nodiscard]] ImU32 battery_colour(int percent);
// "HH:MM".
[[nodiscard]] std::string clock_text_of(int hour, int minute);

// The files the frame writes. The client uses storage_persistence(); tests record the calls.
class Persistence {
public:
    virtual ~Persistence() = default;
    virtual Status save_config(const storage::AppConfig& config) = 0;
    virtual void log_activity(std::string_view category, std::string_view message) = 0;
    // Deletes active_session.json in the machine-wide directory; a missing file is no error.
    virtual void remove_active_session() = 0;
};
// storage::save_config, storage::log_activity and the machine-wide session file.
[[nodiscard]] std::unique_ptr<Persistence> storage_persistence();

// What startup hands to ExamApp.
struct ExamAppDeps {
    storage::AppConfig config;
    std::shared_ptr<const api::ApiClient> api_client; // required; built by startup from base_url
    Runtime* runtime = nullptr;                       // required
    platform::Platform* platform = nullptr;           // required
    const Clock* clock = nullptr;                     // required
    std::unique_ptr<Persistence> persistence;         // required
    bool windowed = false;
    std::size_t pending_submissions = 0; // read from the retry queue at start
    // Shared with the exit-lock poll; null: a state of its own, so the lock comes from the
    // proctor state file alone.
    std::shared_ptr<lockdown::ExitLockState> exit_lock;
};

struct Toast {
    std::string text;
    bool is_error = false;
    Clock::Instant shown_at;
};

// ---- state of the screens and dialogs ----
// Each is owned by ExamApp and handed to the one screen or dialog that draws it; task results and
// timers write into it on the UI thread.

// The top bar's device readings, taken every DEVICE_REFRESH_INTERVAL.
struct StatusBarState {
    bool single_monitor = true;
    int monitor_count = 1;
    int battery_percent = 100;
    std::string clock_text;
};

// What the server probes found, shown by the diagnostics window.
struct ServerStatus {
    std::string text = "Memeriksa koneksi server...";
    bool online = false;
    std::size_t active_token_count = 0;
    support::AgentStatus agent;
};

// The students directory as last received: the CBT login's class and name choices.
struct StudentsDirectory {
    std::vector<std::string> classes;
    std::vector<api::StudentRecord> students;
};

// The update that the update check found: the whole reply, which the download needs.
using UpdateInfo = updater::UpdateCheckResponse;
// A downloaded and verified installer waiting until no exam runs and the exit lock is off.
struct ReadyUpdate {
    std::string installer_path;
    UpdateInfo update; // the offer it was verified against
};
// The home screen's update card and the download behind it.
struct UpdateState {
    std::optional<UpdateInfo> offer;
    bool downloading = false;
    // Written by the running download, read by the frame for the busy text.
    std::shared_ptr<updater::DownloadProgress> progress;
    // Offered by the card ("Pasang Sekarang") once nothing blocks it.
    std::optional<ReadyUpdate> ready;
};

// The hub session the student came through: the top bar's "⌂" leads back to it.
struct HubReturn {
    std::optional<std::string> session_url;
};

// The home screen's entry dialogs and the one information popup.
struct EntryDialogs {
    struct Qr {
        bool open = false;
        std::string message;
    } qr;
    struct TextEntry {
        bool open = false;
        std::string text;
        int drawn_frame = -10; // ImGui frame that last drew it: the field takes focus on opening
    };
    TextEntry token;
    TextEntry url{false, "https://"};
    std::optional<ui::InfoPopup> info_popup;
};

// One emergency-password dialog (leaving the program, or leaving the exam).
struct ExitDialog {
    bool open = false;
    std::string password;
    std::string error;
    int drawn_frame = -10;    // ImGui frame that last drew it: the field takes focus on opening
    bool field_shown = false; // the password field was drawn in that frame
    bool refocus = false;     // a refused password: the field takes the keyboard again
};
struct ExitDialogs {
    ExitDialog app;
    ExitDialog exam;
};

// The diagnostics window ("Lapor Kendala").
struct DiagnosticsWindow {
    bool open = false;
    int drawn_frame = -10; // ImGui frame that last drew it: the note field takes focus on opening
    std::string settings_origin_text;
    std::string report_text;
    // The activity report as the open window shows it, read again only when this process logged
    // something or ACTIVITY_REFRESH has passed; nothing while the window is closed.
    struct ShownActivity {
        std::string text;
        std::uint64_t changes = 0; // storage::activity_log_changes() when it was read
        Clock::Instant read_at;
    };
    std::optional<ShownActivity> shown_activity;
    // The scale slider's value while it is dragged; the scale itself changes when it is let go.
    std::optional<float> zoom_drag;
};

inline constexpr auto TOAST_DURATION = std::chrono::seconds(5);
inline constexpr auto DEVICE_REFRESH_INTERVAL = std::chrono::milliseconds(2500);
inline constexpr auto RESEND_INTERVAL = std::chrono::seconds(10);
inline constexpr auto FOCUS_CHECK_INTERVAL = std::chrono::milliseconds(700);
// The diagnostics window reads the activity log again after this long even when this process
// wrote nothing: entries age out of the hour, and other writers may have added some.
inline constexpr auto ACTIVITY_REFRESH = std::chrono::seconds(5);
// The shell asks for the next frame within this time even without input, so that task results
// are applied promptly.
inline constexpr auto REPAINT_WITHIN = std::chrono::milliseconds(250);

struct TopBarActions;      // app/top_bar_screen.h
struct EntryDialogActions; // app/entry_dialogs_screen.h

class ExamApp final : public FrameHost {
public:
    explicit ExamApp(ExamAppDeps deps);
    ~ExamApp() override;
    ExamApp(const ExamApp&) = delete;
    ExamApp& operator=(const ExamApp&) = delete;

    // ---- FrameHost ----
    void frame() override;
    bool on_close_requested() override;
    void on_exit() override;
    bool before_new_frame() override;

    // True once the user confirmed leaving the program or the session ended; the shell then
    // closes the window.
    [[nodiscard]] bool should_close() const override { return close_window_; }
    [[nodiscard]] bool shows_exam() const override { return in_exam(screen); }
    void attach_textures(ui::TextureMaker* maker) override { pictures.attach_textures(maker); }
    // The platform's session-end handler (log-off, shutdown; SIGTERM on Linux): logs
    // "SESSION_END", runs the exit steps at once (lockdown off, active_session.json removed)
    // whatever the exit lock says, and closes the window.
    void end_session();

    // ---- operations used by the screens and other modules ----
    void show_toast(std::string text, bool is_error);
    void return_home();
    // The entry submission for a typed token or URL, a decoded QR code or the start-up token.
    void submit_entry_input(std::string_view text);
    // Records a resolved address, classifies it and opens the target (entry_flow.cpp).
    void open_entry_target(const std::string& address, const std::string& fallback_code);
    // Switches to the CBT login for the token, trimmed and upper-cased (entry_flow.cpp).
    void open_cbt_login(std::string_view token);
    [[nodiscard]] bool exit_lock_active() const;
    // Opens the exit-exam dialog with empty password and error texts.
    void open_exit_exam_dialog();

    // ---- lockdown (lockdown_flow.cpp) ----
    // Called when an exam has opened (CBT exam loaded, Google Form opened): stores the label as
    // session_label, resets the violation count, writes active_session.json, locks the PC down
    // unless windowed and logs "EXAM_START". `label` is the exam token or the form's title.
    void start_exam_session(const std::string& label);
    // Violations of the current exam session (swallowed keys and focus restorations).
    [[nodiscard]] std::uint32_t blocked_count() const;
    [[nodiscard]] lockdown::KioskGuard& kiosk() { return *kiosk_; }
    [[nodiscard]] const std::shared_ptr<lockdown::ExitLockState>& exit_lock_state() const {
        return exit_lock_;
    }
    // Lockdown off (topmost, hook and capture exclusion released); harmless when it is off.
    void kiosk_off();
    // Starts the five server probes: ping, silent update check, active tokens, students
    // directory, lab-agent status (app_wiring.cpp).
    void refresh_server_info();

    // Writes that must reach the disk (pending_writes.h): tried now, and after a failure tried
    // again by the frame until they succeed, with the failure shown as an error toast. Returns
    // the result of the try made now.
    Status write_or_retry(PendingWrite write);
    [[nodiscard]] bool writes_waiting(WriteLane lane) const { return writes_.waiting(lane); }

    // Hands a task to the runtime; `busy` becomes the busy text when given. A task copies what it
    // needs (api_client, inputs) and ends with its event, which run_background_task sends (or
    // the stand-in, when the work throws).
    void start_task(std::optional<std::string> busy, BackgroundTask task);
    [[nodiscard]] TaskSender task_sender() const { return channel_.sender(); }
    [[nodiscard]] const Clock& clock() const { return *clock_; }
    [[nodiscard]] platform::Platform& platform() { return *platform_; }
    [[nodiscard]] Persistence& persistence() { return *persistence_; }
    [[nodiscard]] Runtime& runtime() const { return *runtime_; }

    // ---- shared by every screen ----
    storage::AppConfig config;
    std::shared_ptr<const api::ApiClient> api_client; // never null
    Screen screen = Home{};
    std::optional<std::string> busy_message;
    std::optional<Toast> toast;
    // Queued submissions as the retry queue counts them: the home card, the resend timer.
    std::size_t pending_submissions = 0;

    // ---- lockdown: the exam session ----
    bool windowed = false;
    std::string session_label;
    std::string exit_password_hash;
    std::uint64_t form_sittings = 0; // openings of a Google Form so far: each is a sitting
    PictureLoader pictures;          // the pictures of the exam on screen (picture_flow.h)

    // ---- state of one screen or dialog each, handed to its draw function ----
    StatusBarState status_bar;
    ServerStatus server_status;
    StudentsDirectory directory;
    UpdateState updates;
    HubReturn hub_return;
    EntryDialogs dialogs;
    ExitDialogs exit_dialogs;
    DiagnosticsWindow diagnostics;

private:
    // ---- frame steps (frame.cpp) ----
    void drain_events();
    void run_timers();
    void refresh_devices();
    void apply_top_bar(const TopBarActions& actions);
    void draw_central_panel(float top, float bottom);
    void draw_home();
    void draw_dialogs();
    // Closes a token or URL dialog on its buttons; a submission goes to submit_entry_input.
    void apply_entry_dialog(EntryDialogs::TextEntry& entry, const EntryDialogActions& actions);
    // Makes the exit-lock state (when startup gave none) and the guards (lockdown_flow.cpp).
    void make_lockdown_guards();
    // The exit dialogs while the lockdown module's screen draws them (lockdown_flow.cpp).
    void draw_exit_dialog(bool app_dialog);

    platform::Platform* platform_;
    const Clock* clock_;
    Runtime* runtime_;
    std::unique_ptr<Persistence> persistence_;
    EventChannel<TaskEvent> channel_;
    PendingWrites writes_;
    Clock::Instant last_device_refresh_;
    Clock::Instant last_resend_;
    Clock::Instant last_focus_check_;
    float fonts_zoom_ = 0.0f; // zoom of the baked fonts; 0 before the first bake
    bool style_applied_ = false;
    bool close_window_ = false;
    std::shared_ptr<lockdown::ExitLockState> exit_lock_;
    std::unique_ptr<lockdown::KioskGuard> kiosk_;
    std::unique_ptr<lockdown::FocusGuard> focus_;
    // Wrong emergency passwords in a row, shared by both exit dialogs.
    std::unique_ptr<lockdown::PasswordAttempts> password_attempts_;
};

// Applies one task result on the UI thread (task_events.cpp).
void apply_task_event(ExamApp& app, TaskEvent&& event);

} // namespace tavrosel::app
