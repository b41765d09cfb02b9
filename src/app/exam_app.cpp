#include "app/exam_app.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "common/text.h"
#include "lockdown/exit_dialogs.h"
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
    for (float step : {0.95f, 1.05f, 1.15f, 1.25f, 1.35f}) {
        if (step > current + 0.02f) {
            return step;
        }
    }
    return 0.95f;
}

int battery_display_percent(std::optional<int> reading) {
    if (!reading) {
        return 100;
    }
    if (*reading <= 1) {
        return 1;
    }
    return *reading > 100 ? 100 : *reading;
}

ImU32 battery_colour(int percent) { return percent < 21 ? ui::rgb(0xff5252) : ui::rgb(0xffd740); }

std::string clock_text_of(int hour, int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
    return buf;
}

ExamApp::ExamApp(ExamAppDeps deps)
    : config(std::move(deps.config)), api_client(std::move(deps.api_client)),
      pending_submissions(deps.pending_submissions), windowed(deps.windowed),
      platform_(deps.platform), clock_(deps.clock), runtime_(deps.runtime),
      persistence_(std::move(deps.persistence)), hooks_(std::move(deps.hooks)),
      exit_lock_(std::move(deps.exit_lock)) {
    assert(platform_ != nullptr && clock_ != nullptr && persistence_ != nullptr &&
           "ExamApp needs a platform, a clock and persistence");
    settings_origin_text = config.base_url;
    // The periodic checks count from creation: the first device refresh comes 2.5 s after start.
    last_device_refresh_ = clock_->now();
    last_resend_ = last_device_refresh_;
    last_focus_check_ = last_device_refresh_;
    refresh_devices();
    install_lockdown_hooks();
    platform_->on_session_end([this] { end_session(); });
}

void ExamApp::refresh_devices() {
    monitor_count = platform_->monitor_count();
    single_monitor = monitor_count < 2;
    battery_percent = battery_display_percent(platform_->battery_percent());
    const platform::LocalTime t = platform_->local_time();
    clock_text = clock_text_of(t.hour, t.minute);
}

void ExamApp::show_toast(std::string text, bool is_error) {
    toast = Toast{std::move(text), is_error, clock_->now()};
}

void ExamApp::return_home() {
    if (hooks_.kiosk_off) {
        hooks_.kiosk_off(*this);
    }
    persistence_->remove_active_session();
    exit_exam_dialog_open = false;
    exit_exam_password.clear();
    exit_exam_error.clear();
    hub_url.reset();
    screen = Home{};
    pictures.clear();
    persistence_->log_activity("EXAM_EXIT", "Kembali ke menu utama");
}

void ExamApp::open_exit_exam_dialog() {
    exit_exam_dialog_open = true;
    exit_exam_password.clear();
    exit_exam_error.clear();
}

void ExamApp::submit_entry_input(std::string_view raw) {
    const std::string input = text::trim(raw);
    if (input.empty()) {
        show_toast("Masukkan kode token atau URL ujian terlebih dahulu.", true);
        return;
    }
    // Monitor gate: a second display must be unplugged before any exam is entered.
    monitor_count = platform_->monitor_count();
    single_monitor = monitor_count < 2;
    if (!single_monitor && !windowed) {
        info_popup = ui::InfoPopup{
            "Terdeteksi Layar Ganda",
            "Aplikasi mendeteksi " + std::to_string(monitor_count) +
                " monitor atau proyektor terhubung ke komputer ini.\n\nDemi keamanan ujian, harap "
                "cabut kabel HDMI/VGA monitor kedua sebelum memulai ujian."};
        return;
    }
    if (!hooks_.start_resolve) {
        show_toast("Fitur ini belum tersedia.", true);
        return;
    }
    hub_url.reset();
    persistence_->log_activity("EXAM_ATTEMPT", "Resolve input: " + input);
    busy_message = "Memverifikasi '" + input + "'...";
    hooks_.start_resolve(*this, input);
}

bool ExamApp::exit_lock_active() const {
    return hooks_.exit_lock_active ? hooks_.exit_lock_active() : false;
}

Status ExamApp::write_or_retry(PendingWrite write) {
    return writes_.submit(std::move(write), clock_->now());
}

void ExamApp::start_task(std::optional<std::string> busy, asio::awaitable<void> task) {
    if (runtime_ == nullptr) {
        show_toast("Tugas latar belakang tidak dapat dimulai.", true);
        return;
    }
    if (busy) {
        busy_message = std::move(busy);
    }
    runtime_->spawn(std::move(task));
}

bool ExamApp::run_hook(const std::function<void(ExamApp&)>& hook) {
    if (!hook) {
        show_toast("Fitur ini belum tersedia.", true);
        return false;
    }
    hook(*this);
    return true;
}

bool ExamApp::on_close_requested() {
    if (exit_lock_active()) {
        exit_app_dialog_open = true;
        exit_app_password.clear();
        exit_app_error.clear();
        return false;
    }
    return true;
}

void ExamApp::on_exit() {
    if (hooks_.kiosk_off) {
        hooks_.kiosk_off(*this);
    }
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
    if (zoom == fonts_zoom_ && ImGui::GetIO().Fonts->IsBuilt()) {
        return false;
    }
    fonts_zoom_ = zoom;
    const bool rebuilt = ui::build_fonts(*ImGui::GetIO().Fonts, zoom);
    ui::rescale_visual_style(zoom);
    return rebuilt;
}

} // namespace tavrosel::app
