#include "app/gform_flow.h"

#include <optional>
#include <utility>

#include "api/api_client.h"
#include "gform/google_form_done_screen.h"
#include "gform/google_form_player_screen.h"
#include "storage/autosave_draft.h"
#include "storage/json_store.h"
#include "storage/retry_queue.h"

namespace tavrosel::app {
namespace {

constexpr const char* LOADING_TEXT = "Memuat & mem-parse Google Form secara native...";
constexpr const char* SENDING_TEXT = "Mengirim Google Form...";

asio::awaitable<void> run_load(api::HttpClient http, std::string url, TaskSender sender) {
    sender.send(co_await gform::google_form_load_task(std::move(http), std::move(url)));
}

asio::awaitable<void> run_submit(api::HttpClient http, std::string draft_key,
                                 storage::RetrySubmissionItem item, TaskSender sender) {
    sender.send(co_await gform::google_form_submit_task(std::move(http), std::move(draft_key),
                                                        std::move(item)));
}

void start_submission(ExamApp& app, gform::GoogleFormPlayerState& player,
                      gform::GoogleFormFields fields) {
    storage::RetryPayload::GoogleForm payload{player.model.action_url, player.model.title,
                                              std::move(fields)};
    storage::RetrySubmissionItem item =
        storage::make_gform_retry_item(std::move(payload), storage::now_unix_ms());
    if (!app.api_client) {
        // Without a client nothing can be posted now; the queue takes the answers instead.
        GoogleFormSubmitFinished failed;
        failed.result = Error{"Gagal mengirim Google Form: klien HTTP belum siap."};
        failed.draft_key = player.draft_key;
        failed.title = player.model.title;
        failed.item = std::move(item);
        apply_google_form_submit(app, std::move(failed));
        return;
    }
    app.busy_message.reset();
    app.start_task(SENDING_TEXT, run_submit(app.api_client->forms_http(), player.draft_key,
                                            std::move(item), app.task_sender()));
    if (!app.busy_message) {
        // The runtime refused the task (and said so): the student may try again.
        player.submitting = false;
    }
}

void draw_player(ExamApp& app, GoogleFormExam& exam) {
    gform::GoogleFormPlayerState& player = exam.player;
    const gform::GoogleFormPlayerActions actions = gform::draw_google_form_player(player);
    gform::GoogleFormPlayerEffects effects = gform::apply_player_actions(player, actions);
    if (effects.save_draft) {
        storage::AutosaveDraft draft;
        draft.session_key = player.draft_key;
        draft.updated_unix = storage::now_unix_secs();
        draft.answers = player.answers;
        // A draft that cannot be written is ignored: answering goes on.
        (void)storage::save_draft(draft);
    }
    if (effects.submission) {
        start_submission(app, player, std::move(*effects.submission));
    }
}

} // namespace

void open_google_form(ExamApp& app, const std::string& url) {
    if (!app.api_client) {
        app.show_toast("Gagal mengunduh Google Form: klien HTTP belum siap.", true);
        return;
    }
    app.start_task(LOADING_TEXT, run_load(app.api_client->forms_http(), url, app.task_sender()));
}

void apply_google_form_load(ExamApp& app, GoogleFormLoadFinished&& event) {
    app.busy_message.reset();
    if (!event.result.ok()) {
        app.show_toast(event.result.message(), true);
        return;
    }
    gform::GoogleFormModel model = std::move(event.result).value();
    const std::string title = model.title;
    std::optional<gform::GoogleFormAnswers> restored;
    if (auto draft = storage::load_draft(storage::gform_draft_key(title))) {
        restored = std::move(draft->answers);
    }
    app.screen =
        GoogleFormExam{gform::open_google_form_player(std::move(model), std::move(restored))};
    app.start_exam_session(title);
}

void apply_google_form_submit(ExamApp& app, GoogleFormSubmitFinished&& event) {
    app.busy_message.reset();
    auto* exam = std::get_if<GoogleFormExam>(&app.screen);
    if (!event.result.ok()) {
        const std::string error = event.result.message();
        event.item.last_error = error;
        // A failure to store leaves the count as it was; the answers are still in the draft.
        if (auto length = storage::enqueue_submission(event.item); length.ok()) {
            app.pending_submissions = length.value();
        }
        if (exam != nullptr) {
            gform::submission_failed(exam->player, error);
        }
        return;
    }
    storage::delete_draft(event.draft_key);
    if (app.hooks().kiosk_off) {
        app.hooks().kiosk_off(app);
    }
    app.persistence().remove_active_session();
    const std::string title = exam != nullptr ? exam->player.model.title : "Google Form";
    app.screen = GoogleFormDone{title, std::move(event.result).value()};
}

void draw_google_form_screens(ExamApp& app) {
    if (auto* exam = std::get_if<GoogleFormExam>(&app.screen)) {
        draw_player(app, *exam);
        return;
    }
    if (auto* done = std::get_if<GoogleFormDone>(&app.screen)) {
        const gform::GoogleFormDoneActions actions =
            gform::draw_google_form_done(done->title, done->message);
        if (actions.go_home) {
            app.return_home();
        }
    }
}

} // namespace tavrosel::app
