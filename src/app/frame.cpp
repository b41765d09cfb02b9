// The frame: what ExamApp does every time the shell draws.
//
// ---- sections ----
// frame steps, top bar actions, central panel and home, dialogs

#include <cmath>
#include <string>

#include <imgui.h>

#include "app/cbt_flow.h"
#include "app/entry_dialogs_screen.h"
#include "app/entry_flow.h"
#include "app/exam_app.h"
#include "app/gform_flow.h"
#include "app/picture_flow.h"
#include "app/support_flow.h"
#include "app/toast_bar_screen.h"
#include "app/top_bar_screen.h"
#include "common/text.h"
#include "common/version.h"
#include "entry/home_screen.h"
#include "lockdown/focus_guard.h"
#include "lockdown/kiosk_guard.h"
#include "platform/platform.h"
#include "ui/fonts.h"
#include "ui/picture_shelf.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::app {
namespace {

// Rounds instead of truncating: a product of 114.99999 reads 115, where a plain cast would give
// 114.
int percent_of(float zoom) { return static_cast<int>(std::lround(zoom * 100.0f)); }

} // namespace

// Tells whether a dialog appears anew, by comparing the frame it was last drawn in with the
// previous one. Drawn in frame 42 and asked in 43 gives false; skipped in 43 and drawn in 44 gives
// true. Call it once per dialog and frame: a second call in the same frame would find the number
// just stored and answer true.
bool opens_now(int& drawn_frame) {
    const int this_frame = ImGui::GetFrameCount();
    const bool opening = drawn_frame != this_frame - 1;
    drawn_frame = this_frame;
    return opening;
}

// ---- frame steps ----

void ExamApp::frame() {
    // The style once; a zoom change was applied by before_new_frame, between frames.
    if (!style_applied_) {
        ui::apply_visual_style();
        style_applied_ = true;
    }
    // Task results, in arrival order, without waiting; then the periodic checks.
    drain_events();
    start_picture_tasks(*this);
    run_timers();
    show_download_progress(*this);

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    float top = 0.0f;
    // Home has no top bar, so top stays 0 and the panel starts at the window's upper edge. An
    // action applied here may change the screen before the panel below is drawn; the space for the
    // bar stays reserved for that frame.
    if (!std::holds_alternative<Home>(screen)) {
        top = top_bar_height();
        TopBarView view;
        view.status = &status_bar;
        view.hub_session = hub_return.session_url.has_value();
        view.zoom_scale = config.zoom_scale;
        view.exit_locked = exit_lock_active();
        apply_top_bar(draw_top_bar(view, top));
    }
    float bottom = display.y;
    // The toast takes its height from the panel: with a display 720 high and a bar of 40, the
    // panel ends at 680.
    if (toast) {
        const float h = toast_bar_height();
        bottom -= h;
        draw_toast_bar(*toast, h);
    }
    // The shelf is set only while the central panel draws; clearing it keeps the banner and the
    // dialogs from drawing with it.
    ui::set_picture_shelf(&pictures.shelf());
    draw_central_panel(top, bottom);
    ui::set_picture_shelf(nullptr);
    if (busy_message) {
        draw_busy_banner(*busy_message, top);
    }
    draw_dialogs();
    // The shell repaints within REPAINT_WITHIN even without input.
}

void ExamApp::drain_events() {
    // Runs until the channel is empty, so a result that arrives while earlier ones are applied is
    // still handled in this frame.
    while (auto event = channel_.try_receive()) {
        apply_task_event(*this, std::move(*event));
    }
}

// One clock reading serves all the checks. Each time mark is set before its work starts, so an
// interval counts from start to start. The function runs before the toast is drawn, so an expired
// toast gives its height back to the panel in the same frame.
void ExamApp::run_timers() {
    const Clock::Instant now = clock_->now();
    if (now - last_device_refresh_ >= DEVICE_REFRESH_INTERVAL) {
        last_device_refresh_ = now;
        refresh_devices();
    }
    if (auto failed = writes_.retry_due(now)) {
        show_toast(std::move(*failed), true);
    }
    // While nothing is pending, last_resend_ stands still, so after a long quiet time the first
    // queued submission can be resent at once instead of waiting a full interval.
    if (pending_submissions != 0 && now - last_resend_ >= RESEND_INTERVAL) {
        last_resend_ = now;
        start_resend_run(*this);
    }
    // Focus is checked only outside windowed mode and while the kiosk hook is active.
    if (!windowed && kiosk_->hook_active() && now - last_focus_check_ >= FOCUS_CHECK_INTERVAL) {
        last_focus_check_ = now;
        (void)focus_->focus_check(now);
    }
    if (toast && now - toast->shown_at >= TOAST_DURATION) {
        toast.reset();
    }
}

// ---- top bar ----

void ExamApp::apply_top_bar(const TopBarActions& a) {
    // The blocks below are independent: each action set in this frame is applied in turn, against
    // the screen the earlier ones left. During an exam, leaving goes through the exit dialog
    // instead of straight home.
    if (a.back || a.exit) {
        if (in_exam(screen)) {
            open_exit_exam_dialog();
        } else {
            return_home();
        }
    }
    if (a.reload) {
        if (std::holds_alternative<Hub>(screen)) {
            reload_hub(*this);
        } else if (std::holds_alternative<CbtLogin>(screen)) {
            reload_cbt_login(*this);
        } else {
            // On the remaining screens nothing is loaded again; an exam keeps its state and only
            // the toast appears.
            show_toast("Tampilan disegarkan (jawaban tetap aman).", false);
        }
    }
    if (a.hub) {
        if (!hub_return.session_url) {
            show_toast("Sesi ini bukan Hub multi-link.", false);
        } else if (in_exam(screen)) {
            open_exit_exam_dialog();
        } else {
            // Copies, because open_entry_target may change hub_return or session_label while it
            // still reads its arguments.
            const std::string address = *hub_return.session_url;
            const std::string label = session_label;
            open_entry_target(address, label);
        }
    }
    if (a.text_size) {
        config.zoom_scale = next_zoom_step(config.zoom_scale);
        // A failed save is ignored: the new size still applies until the program ends.
        (void)persistence_->save_config(config);
        show_toast("Ukuran teks: " + std::to_string(percent_of(config.zoom_scale)) + "%", false);
    }
    if (a.info) {
        diagnostics.settings_origin_text = config.base_url;
        diagnostics.open = true;
    }
}

// ---- central panel and home ----

void ExamApp::draw_central_panel(float top, float bottom) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The bars can be taller together than a very small window: top 60 and bottom 40 would give
    // -20, so the height is held at 1.
    const ImVec2 size(display.x, std::max(bottom - top, 1.0f));
    if (ui::begin_panel("central_panel", ImVec2(0, top), size, ui::palette::PANEL,
                        ImGui::GetStyle().WindowPadding)) {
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
    }
    // Stands outside the if because ImGui wants End for every begun window, even when Begin
    // reports it as not visible.
    ImGui::End();
}

void ExamApp::draw_home() {
    // The view data is built anew for each frame, and the clicks come back as flags that are
    // applied after drawing.
    entry::HomeState state;
    // A downloaded update wins over an offered one, so once updates.ready is set the tile shows
    // the install state even if the offer is still there.
    if (updates.ready) {
        entry::HomeUpdate ready;
        ready.latest_version_name = updates.ready->update.latest_version_name;
        ready.file_size = updates.ready->update.file_size;
        ready.ready = true;
        ready.blocked_reason = install_blocked_reason(*this).value_or("");
        state.update = std::move(ready);
    } else if (updates.offer) {
        entry::HomeUpdate offered;
        offered.latest_version_name = updates.offer->latest_version_name;
        offered.file_size = updates.offer->file_size;
        offered.blocked_reason = updater::install_refusal(*updates.offer).value_or("");
        state.update = std::move(offered);
    }
    state.update_downloading = updates.downloading;
    state.pending_submissions = pending_submissions;
    // The monitor tile follows the live count, not the 2.5 s reading.
    state.monitor_count = platform_->monitor_count();
    state.version = APP_VERSION_NAME;
    entry::HomeActions a = entry::draw_home(state);

    if (a.install_update) {
        install_ready_update(*this);
    }
    // Checked against the current state as well as the click, so a second download is not started
    // beside a running one, nor one without an offer.
    if (a.download_update && !updates.downloading && updates.offer) {
        start_update_download(*this);
    }
    if (a.resend) {
        start_resend_run(*this);
    }
    if (a.check_updates) {
        start_manual_update_check(*this);
    }
    if (a.open_diagnostics) {
        diagnostics.settings_origin_text = config.base_url;
        diagnostics.open = true;
    }
    if (a.open_qr_dialog) {
        dialogs.qr.message =
            "Pilih file gambar QR Code (.png / .jpg) dari komputer ini atau ketik token "
            "secara manual.";
        dialogs.qr.open = true;
    }
    if (a.open_token_dialog) {
        // The token field starts empty at each opening, while the address field below keeps what
        // was typed before.
        dialogs.token.text.clear();
        dialogs.token.open = true;
    }
    if (a.open_url_dialog) {
        // Only a blank field gets the scheme as a start; an address entered earlier stays for
        // correction.
        if (text::is_blank(dialogs.url.text)) {
            dialogs.url.text = "https://";
        }
        dialogs.url.open = true;
    }
    if (a.open_exit_app_dialog) {
        // Clears the password and error of an earlier attempt, so neither shows up in the newly
        // opened dialog.
        exit_dialogs.app.password.clear();
        exit_dialogs.app.error.clear();
        exit_dialogs.app.open = true;
    }
    if (a.info_popup) {
        dialogs.info_popup = std::move(a.info_popup);
    }
}

// ---- dialogs ----

void ExamApp::apply_entry_dialog(EntryDialogs::TextEntry& entry, const EntryDialogActions& a) {
    // Submit wins if both flags are set. The dialog is closed before the input is handled, so
    // whatever submit_entry_input opens is not closed again afterwards.
    if (a.submit) {
        entry.open = false;
        // A copy, since handling the input may change the dialog's own text.
        const std::string entered = entry.text;
        submit_entry_input(entered);
    } else if (a.cancel) {
        entry.open = false;
    }
}

void ExamApp::draw_dialogs() {
    // Comes first: when it opens the token dialog, that one is drawn below in the same frame.
    if (dialogs.qr.open) {
        draw_qr_dialog(*this);
    }
    // Each entry dialog gives its field the keyboard in the frame in which it opens, however it
    // was opened (the home screen, the QR dialog's "Ketik Token").
    if (dialogs.token.open) {
        const bool opening = opens_now(dialogs.token.drawn_frame);
        const EntryDialogActions a = draw_token_dialog(dialogs.token, opening);
        apply_entry_dialog(dialogs.token, a);
    }
    if (dialogs.url.open) {
        const bool opening = opens_now(dialogs.url.drawn_frame);
        const EntryDialogActions a = draw_url_dialog(dialogs.url, opening);
        apply_entry_dialog(dialogs.url, a);
    }
    // A true result means the popup is finished; the text is dropped only after the call that
    // reads it.
    if (dialogs.info_popup && draw_info_popup(*dialogs.info_popup)) {
        dialogs.info_popup.reset();
    }
    // The argument picks the dialog: true for leaving the program, false for leaving the exam.
    if (exit_dialogs.app.open) {
        draw_exit_dialog(true);
    }
    if (exit_dialogs.exam.open) {
        draw_exit_dialog(false);
    }
    if (diagnostics.open) {
        draw_diagnostics_window(*this);
    }
}

} // namespace tavrosel::app
