// The frame: what ExamApp does every time the shell draws.
//
// ---- sections ----
// frame steps, top bar, toast bar, central panel and home, dialogs

#include <cmath>
#include <string>

#include <imgui.h>

#include "app/cbt_flow.h"
#include "app/entry_flow.h"
#include "app/exam_app.h"
#include "app/gform_flow.h"
#include "app/picture_flow.h"
#include "app/support_flow.h"
#include "common/text.h"
#include "entry/home_screen.h"
#include "platform/platform.h"
#include "ui/fonts.h"
#include "ui/picture_shelf.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::app {
namespace {

using ui::px;
using ui::rgb;

// The build's version name, as the home screen shows it.
constexpr const char* VERSION_NAME = "1.0.1";

constexpr float TOPBAR_HEIGHT = 48.0f;
constexpr float TOAST_TEXT_SIZE = 12.5f;
constexpr float TOAST_MARGIN = 8.0f;

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

// A borderless, square window filling a strip of the display: the toolkit's panels.
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding,
                 ImGuiWindowFlags extra = 0) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    const bool shown = ImGui::Begin(name, nullptr, PANEL_FLAGS | extra);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return shown;
}

int percent_of(float zoom) { return static_cast<int>(std::lround(zoom * 100.0f)); }

} // namespace

// ---- frame steps ----

void ExamApp::frame() {
    // 1. Style, once. 2. (zoom) is applied by before_new_frame, between frames.
    if (!style_applied) {
        ui::apply_visual_style();
        style_applied = true;
    }
    // 3. Task results, in arrival order, without waiting.
    drain_events();
    start_picture_tasks(*this);
    // 4.-7. Periodic checks and toast expiry.
    run_timers();
    show_download_progress(*this);

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // 8. Top bar, except on the home screen.
    float top = 0.0f;
    if (!std::holds_alternative<Home>(screen)) {
        top = std::round(px(TOPBAR_HEIGHT));
        draw_top_bar(top);
    }
    // 9. Toast bar.
    float bottom = display.y;
    if (toast) {
        const float h = std::round(ui::font(TOAST_TEXT_SIZE)->FontSize + px(2 * TOAST_MARGIN));
        bottom -= h;
        draw_toast_bar(h);
    }
    // 10. Central panel with the current screen.
    ui::set_picture_shelf(&pictures.shelf());
    draw_central_panel(top, bottom);
    ui::set_picture_shelf(nullptr);
    // 11. Dialogs.
    draw_dialogs();
    // 12. The shell repaints within REPAINT_WITHIN even without input.
}

void ExamApp::drain_events() {
    while (auto event = channel_.try_receive()) {
        apply_task_event(*this, std::move(*event));
    }
}

void ExamApp::run_timers() {
    const Clock::Instant now = clock_->now();
    if (now - last_device_refresh_ >= DEVICE_REFRESH_INTERVAL) {
        last_device_refresh_ = now;
        refresh_devices();
    }
    if (auto failed = writes_.retry_due(now)) {
        show_toast(std::move(*failed), true);
    }
    if (pending_submissions != 0 && now - last_resend_ >= RESEND_INTERVAL) {
        last_resend_ = now;
        if (hooks_.start_flush) {
            hooks_.start_flush(*this);
        }
    }
    const bool hook_on = hooks_.hook_active && hooks_.hook_active();
    if (!windowed && hook_on && now - last_focus_check_ >= FOCUS_CHECK_INTERVAL) {
        last_focus_check_ = now;
        if (hooks_.focus_check) {
            hooks_.focus_check(*this);
        }
    }
    if (toast && now - toast->shown_at >= TOAST_DURATION) {
        toast.reset();
    }
}

// ---- top bar ----

void ExamApp::draw_top_bar(float height) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    bool back = false, reload = false, hub = false, text_size = false, info = false, exit = false;
    if (begin_panel("exam_navy_topbar", ImVec2(0, 0), ImVec2(display.x, height), ui::palette::NAVY,
                    ImVec2(px(12), px(6)), ImGuiWindowFlags_NoScrollbar)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The pill with battery and clock, centred on the panel.
        const ImVec2 pill_min(std::round(display.x / 2 - px(76)), std::round(height / 2 - px(14)));
        const ImVec2 pill_max(pill_min.x + px(152), pill_min.y + px(28));
        dl->AddRectFilled(pill_min, pill_max, rgb(0xffffff, 30), px(14));
        dl->AddRect(pill_min, pill_max, rgb(0xffffff, 44), px(14), 0, px(1));
        const float cy = (pill_min.y + pill_max.y) / 2;
        const ImU32 battery = battery_colour(battery_percent);
        float x = pill_min.x + px(20);
        dl->AddRect(ImVec2(x, cy - px(4.5f)), ImVec2(x + px(13), cy + px(4.5f)), battery, px(1.5f),
                    0, px(1.2f));
        dl->AddRectFilled(ImVec2(x + px(13), cy - px(2)), ImVec2(x + px(15), cy + px(2)), battery);
        const float bar = std::max(2.0f, static_cast<float>(battery_percent) / 10.0f);
        dl->AddRectFilled(ImVec2(x + px(1.5f), cy - px(3)),
                          ImVec2(x + px(1.5f) + px(bar), cy + px(3)), battery);
        x += px(21);
        const std::string level = std::to_string(battery_percent) + "%";
        const ImVec2 level_size = ui::measure_text(level, 11.5f);
        ui::paint_text_centered(dl, ImVec2(x + level_size.x / 2, cy), level, 11.5f, battery);
        x += level_size.x + px(8);
        dl->AddCircleFilled(ImVec2(x, cy), px(2), rgb(0xffffff, 145), 12);
        x += px(8);
        const ImVec2 clock_size = ui::measure_text(clock_text, 12.0f);
        ui::paint_text_centered(dl, ImVec2(x + clock_size.x / 2, cy), clock_text, 12.0f,
                                ui::palette::WHITE);

        back = ui::icon_button("\u2190", "Kembali");
        ImGui::SameLine(0, px(4));
        reload = ui::icon_button("\u21bb", "Muat Ulang");
        ImGui::SameLine(0, px(4));
        hub = ui::icon_button("\u2302", hub_url ? "Kembali ke Pilihan Link Hub" : "Beranda Sesi");
        ImGui::SameLine(0, px(4));
        text_size = ui::icon_button("Tt", "Ukuran Teks (" +
                                              std::to_string(percent_of(config.zoom_scale)) + "%)");
        ImGui::SameLine(0, px(4));
        info = ui::icon_button("i", "Lapor Kendala / Info");

        // The exit button sits at the right edge, in red tones.
        const std::string exit_label = "\u238b Keluar";
        const bool locked = exit_lock_active();
        float right = ui::measure_text(exit_label, 12.5f).x + px(24);
        if (locked) {
            right += ui::measure_text("Exit-Lock", 11.0f).x + px(8);
        }
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - right);
        exit = ui::filled_button(exit_label, rgb(0xdc2626, 70), rgb(0xffcdd2));
        ui::tooltip("Keluar dari Ujian (Kembali ke Menu Utama)");
        if (locked) {
            ImGui::SameLine(0, px(8));
            ImGui::SetCursorPosY((height - ui::font(11.0f)->FontSize) / 2);
            ui::text("Exit-Lock", 11.0f, rgb(0xffd740));
        }
    }
    ImGui::End();

    // Actions, right after the bar.
    if (back || exit) {
        if (in_exam(screen)) {
            open_exit_exam_dialog();
        } else {
            return_home();
        }
    }
    if (reload) {
        if (std::holds_alternative<Hub>(screen)) {
            run_hook(hooks_.reload_hub);
        } else if (std::holds_alternative<CbtLogin>(screen)) {
            run_hook(hooks_.reload_cbt_login);
        } else {
            show_toast("Tampilan disegarkan (jawaban tetap aman).", false);
        }
    }
    if (hub) {
        if (!hub_url) {
            show_toast("Sesi ini bukan Hub multi-link.", false);
        } else if (in_exam(screen)) {
            open_exit_exam_dialog();
        } else if (hooks_.open_entry_target) {
            const std::string address = *hub_url;
            const std::string label = session_label;
            hooks_.open_entry_target(*this, address, label);
        } else {
            show_toast("Fitur ini belum tersedia.", true);
        }
    }
    if (text_size) {
        config.zoom_scale = next_zoom_step(config.zoom_scale);
        // A failed save is ignored: the new size still applies until the program ends.
        (void)persistence_->save_config(config);
        show_toast("Ukuran teks: " + std::to_string(percent_of(config.zoom_scale)) + "%", false);
    }
    if (info) {
        settings_origin_text = config.base_url;
        diagnostics_open = true;
    }
}

// ---- toast bar ----

void ExamApp::draw_toast_bar(float height) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImU32 fill = toast->is_error ? rgb(0xdc2626) : ui::palette::NAVY;
    if (begin_panel("toast_bar", ImVec2(0, display.y - height), ImVec2(display.x, height), fill,
                    ImVec2(px(12), px(TOAST_MARGIN)), ImGuiWindowFlags_NoScrollbar)) {
        ui::text(toast->text, TOAST_TEXT_SIZE, ui::palette::WHITE);
    }
    ImGui::End();
}

// ---- central panel and home ----

void ExamApp::draw_central_panel(float top, float bottom) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 size(display.x, std::max(bottom - top, 1.0f));
    if (begin_panel("central_panel", ImVec2(0, top), size, ui::palette::PANEL,
                    ImGui::GetStyle().WindowPadding)) {
        if (busy_message) {
            ui::BoxStyle banner;
            banner.border = rgb(0xbfdbfe);
            banner.fill = ui::palette::WHITE;
            banner.width = std::max(ImGui::GetContentRegionAvail().x / ui::zoom(), 1.0f);
            ui::begin_box(banner);
            ui::spinner(7, ui::palette::BLUE);
            ImGui::SameLine();
            ui::text(*busy_message, 12.5f, ui::palette::BLUE);
            ui::end_box();
        }
        if (std::holds_alternative<Home>(screen)) {
            draw_home();
        } else if (std::holds_alternative<Hub>(screen)) {
            draw_hub_panel(*this);
        } else if (std::holds_alternative<GoogleFormExam>(screen) ||
                   std::holds_alternative<GoogleFormDone>(screen)) {
            draw_google_form_screens(*this);
        } else if (std::holds_alternative<CbtLogin>(screen)) {
            draw_cbt_login_screen(*this);
        } else if (std::holds_alternative<CbtExam>(screen)) {
            draw_cbt_exam_screen(*this);
        } else if (std::holds_alternative<CbtResult>(screen)) {
            draw_cbt_result_screen(*this);
        }
        // The other screens are drawn by their modules as they arrive.
    }
    ImGui::End();
}

void ExamApp::draw_home() {
    entry::HomeState state;
    if (update_ready) {
        entry::HomeUpdate ready;
        ready.latest_version_name = update_ready->update.latest_version_name;
        ready.file_size = update_ready->update.file_size;
        ready.ready = true;
        ready.blocked_reason = install_blocked_reason(*this).value_or("");
        state.update = std::move(ready);
    } else if (update_info) {
        entry::HomeUpdate offered;
        offered.latest_version_name = update_info->latest_version_name;
        offered.file_size = update_info->file_size;
        offered.blocked_reason = updater::install_refusal(*update_info).value_or("");
        state.update = std::move(offered);
    }
    state.update_downloading = update_downloading;
    state.pending_submissions = pending_submissions;
    // The monitor tile follows the live count, not the 2.5 s reading.
    state.monitor_count = platform_->monitor_count();
    state.version = VERSION_NAME;
    entry::HomeActions a = entry::draw_home(state);

    if (a.install_update) {
        install_ready_update(*this);
    }
    if (a.download_update && !update_downloading && update_info) {
        if (hooks_.update_download) {
            update_downloading = true;
            busy_message = "Mengunduh & memverifikasi SHA-256 pembaruan...";
            hooks_.update_download(*this);
        } else {
            show_toast("Fitur ini belum tersedia.", true);
        }
    }
    if (a.resend) {
        run_hook(hooks_.start_flush);
    }
    if (a.check_updates && hooks_.manual_update_check) {
        busy_message = "Memeriksa pembaruan aplikasi...";
        hooks_.manual_update_check(*this);
    } else if (a.check_updates) {
        show_toast("Fitur ini belum tersedia.", true);
    }
    if (a.open_diagnostics) {
        settings_origin_text = config.base_url;
        diagnostics_open = true;
    }
    if (a.open_qr_dialog) {
        qr_message = "Pilih file gambar QR Code (.png / .jpg) dari komputer ini atau ketik token "
                     "secara manual.";
        qr_dialog_open = true;
    }
    if (a.open_token_dialog) {
        token_text.clear();
        token_dialog_open = true;
        focus_token_field_ = true;
    }
    if (a.open_url_dialog) {
        if (text::is_blank(url_text)) {
            url_text = "https://";
        }
        url_dialog_open = true;
        focus_url_field_ = true;
    }
    if (a.open_exit_app_dialog) {
        exit_app_password.clear();
        exit_app_error.clear();
        exit_app_dialog_open = true;
    }
    if (a.info_popup) {
        info_popup = std::move(a.info_popup);
    }
}

// ---- dialogs ----

void ExamApp::draw_dialogs() {
    if (qr_dialog_open && hooks_.draw_qr_dialog) {
        hooks_.draw_qr_dialog(*this);
    }
    if (token_dialog_open) {
        draw_token_dialog();
    }
    if (url_dialog_open) {
        draw_url_dialog();
    }
    if (info_popup) {
        draw_info_popup();
    }
    if (exit_app_dialog_open) {
        draw_exit_app_dialog();
    }
    if (exit_exam_dialog_open) {
        draw_exit_exam_dialog();
    }
    if (diagnostics_open && hooks_.draw_diagnostics) {
        hooks_.draw_diagnostics(*this);
    }
}

void ExamApp::draw_token_dialog() {
    bool submit = false;
    bool cancel = false;
    if (ui::begin_window("Masuk dengan Token", 420)) {
        ui::text("Masukkan Kode Ujian / Token yang diberikan pengawas:", ui::DEFAULT_TEXT_SIZE,
                 ui::palette::SLATE);
        ui::TextFieldOptions field;
        field.focus = focus_token_field_;
        submit =
            ui::text_field("token_text", &token_text, "Contoh: CBT-UTS-1357 atau KQ73M", field);
        submit = ui::button("Mulai Ujian") || submit;
        ImGui::SameLine();
        cancel = ui::button("Batal");
    }
    ui::end_window();
    focus_token_field_ = false;
    if (submit) {
        token_dialog_open = false;
        const std::string entered = token_text;
        submit_entry_input(entered);
    } else if (cancel) {
        token_dialog_open = false;
    }
}

void ExamApp::draw_url_dialog() {
    bool submit = false;
    bool cancel = false;
    if (ui::begin_window("Masuk dengan URL", 520)) {
        ui::text_wrapped("Masukkan URL Ujian lengkap (CBT Internal, Hub Sekolah, atau Google Form "
                         "publik):",
                         ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE);
        ui::TextFieldOptions field;
        field.focus = focus_url_field_;
        submit = ui::text_field("url_text", &url_text,
                                "https://forms.gle/AbCdEf123 atau "
                                "https://ujian.sekolah.sch.id/cbt/exam/UTS-1357",
                                field);
        submit = ui::button("Buka Lembar Ujian") || submit;
        ImGui::SameLine();
        cancel = ui::button("Batal");
    }
    ui::end_window();
    focus_url_field_ = false;
    if (submit) {
        url_dialog_open = false;
        const std::string entered = url_text;
        submit_entry_input(entered);
    } else if (cancel) {
        url_dialog_open = false;
    }
}

void ExamApp::draw_info_popup() {
    bool close = false;
    if (ui::begin_window(info_popup->title, 0)) {
        ui::text_wrapped(info_popup->message, ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE, 380);
        close = ui::button("Mengerti");
    }
    ui::end_window();
    if (close) {
        info_popup.reset();
    }
}

// The lockdown flow fills both hooks when the app is built (lockdown_flow.cpp).
void ExamApp::draw_exit_app_dialog() {
    if (hooks_.draw_exit_app_dialog) {
        hooks_.draw_exit_app_dialog(*this);
    }
}

void ExamApp::draw_exit_exam_dialog() {
    if (hooks_.draw_exit_exam_dialog) {
        hooks_.draw_exit_exam_dialog(*this);
    }
}

} // namespace tavrosel::app
