#include "app/task_events.h"

#include "app/cbt_flow.h"
#include "app/entry_flow.h"
#include "app/exam_app.h"
#include "app/gform_flow.h"
#include "app/support_flow.h"

namespace tavrosel::app {
namespace {

// One overload per TaskEvent kind; each applies its result whatever screen is current.

void apply(ExamApp& app, PingFinished&& e) {
    app.server_status.online = !e.failed;
    app.server_status.text = e.failed ? "Offline (" + e.text + ")" : std::move(e.text);
}

void apply(ExamApp& app, ActiveTokensFinished&& e) {
    app.server_status.active_token_count = e.count;
}

void apply(ExamApp& app, StudentsDirectoryFinished&& e) {
    // A failed load keeps the lists received earlier; nothing is shown.
    if (!e.result.ok()) {
        return;
    }
    api::StudentsDirectoryResponse directory = std::move(e.result).value();
    app.directory.classes = std::move(directory.classes);
    app.directory.students = std::move(directory.students);
}

void apply(ExamApp& app, RetryFlushFinished&& e) { apply_retry_flush(app, std::move(e)); }

void apply(ExamApp& app, ReportFinished&& e) {
    app.busy_message.reset();
    if (!e.result.ok()) {
        app.show_toast(e.result.error().message, true);
        return;
    }
    app.diagnostics.report_text.clear();
    app.show_toast(std::move(e.result).value(), false);
}

void apply(ExamApp& app, GoogleFormLoadFinished&& e) { apply_google_form_load(app, std::move(e)); }

void apply(ExamApp& app, GoogleFormSubmitFinished&& e) {
    apply_google_form_submit(app, std::move(e));
}

void apply(ExamApp& app, ResolveFinished&& e) { apply_resolve_finished(app, std::move(e)); }

void apply(ExamApp& app, HubChooseFinished&& e) { apply_hub_choose_finished(app, std::move(e)); }
void apply(ExamApp& app, UpdateCheckFinished&& e) {
    updater::UpdateCheckFeedback f = updater::update_check_feedback(e.result, e.manual);
    if (f.clear_busy) {
        app.busy_message.reset();
    }
    if (f.toast) {
        app.show_toast(std::move(*f.toast), f.toast_is_error);
    }
    // A negative check never removes a known update.
    if (f.store) {
        app.updates.offer = std::move(f.store);
    }
}

void apply(ExamApp& app, UpdateDownloadFinished&& e) {
    app.updates.downloading = false;
    app.updates.progress.reset();
    app.busy_message.reset();
    if (!e.result.ok()) {
        app.show_toast(e.result.error().message, true);
        return;
    }
    finish_update_download(app, std::move(e.update), e.result.value());
}

void apply(ExamApp& app, AgentStatusFinished&& e) { app.server_status.agent = std::move(e.status); }

void apply(ExamApp& app, CbtIndexFinished&& e) { apply_cbt_index(app, std::move(e)); }
void apply(ExamApp& app, CbtLoginFinished&& e) { apply_cbt_login(app, std::move(e)); }
void apply(ExamApp& app, CbtExamLoadFinished&& e) { apply_cbt_exam_load(app, std::move(e)); }
void apply(ExamApp& app, CbtSubmitFinished&& e) { apply_cbt_submit(app, std::move(e)); }
void apply(ExamApp& app, PictureFetchFinished&& e) { app.pictures.apply(std::move(e)); }
void apply(ExamApp& app, PictureDecodeFinished&& e) { app.pictures.apply(std::move(e)); }

} // namespace

void apply_task_event(ExamApp& app, TaskEvent&& event) {
    std::visit([&app](auto&& e) { apply(app, std::forward<decltype(e)>(e)); }, std::move(event));
}

} // namespace tavrosel::app
