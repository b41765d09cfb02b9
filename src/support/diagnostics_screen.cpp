#include "support/diagnostics_screen.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "common/version.h"
#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::support {
namespace {

constexpr float ACTIVITY_BOX_HEIGHT = 140.0f;
constexpr float NOTE_BOX_HEIGHT = 64.0f;

// The height of ui::button's box: as tall as a filled button, 34 points at least.
float plain_button_height() {
    return std::max(ui::font(ui::DEFAULT_TEXT_SIZE)->FontSize + ui::px(14), ui::px(34));
}

// Moves the cursor down so that an item `height` pixels tall is centred on a row of plain
// buttons that starts at `row_y` (window coordinates).
void centre_on_button_row(float row_y, float height) {
    ImGui::SetCursorPosY(row_y + std::max(0.0f, std::floor((plain_button_height() - height) / 2)));
}

} // namespace

std::string build_line() {
    return std::string("Tavrosel Exam Windows Zembra v") + APP_VERSION_NAME + "+" +
           std::to_string(APP_VERSION_CODE) + " (Zero-WebView)";
}

std::string server_line(const std::string& status, std::size_t token_count) {
    return "Server: " + status + " \u2022 " + std::to_string(token_count) + " token terdaftar";
}

DiagnosticsActions draw_diagnostics(const DiagnosticsState& state,
                                    const DiagnosticsFields& fields) {
    DiagnosticsActions a;
    // Fitted in every frame: after a zoom change the window takes the new size of its content.
    if (ui::begin_window(DIAGNOSTICS_TITLE, DIAGNOSTICS_WIDTH, true)) {
        ui::text(build_line(), 13.5f, ui::palette::SLATE);
        ui::text_wrapped(server_line(state.server_status_text, state.active_token_count),
                         ui::DEFAULT_TEXT_SIZE,
                         state.server_online ? ui::palette::GREEN : ui::palette::RED);
        ui::text(state.proctor_line);
        if (state.offers_repair) {
            // The text on the button's middle line, not along its top edge. The group makes the
            // row exactly as tall as the button.
            ImGui::BeginGroup();
            const float row_y = ImGui::GetCursorPosY();
            centre_on_button_row(row_y, ui::font(ui::DEFAULT_TEXT_SIZE)->FontSize);
            ui::text(state.agent_text);
            ImGui::SameLine();
            ImGui::SetCursorPosY(row_y);
            a.repair_agent = ui::button("Pasang/Perbaiki Agent");
            ImGui::EndGroup();
        } else {
            ui::text(state.agent_text);
        }

        ui::separator();
        ui::text("Base URL Server:");
        if (state.address_lock_reason.empty()) {
            ui::TextFieldOptions address;
            address.width = 360;
            ImGui::BeginGroup();
            const float row_y = ImGui::GetCursorPosY();
            centre_on_button_row(row_y, ImGui::GetFrameHeight());
            (void)ui::text_field("settings_origin_text", fields.address_draft,
                                 "https://ujian.sekolah.sch.id", address);
            ImGui::SameLine();
            ImGui::SetCursorPosY(row_y);
            a.save_address = ui::button("Simpan URL");
            ImGui::EndGroup();
        } else {
            ui::text(state.current_address, ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE);
            ui::text_wrapped(state.address_lock_reason, ui::DEFAULT_TEXT_SIZE, ui::palette::RED);
        }

        ui::separator();
        ui::text("Skala Tampilan");
        (void)ui::slider("Skala Tampilan", fields.zoom_draft, ZOOM_SLIDER_MIN, ZOOM_SLIDER_MAX);
        a.zoom_dragging = ImGui::IsItemActive();
        a.zoom_changed = ImGui::IsItemDeactivatedAfterEdit();

        ui::separator();
        ui::text("Catatan kendala untuk dikirim ke server (opsional):");
        (void)ui::text_area("report_note", fields.note, NOTE_BOX_HEIGHT, state.opening);
        (void)ui::text_area("activity_report", fields.activity_text, ACTIVITY_BOX_HEIGHT);

        a.send_report =
            ui::filled_button("Kirim Laporan ke Server", ui::palette::BLUE, ui::palette::WHITE);
        ImGui::SameLine();
        a.close = ui::button("Tutup");
    }
    ui::end_window();
    return a;
}

} // namespace tavrosel::support
