/*
 * Carries a form from its address through the player to the done card. Loading and sending run as
 * background tasks whose results come back as events; the apply functions change app.screen, and
 * the drawing function works on whatever that holds. Because the screen may have changed before a
 * result arrives, results are matched to the player by submission id or sitting number instead of
 * by a kept pointer. Drafts hold answers until a submission is accepted or queued.
 */
#include "app/gform_flow.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "api/api_client.h"
#include "app/answer_writes.h"
#include "app/exam_glyphs.h"
#include "app/picture_flow.h"
#include "common/coroutine_frames.h"
#include "gform/google_form_done_screen.h"
#include "gform/google_form_player_screen.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"

namespace tavrosel::app {
namespace {

constexpr const char* LOADING_TEXT = "Memuat & mem-parse Google Form secara native...";
constexpr const char* SENDING_TEXT = "Mengirim Google Form...";

// The callable at the end turns a task's failure text into an ordinary load result, so
// apply_google_form_load also runs then and clears the busy text.
BackgroundTask load_task(api::HttpClient http, std::string url) {
    return {"gform_load", event_of(gform::google_form_load_task(std::move(http), std::move(url))),
            [](const std::string& what) -> std::optional<TaskEvent> {
                return GoogleFormLoadFinished{Error{"Gagal mengunduh Google Form: " + what}};
            }};
}

// A post that throws is a failed one: the stand-in takes the answers to the queue.
BackgroundTask submit_task(api::HttpClient http, const std::string& draft_key,
                           const std::string& title, const retry::RetrySubmissionItem& item) {
    return {"gform_submit",
            event_of(gform::google_form_submit_task(std::move(http), draft_key, item)),
            [draft_key, title, item](const std::string& what) -> std::optional<TaskEvent> {
                GoogleFormSubmitFinished failed;
                failed.result = Error{"Gagal mengirim Google Form: " + what};
                failed.draft_key = draft_key;
                failed.title = title;
                failed.item = item;
                return failed;
            }};
}

void start_submission(ExamApp& app, gform::GoogleFormPlayerState& player,
                      gform::GoogleFormFields fields) {
    // The action address and title are copied because the player stays on screen; only the fields
    // are moved into the payload.
    retry::RetryPayload::GoogleForm payload{player.model.action_url, player.model.title,
                                            std::move(fields)};
    retry::RetrySubmissionItem item =
        retry::make_gform_retry_item(std::move(payload), app.clock().unix_ms());
    // Stored before the task starts, so that sitting_player can recognise the result by its id.
    player.submitting_id = item.id;
    app.start_task(SENDING_TEXT, submit_task(app.api_client->forms_http(), player.draft_key,
                                             player.model.title, item));
}

// The player of the sitting that started the submission `item_id`, if it is still shown.
gform::GoogleFormPlayerState* sitting_player(ExamApp& app, const std::string& item_id) {
    auto* exam = std::get_if<GoogleFormExam>(&app.screen);
    // An empty id is refused outright, so it cannot match a player whose own id is empty.
    if (exam == nullptr || item_id.empty() || exam->player.submitting_id != item_id) {
        return nullptr;
    }
    return &exam->player;
}

// The player of `sitting`, if it is still shown.
gform::GoogleFormPlayerState* player_of_sitting(ExamApp& app, std::uint64_t sitting) {
    auto* exam = std::get_if<GoogleFormExam>(&app.screen);
    // 0 stands for no sitting: apply_google_form_submit passes it on when the sender's player is
    // not on screen.
    if (exam == nullptr || sitting == 0 || exam->player.sitting != sitting) {
        return nullptr;
    }
    return &exam->player;
}

void save_player_draft(ExamApp& app, gform::GoogleFormPlayerState& player) {
    const Clock::Instant now = app.clock().now();
    // Called each frame, but writes only when draft_save says a save is due.
    if (!player.draft_save.due(now)) {
        return;
    }
    storage::AutosaveDraft draft;
    draft.session_key = player.draft_key;
    // The draft stores whole seconds: 5999 ms becomes 5.
    draft.updated_unix = app.clock().unix_ms() / 1000;
    draft.answers = player.answers;
    // A failure is shown in the header card and tried again; answering goes on meanwhile.
    player.draft_save.record(storage::save_draft(draft), now);
}

void draw_player(ExamApp& app, GoogleFormExam& exam) {
    gform::GoogleFormPlayerState& player = exam.player;
    const gform::GoogleFormPlayerActions actions = gform::draw_google_form_player(player);
    // Order matters: the edits of this frame are applied first, so the draft saved below already
    // contains them, and a submission starts only after that save.
    gform::GoogleFormPlayerEffects effects = gform::apply_player_actions(player, actions);
    want_typed_glyphs(actions);
    save_player_draft(app, player);
    if (effects.submission) {
        start_submission(app, player, std::move(*effects.submission));
    }
}

} // namespace

void open_google_form(ExamApp& app, const std::string& url) {
    app.start_task(LOADING_TEXT, load_task(app.api_client->forms_http(), url));
}

void apply_google_form_load(ExamApp& app, GoogleFormLoadFinished&& event) {
    // Cleared before the result is looked at, since the wait is over on failure too.
    app.busy_message.reset();
    if (!event.result.ok()) {
        app.show_toast(event.result.message(), true);
        return;
    }
    gform::GoogleFormModel model = std::move(event.result).value();
    // Copied now, because the model is moved into the player next and the title is needed again
    // for the session.
    const std::string title = model.title;
    gform::GoogleFormPlayerState player =
        gform::open_google_form_player(std::move(model), std::nullopt);
    bool restored = false;
    // Done before want_form_glyphs, so that restored texts get their glyphs too. A draft without
    // answers does not count as restored and shows no toast.
    if (auto draft = storage::load_draft(player.draft_key)) {
        player.answers = std::move(draft->answers);
        restored = !player.answers.empty();
    }
    // Tells apart two openings of the same form: a late callback for sitting 4 finds no match once
    // sitting 5 is shown.
    player.sitting = ++app.form_sittings;
    app.screen = GoogleFormExam{std::move(player)};
    // The local player was moved from just above, so from here on it is reached through
    // app.screen.
    want_form_glyphs(std::get<GoogleFormExam>(app.screen).player);
    app.start_exam_session(title);
    if (restored) {
        app.show_toast(storage::DRAFT_RESTORED_TOAST, false);
    }
    load_form_pictures(app, std::get<GoogleFormExam>(app.screen).player.model);
}

void apply_google_form_submit(ExamApp& app, GoogleFormSubmitFinished&& event) {
    app.busy_message.reset();
    // Null when the sending player is no longer shown; a failed submission is still queued then,
    // only without a status update.
    gform::GoogleFormPlayerState* sitting = sitting_player(app, event.item.id);
    // The earlier submissions of this sitting that wait in the queue: a newer result replaces
    // them. Other sittings' items may be another student's answers to the same form.
    std::vector<std::string> earlier;
    if (sitting != nullptr) {
        earlier = sitting->queued_ids;
    }
    if (!event.result.ok()) {
        const std::string error = event.result.message();
        event.item.last_error = error;
        // Copied before the call below, which moves event.item away while the callback still needs
        // the id.
        const std::string id = event.item.id;
        const std::string key = event.draft_key;
        // The callback gets the number and not the pointer, because it may run after the player
        // has been replaced.
        const std::uint64_t of_sitting = sitting != nullptr ? sitting->sitting : 0;
        const Status queued = queue_failed_submission(
            app, std::move(event.item), std::move(earlier),
            [&app, id, key, error, of_sitting](bool later) {
                if (auto* shown = player_of_sitting(app, of_sitting)) {
                    // Newer submissions of the sitting replace this one from now on.
                    if (std::find(shown->queued_ids.begin(), shown->queued_ids.end(), id) ==
                        shown->queued_ids.end()) {
                        shown->queued_ids.push_back(id);
                    }
                    // A late success corrects the status line, unless a newer submission is
                    // running, whose status must stay. When later is false, submission_failed
                    // below sets the state.
                    if (later && !shown->submitting) {
                        shown->status_text = gform::queued_status(error);
                        shown->scroll = gform::FormScroll::KeepButtons;
                    }
                }
                // The queue holds what the student sent: a draft left behind would be offered
                // to the next student who opens this form.
                remove_safe_draft(app, key);
            });
        // An empty last argument tells the player that queueing succeeded; otherwise it carries
        // the queue's own error.
        if (sitting != nullptr) {
            gform::submission_failed(*sitting, error, queued ? std::string() : queued.message());
        }
        return;
    }
    // Reached only on success. The older queued attempts go first, so they are not sent after the
    // accepted one; a failure has returned above with lockdown still on.
    drop_superseded(app, event.item, std::move(earlier));
    remove_safe_draft(app, event.draft_key);
    app.kiosk_off();
    app.persistence().remove_active_session();
    // A copy taken before app.screen is assigned: that assignment destroys the player sitting
    // points to. The event's title serves when no player is shown, and the fixed name when the
    // title is empty.
    std::string title = sitting != nullptr ? sitting->model.title : event.title;
    if (title.empty()) {
        title = "Google Form";
    }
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
        // done points into app.screen, which return_home may replace, so nothing reads it
        // afterwards.
        if (actions.go_home) {
            app.return_home();
        }
    }
}

} // namespace tavrosel::app
