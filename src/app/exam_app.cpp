#include "app/exam_app.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/entry_flow.h"
#include "common/text.h"
#include "lockdown/exit_dialogs.h"
#include "lockdown/exit_lock.h"
#include "lockdown/focus_guard.h"
#include "lockdown/kiosk_guard.h"
#include "platform/platform.h"
#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrosel::app {

bool in_exam(const Screen& screen) {
    return std::holds_alternative<CbtExam>(screen) ||
           std::holds_alternative<GoogleFormExam>(screen);
}

float next_zoom_step(float current) {
    for (float step : ZOOM_STEPS) {
        if (step > current + 0.02f) {
            return step;
        }
    }
    return ZOOM_STEPS[0];
}

int battery_display_percent(std::optional<int> reading) {
    if (!reading) {
        return 100;
    }
    // Negative readings also end up as 1, and the cap below turns 130 into 100, so the result
    // stays within 1 to 100.
    if (*reading <= 1) {
        return 1;
    }
    return *reading > 100 ? 100 : *reading;
}

ImU32 battery_colour(int percent) {
    return percent < 21 ? ui::palette::SIGNAL_RED : ui::palette::SIGNAL_AMBER;
}

std::string clock_text_of(int hour, int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
    return buf;
}

ExamApp::ExamApp(ExamAppDeps deps)
    : config(std::move(deps.config)), api_client(std::move(deps.api_client)),
      pending_submissions(deps.pending_submissions), windowed(deps.windowed),
      platform_(deps.platform), clock_(deps.clock), runtime_(deps.runtime),
      persistence_(std::move(deps.persistence)), exit_lock_(std::move(deps.exit_lock)) {
    assert(platform_ != nullptr && clock_ != nullptr && persistence_ != nullptr &&
           runtime_ != nullptr && api_client != nullptr &&
           "ExamApp needs a platform, a clock, persistence, a runtime and a server client");
    diagnostics.settings_origin_text = config.base_url;
    // The periodic checks count from creation: the first device refresh comes 2.5 s after start.
    last_device_refresh_ = clock_->now();
    last_resend_ = last_device_refresh_;
    last_focus_check_ = last_device_refresh_;
    refresh_devices();
    make_lockdown_guards();
    platform_->on_session_end([this] { end_session(); });
}

void ExamApp::refresh_devices() {
    status_bar.monitor_count = platform_->monitor_count();
    status_bar.single_monitor = status_bar.monitor_count < 2;
    status_bar.battery_percent = battery_display_percent(platform_->battery_percent());
    const platform::LocalTime t = platform_->local_time();
    status_bar.clock_text = clock_text_of(t.hour, t.minute);
}

void ExamApp::show_toast(std::string text, bool is_error) {
    toast = Toast{std::move(text), is_error, clock_->now()};
}

void ExamApp::return_home() {
    kiosk_off();
    persistence_->remove_active_session();
    exit_dialogs.exam.open = false;
    exit_dialogs.exam.password.clear();
    exit_dialogs.exam.error.clear();
    hub_return.session_url.reset();
    screen = Home{};
    pictures.clear();
    persistence_->log_activity("EXAM_EXIT", "Kembali ke menu utama");
}

void ExamApp::open_exit_exam_dialog() {
    exit_dialogs.exam.open = true;
    exit_dialogs.exam.password.clear();
    exit_dialogs.exam.error.clear();
}

void ExamApp::submit_entry_input(std::string_view raw) {
    const std::string input = text::trim(raw);
    if (input.empty()) {
        show_toast("Masukkan kode token atau URL ujian terlebih dahulu.", true);
        return;
    }
    // Monitor gate: a second display must be unplugged before any exam is entered.
    status_bar.monitor_count = platform_->monitor_count();
    status_bar.single_monitor = status_bar.monitor_count < 2;
    if (!status_bar.single_monitor && !windowed) {
        dialogs.info_popup = ui::InfoPopup{
            "Terdeteksi Layar Ganda",
            "Aplikasi mendeteksi " + std::to_string(status_bar.monitor_count) +
                " monitor atau proyektor terhubung ke komputer ini.\n\nDemi keamanan ujian, harap "
                "cabut kabel HDMI/VGA monitor kedua sebelum memulai ujian."};
        return;
    }
    hub_return.session_url.reset();
    persistence_->log_activity("EXAM_ATTEMPT", "Resolve input: " + input);
    start_resolve(*this, input);
}

bool ExamApp::exit_lock_active() const {
    return lockdown::exit_lock_active(*exit_lock_, clock_->unix_ms());
}

Status ExamApp::write_or_retry(PendingWrite write) {
    return writes_.submit(std::move(write), clock_->now());
}

void ExamApp::start_task(std::optional<std::string> busy, BackgroundTask task) {
    if (busy) {
        busy_message = std::move(busy);
    }
    runtime_->spawn(run_background_task(std::move(task), task_sender()));
}

bool ExamApp::on_close_requested() {
    if (exit_lock_active()) {
        exit_dialogs.app.open = true;
        exit_dialogs.app.password.clear();
        exit_dialogs.app.error.clear();
        return false;
    }
    return true;
}

void ExamApp::on_exit() {
    kiosk_off();
    persistence_->remove_active_session();
}

void ExamApp::end_session() {
    // Nothing may hold a log-off or shutdown up (the system ends the process soon after this
    // returns, whatever the exit lock says), so the exit steps run now rather than after a
    // dialog. The entry tells the proctor why an exam ended without the emergency password.
    std::string message = "Sesi pengguna berakhir (log off / shutdown), aplikasi ditutup";
    if (in_exam(screen)) {
        message += " saat ujian " + session_label + " berlangsung";
    }
    persistence_->log_activity("SESSION_END", message + ".");
    on_exit();
    close_window_ = true;
}

bool ExamApp::before_new_frame() {
    // The zoom is absolute: fonts are baked at size × zoom_scale pixels and the style sizes
    // scaled, in place of the system's display scaling.
    const float zoom = config.zoom_scale;
    // The exact comparison works because fonts_zoom_ is a plain copy of the zoom. It starts at 0,
    // so the first call builds the fonts.
    if (zoom == fonts_zoom_ && ImGui::GetIO().Fonts->IsBuilt()) {
        return false;
    }
    fonts_zoom_ = zoom;
    // ImGui locks the font atlas while a frame is open, so the rebuild has to happen here, between
    // frames.
    const bool rebuilt = ui::build_fonts(*ImGui::GetIO().Fonts, zoom);
    ui::rescale_visual_style(zoom);
    return rebuilt;
}

} // namespace tavrosel::app
