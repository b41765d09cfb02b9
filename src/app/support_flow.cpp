#include "app/support_flow.h"

#include <memory>
#include <utility>

#include "api/api_client.h"
#include "app/exam_app.h"
#include "common/coroutine_frames.h"
#include "lockdown/exit_dialogs.h"
#include "lockdown/exit_lock.h"
#include "platform/environment.h"
#include "storage/activity_log.h"
#include "support/diagnostics_screen.h"
#include "support/lab_agent_client.h"
#include "support/problem_report.h"
#include "updater/http_exchange_client.h"
#include "updater/update_install.h"

namespace tavrosel::app {
namespace {

// ---- tasks: each owns its copies and ends with its event ----

asio::awaitable<UpdateCheckFinished> update_check_work(api::ApiClient client, bool manual) {
    auto result = co_await updater::check_for_update(updater::http_exchange_of(client.http()),
                                                     client.base_url());
    co_return UpdateCheckFinished{std::move(result), manual};
}

BackgroundTask update_check_task(api::ApiClient client, bool manual) {
    return {"update_check", event_of(update_check_work(std::move(client), manual)),
            [manual](const std::string& what) -> std::optional<TaskEvent> {
                return UpdateCheckFinished{Error{"Gagal cek update: " + what}, manual};
            }};
}

asio::awaitable<UpdateDownloadFinished>
update_download_work(api::ApiClient client, updater::UpdateCheckResponse update,
                     std::string temp_dir, std::shared_ptr<updater::DownloadProgress> progress,
                     std::chrono::milliseconds total_limit) {
    updater::ProgressCallback report = [progress](std::uint64_t received,
                                                  std::optional<std::uint64_t> total) {
        progress->report(received, total);
    };
    auto result =
        co_await updater::download_update(updater::http_exchange_of(client.http()), update,
                                          std::move(temp_dir), std::move(report), total_limit);
    co_return UpdateDownloadFinished{std::move(result), std::move(update)};
}

BackgroundTask update_download_task(api::ApiClient client,
                                    const updater::UpdateCheckResponse& update,
                                    std::string temp_dir,
                                    std::shared_ptr<updater::DownloadProgress> progress,
                                    std::chrono::milliseconds total_limit) {
    return {"update_download",
            event_of(update_download_work(std::move(client), update, std::move(temp_dir),
                                          std::move(progress), total_limit)),
            [update](const std::string& what) -> std::optional<TaskEvent> {
                return UpdateDownloadFinished{Error{"Gagal mengunduh pembaruan: " + what}, update};
            }};
}

asio::awaitable<AgentStatusFinished> agent_status_work(support::LabAgent agent) {
    support::AgentStatus status = co_await agent.query_status();
    co_return AgentStatusFinished{std::move(status)};
}

asio::awaitable<ReportFinished> report_work(api::ApiClient client, std::string body) {
    const support::ReportOutcome outcome = co_await support::post_problem_report(
        updater::http_exchange_of(client.http()), client.base_url(), std::move(body));
    ReportFinished event;
    if (outcome.success) {
        event.result = outcome.message;
    } else {
        event.result = Error{outcome.message};
    }
    co_return event;
}

void start_update_check(ExamApp& app, bool manual) {
    std::optional<std::string> busy;
    if (manual) {
        busy = updater::UPDATE_CHECK_BUSY_TEXT;
    }
    app.start_task(std::move(busy), update_check_task(*app.api_client, manual));
}

} // namespace

// ---- server probes ----

void start_silent_update_check(ExamApp& app) { start_update_check(app, false); }

void start_agent_status(ExamApp& app, const support::LabAgentSettings& settings) {
    support::LabAgent agent(settings, support::agent_client_factory(app.runtime().context()));
    // An agent that cannot be asked counts as not active, like one that does not answer.
    app.start_task(std::nullopt, {"agent_status", event_of(agent_status_work(std::move(agent))),
                                  [](const std::string&) -> std::optional<TaskEvent> {
                                      return AgentStatusFinished{};
                                  }});
}

// ---- updates ----

void start_manual_update_check(ExamApp& app) { start_update_check(app, true); }

void start_update_download(ExamApp& app, std::chrono::milliseconds total_limit) {
    if (!app.updates.offer || (app.updates.downloading && app.updates.progress)) {
        return;
    }
    // The card shows why instead of the button; nothing is fetched.
    if (auto refused = updater::install_refusal(*app.updates.offer)) {
        app.updates.downloading = false;
        app.busy_message.reset();
        app.show_toast(std::move(*refused), true);
        return;
    }
    app.updates.downloading = true;
    app.updates.progress = std::make_shared<updater::DownloadProgress>();
    app.start_task(updater::DOWNLOAD_BUSY_TEXT,
                   update_download_task(*app.api_client, *app.updates.offer, platform::temp_dir(),
                                        app.updates.progress, total_limit));
}

void show_download_progress(ExamApp& app) {
    if (!app.updates.downloading || !app.updates.progress) {
        return;
    }
    const std::uint64_t received = app.updates.progress->received();
    const std::optional<std::uint64_t> total = app.updates.progress->total();
    // Until the first bytes arrive the plain text says enough.
    if (received == 0 && !total) {
        return;
    }
    app.busy_message = updater::download_busy_text(received, total);
}

std::optional<std::string> install_blocked_reason(const ExamApp& app) {
    // Starting the installer ends the program: inside an exam, or under the proctor's lock, that
    // would be a way out without the emergency password and without "EXAM_EXIT".
    if (in_exam(app.screen)) {
        return std::string("Pembaruan dipasang setelah ujian selesai.");
    }
    if (app.exit_lock_active()) {
        return std::string("Pembaruan dipasang setelah Exit-Lock pengawas dilepas.");
    }
    return std::nullopt;
}

void finish_update_download(ExamApp& app, updater::UpdateCheckResponse update,
                            const std::string& installer_path) {
    if (auto blocked = install_blocked_reason(app)) {
        const std::string toast = "Pembaruan v" + update.latest_version_name +
                                  " sudah diunduh dan terverifikasi. " + *blocked;
        app.updates.ready = ReadyUpdate{installer_path, std::move(update)};
        app.show_toast(toast, false);
        return;
    }
    install_downloaded_update(app, installer_path);
}

void install_ready_update(ExamApp& app) {
    if (!app.updates.ready) {
        return;
    }
    if (auto blocked = install_blocked_reason(app)) {
        app.show_toast(std::move(*blocked), true);
        return;
    }
    ReadyUpdate ready = std::move(*app.updates.ready);
    app.updates.ready.reset();
    // It waited in the temporary folder for the length of an exam: checked again right before it
    // runs. A file that fails is deleted; the update stays offered for a new download.
    if (auto st = updater::verify_installer(
            ready.installer_path, updater::minimum_installer_size(ready.update.file_bytes),
            ready.update.sha256);
        !st) {
        app.show_toast(st.error().message, true);
        return;
    }
    install_downloaded_update(app, ready.installer_path);
}

void install_downloaded_update(ExamApp& app, const std::string& installer_path) {
    updater::InstallHooks hooks;
    hooks.release_kiosk = [&app] { app.kiosk_off(); };
    hooks.remove_active_session = [&app] { app.persistence().remove_active_session(); };
    // The installer replaces the running program: nothing is saved and no frame follows.
    hooks.exit_process = [&app](int code) { app.platform().exit_process(code); };
    const Status started = updater::install_update(app.platform(), installer_path, hooks);
    if (!started) {
        app.show_toast(started.error().message, true);
    }
}

// ---- diagnostics window ----

void draw_diagnostics_window(ExamApp& app) {
    support::DiagnosticsState state;
    state.opening = opens_now(app.diagnostics.drawn_frame);
    state.server_status_text = app.server_status.text;
    state.server_online = app.server_status.online;
    state.active_token_count = app.server_status.active_token_count;
    const bool reachable = app.exit_lock_state()->reachable.load();
    state.proctor_line = lockdown::proctor_status_line(app.exit_lock_active(), reachable);
    const support::AgentRow row =
        support::LabAgent({}, {}).diagnostics_row(app.server_status.agent);
    state.agent_text = row.text;
    state.offers_repair = row.offers_repair;
    if (in_exam(app.screen)) {
        state.address_lock_reason = support::ADDRESS_LOCKED_IN_EXAM;
        state.current_address = app.config.base_url;
    }

    // Read from the file when the window opens and when it may have changed, never in every
    // frame. The box edits a copy: what is typed into it is dropped.
    const Clock::Instant now = app.clock().now();
    const std::uint64_t changes = storage::activity_log_changes();
    if (!app.diagnostics.shown_activity || app.diagnostics.shown_activity->changes != changes ||
        now - app.diagnostics.shown_activity->read_at >= ACTIVITY_REFRESH) {
        app.diagnostics.shown_activity = DiagnosticsWindow::ShownActivity{
            storage::activity_report_text_at(app.clock().unix_ms() / 1000), changes, now};
    }
    std::string activity = app.diagnostics.shown_activity->text;
    support::DiagnosticsFields fields;
    fields.address_draft = &app.diagnostics.settings_origin_text;
    fields.note = &app.diagnostics.report_text;
    float zoom_draft = app.diagnostics.zoom_drag.value_or(app.config.zoom_scale);
    fields.zoom_draft = &zoom_draft;
    fields.activity_text = &activity;
    const std::string sent_activity = activity;

    const support::DiagnosticsActions a = support::draw_diagnostics(state, fields);
    if (a.zoom_dragging) {
        app.diagnostics.zoom_drag = zoom_draft;
    } else {
        app.diagnostics.zoom_drag.reset();
    }
    if (a.zoom_changed) {
        app.config.zoom_scale = zoom_draft;
        // A failed save is ignored: the scale still applies for this session.
        (void)app.persistence().save_config(app.config);
    }
    if (a.repair_agent) {
        repair_lab_agent(app);
    }
    if (a.save_address) {
        save_server_address(app);
    }
    if (a.send_report) {
        const std::string note = app.diagnostics.report_text;
        send_problem_report(app, note, sent_activity);
    } else if (a.close) {
        app.diagnostics.open = false;
    }
    if (!app.diagnostics.open) {
        app.diagnostics.shown_activity.reset(); // read afresh when the window opens again
    }
}

void save_server_address(ExamApp& app) {
    // A running exam stays with the server it came from; a new address now would only send the
    // next requests (and its lockdown's fate) to whoever the student named.
    if (in_exam(app.screen)) {
        app.show_toast(support::ADDRESS_LOCKED_IN_EXAM, true);
        return;
    }
    // The draft stays as typed. What the user saves here is saved, even over an origin given for
    // this run only.
    app.config.base_url = storage::normalize_base_url(app.diagnostics.settings_origin_text);
    app.config.saved_base_url.clear();
    auto client = api::ApiClient::create(app.runtime().context(), app.config.base_url,
                                         app.api_client->http().settings());
    // A client that cannot be built leaves the old one in use, without a message.
    if (client) {
        app.api_client = std::make_shared<const api::ApiClient>(std::move(client).value());
    }
    // The address is in use either way; "disimpan" is said only once it is on the disk, and a
    // refused write is tried again with the settings in force at that moment.
    constexpr const char* SAVED = "Pengaturan server disimpan.";
    constexpr const char* NOT_SAVED = "Pengaturan server belum tersimpan";
    PendingWrite write;
    write.lane = WriteLane::Config;
    write.failure = NOT_SAVED;
    write.attempt = [&app] { return app.persistence().save_config(app.config); };
    write.after_retry = [&app] { app.show_toast(SAVED, false); };
    const Status saved = app.write_or_retry(std::move(write));
    app.refresh_server_info();
    if (!saved) {
        app.show_toast(retry_message(NOT_SAVED, saved.message()), true);
        return;
    }
    app.show_toast(SAVED, false);
}

void send_problem_report(ExamApp& app, const std::string& note, const std::string& activity_text) {
    app.diagnostics.open = false;
    std::string body = support::problem_report_body(note, activity_text, support::device_model());
    app.start_task(support::REPORT_BUSY_TEXT,
                   {"problem_report", event_of(report_work(*app.api_client, std::move(body))),
                    [](const std::string& what) -> std::optional<TaskEvent> {
                        return ReportFinished{Error{"Gagal kirim laporan kendala: " + what}};
                    }});
}

void repair_lab_agent(ExamApp& app) {
    const support::RepairOutcome outcome =
        support::repair_agent(app.platform(), app.api_client->base_url());
    app.show_toast(outcome.toast, !outcome.started);
}

} // namespace tavrosel::app
