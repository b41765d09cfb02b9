#include "app/cbt_flow.h"

#include <utility>

#include "api/api_client.h"
#include "api/cbt_protocol.h"
#include "app/answer_writes.h"
#include "app/exam_glyphs.h"
#include "app/picture_flow.h"
#include "cbt/cbt_login_screen.h"
#include "cbt/cbt_player_screen.h"
#include "cbt/cbt_result_screen.h"
#include "common/coroutine_frames.h"
#include "common/url.h"
#include "gform/google_form_task.h"

// ---- sections ----
// tasks, login, exam and submission, result, resend run

namespace tavrosel::app {
namespace {

// ---- tasks ----
// Each awaits one exchange and ends with its event; the stand-ins carry what the event must not
// lose (the token, the login, the answers to queue).

asio::awaitable<CbtIndexFinished> index_work(api::ApiClient client, std::string token) {
    auto result = co_await api::fetch_cbt_index(std::move(client), std::move(token));
    co_return CbtIndexFinished{std::move(result)};
}

BackgroundTask index_task(api::ApiClient client, std::string token) {
    return {"cbt_index", event_of(index_work(std::move(client), std::move(token))),
            [](const std::string& what) -> std::optional<TaskEvent> {
                return CbtIndexFinished{Error{"Gagal memuat pratinjau CBT: " + what}};
            }};
}

// The login and the exam load carry their client on to the next step, so that one exam talks to
// one server with one session from the login to the submission.
asio::awaitable<CbtLoginFinished> login_work(std::shared_ptr<const api::ApiClient> server,
                                             cbt::CbtLoginRequest request) {
    Status result = co_await api::login_cbt(*server, request.name, request.student_class,
                                            request.nisn, request.token);
    co_return CbtLoginFinished{request.token, std::move(result), request, std::move(server)};
}

BackgroundTask login_task(std::shared_ptr<const api::ApiClient> server,
                          cbt::CbtLoginRequest request) {
    auto work = event_of(login_work(server, request));
    return {"cbt_login", std::move(work),
            [server = std::move(server),
             request = std::move(request)](const std::string& what) -> std::optional<TaskEvent> {
                return CbtLoginFinished{
                    request.token, Error{"Gagal menghubungi login CBT: " + what}, request, server};
            }};
}

asio::awaitable<CbtExamLoadFinished> exam_load_work(std::shared_ptr<const api::ApiClient> server,
                                                    cbt::CbtLoginRequest login) {
    auto result = co_await api::load_cbt_exam(*server, login.token);
    co_return CbtExamLoadFinished{std::move(result), std::move(login), std::move(server)};
}

BackgroundTask exam_load_task(std::shared_ptr<const api::ApiClient> server,
                              cbt::CbtLoginRequest login) {
    auto work = event_of(exam_load_work(server, login));
    return {"cbt_exam_load", std::move(work),
            [server = std::move(server),
             login = std::move(login)](const std::string& what) -> std::optional<TaskEvent> {
                return CbtExamLoadFinished{Error{"Gagal memuat soal CBT: " + what}, login, server};
            }};
}

asio::awaitable<CbtSubmitFinished> submit_work(api::ApiClient client,
                                               cbt::CbtSubmission submission) {
    auto result = co_await api::submit_cbt(std::move(client), submission.snapshot());
    co_return CbtSubmitFinished{std::move(submission), std::move(result)};
}

// A submission that throws is a failed one like any other: its stand-in takes the answers to
// the queue.
BackgroundTask submit_task(api::ApiClient client, const cbt::CbtSubmission& submission) {
    return {"cbt_submit", event_of(submit_work(std::move(client), submission)),
            [submission](const std::string& what) -> std::optional<TaskEvent> {
                return CbtSubmitFinished{submission, Error{"Gagal mengirim jawaban CBT: " + what}};
            }};
}

asio::awaitable<RetryFlushFinished> flush_work(asio::awaitable<retry::RetryFlushResult> run) {
    retry::RetryFlushResult result = co_await std::move(run);
    co_return RetryFlushFinished{result.remaining, std::move(result.message),
                                 std::move(result.unwritten), std::move(result.write_error)};
}

// The run that threw kept its items in the file: the count stays what it was.
BackgroundTask flush_task(asio::awaitable<retry::RetryFlushResult> run, std::size_t pending) {
    return {"retry_flush", event_of(flush_work(std::move(run))),
            [pending](const std::string& what) -> std::optional<TaskEvent> {
                return RetryFlushFinished{pending, "Pengiriman ulang gagal: " + what, {}, {}};
            }};
}

// One queued item, sent as its first attempt was: a CBT item through the CBT submission, a
// Google Form item as the stored field list posted unchanged.
asio::awaitable<Status> resend_one(api::ApiClient client, retry::RetryPayload payload) {
    Status status = Error{"Pengiriman ulang gagal."};
    if (auto* cbt = std::get_if<retry::RetryPayload::Cbt>(&payload.value)) {
        auto sent = co_await api::submit_cbt(std::move(client), *cbt);
        status = sent ? Status(Ok{}) : Status(sent.error());
    } else {
        status = co_await gform::post_google_form_payload(
            client.forms_http(),
            std::get<retry::RetryPayload::GoogleForm>(std::move(payload.value)));
    }
    co_return status;
}

// `server` when given, else the configured client.
std::shared_ptr<const api::ApiClient> task_server(const ExamApp& app,
                                                  std::shared_ptr<const api::ApiClient> server) {
    if (server) {
        return server;
    }
    return app.api_client;
}

void start_login(ExamApp& app, CbtLogin& login) {
    auto request = cbt::login_request(login);
    if (!request) {
        login.error = cbt::REQUIRED_FIELDS_MESSAGE;
        return;
    }
    login.error.clear();
    app.start_task(std::string(cbt::LOGIN_BUSY_TEXT),
                   login_task(app.api_client, std::move(*request)));
}

void start_submission(ExamApp& app, CbtExam& exam, std::uint32_t violations) {
    cbt::CbtSession& session = *exam.session;
    auto submission = session.start_submission(violations, app.clock().unix_ms());
    if (!submission) {
        return; // one is under way
    }
    // The answers belong to the server the exam came from, whatever the address is now; a
    // queued copy keeps that server for its resends.
    const auto server = task_server(app, exam.server);
    std::get<retry::RetryPayload::Cbt>(submission->item.payload.value).base_url =
        server->base_url();
    app.start_task(std::string(cbt::SUBMIT_BUSY_TEXT), submit_task(*server, *submission));
}

// A queued CBT item goes back to the server it was loaded from; items stored before the server
// was kept, and Google Form items (whose address is their own), go through `configured`.
Result<api::ApiClient> resend_client(const api::ApiClient& configured,
                                     const retry::RetryPayload& payload) {
    const auto* cbt = std::get_if<retry::RetryPayload::Cbt>(&payload.value);
    if (cbt == nullptr || cbt->base_url.empty() || cbt->base_url == configured.base_url()) {
        return configured;
    }
    const auto parsed = url::parse_url(cbt->base_url);
    if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http") ||
        parsed->host.empty()) {
        return Error{"Alamat server ujian di antrean tidak valid: " + cbt->base_url};
    }
    // The same HTTP client: its cookies still hold the exam's session when it ran in this
    // process, and they are sent only to the host they came from.
    return api::ApiClient(cbt->base_url, configured.http(), configured.forms_http());
}

asio::awaitable<Status> resend_to_its_server(api::ApiClient configured,
                                             retry::RetryPayload payload) {
    Result<api::ApiClient> client = resend_client(configured, payload);
    if (!client) {
        co_return Status(client.error());
    }
    co_return co_await resend_one(std::move(client).value(), std::move(payload));
}

// The exam screen's session for `draft_key`, if it is shown.
cbt::CbtSession* shown_session(ExamApp& app, const std::string& draft_key) {
    auto* exam = std::get_if<CbtExam>(&app.screen);
    if (exam == nullptr || !exam->session || exam->session->draft_key() != draft_key) {
        return nullptr;
    }
    return &*exam->session;
}

std::uint32_t violation_count(const ExamApp& app) { return app.blocked_count(); }

} // namespace

// ---- login ----

void open_cbt_login(ExamApp& app, const std::string& token) {
    CbtLogin login;
    static_cast<cbt::CbtLoginState&>(login) = cbt::initial_login_state(token);
    const std::string code = login.token;
    login.preview_pending = !code.empty();
    app.screen = std::move(login);
    if (code.empty()) {
        return; // no preview
    }
    app.start_task(std::nullopt, index_task(*app.api_client, code));
}

void draw_cbt_login_screen(ExamApp& app) {
    auto& login = std::get<CbtLogin>(app.screen);
    const cbt::CbtLoginActions actions =
        cbt::draw_cbt_login(login, app.directory.classes, app.directory.students);
    if (actions.start) {
        start_login(app, login);
    }
}

void apply_cbt_index(ExamApp& app, CbtIndexFinished&& e) {
    auto* login = std::get_if<CbtLogin>(&app.screen);
    if (login == nullptr) {
        return;
    }
    login->preview_pending = false;
    if (e.result.ok()) {
        login->preview = std::move(e.result).value();
    }
}

void apply_cbt_login(ExamApp& app, CbtLoginFinished&& e) {
    if (!e.result.ok()) {
        app.busy_message.reset();
        if (auto* login = std::get_if<CbtLogin>(&app.screen)) {
            login->error = e.result.message();
        } else {
            app.show_toast(e.result.message(), true);
        }
        return;
    }
    cbt::CbtLoginRequest login = std::move(e.login);
    login.token = e.token;
    app.start_task(std::string(cbt::EXAM_LOAD_BUSY_TEXT),
                   exam_load_task(task_server(app, std::move(e.server)), std::move(login)));
}

// ---- exam and submission ----

void apply_cbt_exam_load(ExamApp& app, CbtExamLoadFinished&& e) {
    app.busy_message.reset();
    if (!e.result.ok()) {
        app.show_toast(e.result.message(), true);
        return;
    }
    const std::string label = e.result->token;
    api::CbtExamPayload exam = cbt::with_login_participant(std::move(e.result).value(), e.login);
    app.screen = CbtExam{
        cbt::CbtSession::open(std::move(exam), app.clock().now(), app.clock().unix_ms() / 1000),
        e.server ? std::move(e.server) : app.api_client};
    app.start_exam_session(label);
    const auto& opened = std::get<CbtExam>(app.screen);
    want_exam_glyphs(*opened.session);
    if (opened.session->restored_answers()) {
        app.show_toast(storage::DRAFT_RESTORED_TOAST, false);
    }
    load_exam_pictures(app, *opened.session, opened.server);
}

void draw_cbt_exam_screen(ExamApp& app) {
    auto& exam = std::get<CbtExam>(app.screen);
    if (!exam.session) {
        return;
    }
    cbt::CbtSession& session = *exam.session;
    const bool timed_out = session.tick(app.clock().now());
    if (std::optional<std::string> warning = session.take_time_warning()) {
        app.show_toast(std::move(*warning), true);
    }
    const std::uint32_t violations = violation_count(app);
    const cbt::CbtPlayerActions actions = cbt::draw_cbt_player(session, violations);
    cbt::apply_player_actions(session, actions);
    want_typed_glyphs(actions);
    (void)session.save_draft_if_changed(app.clock().now(), app.clock().unix_ms() / 1000);
    if (timed_out || actions.confirmed) {
        // The count is read again at this moment: a key swallowed during the frame counts.
        start_submission(app, exam, violation_count(app));
    }
}

void apply_cbt_submit(ExamApp& app, CbtSubmitFinished&& e) {
    app.busy_message.reset();
    const std::string draft_key = e.submission.draft_key;
    // Only the session this submission came from goes back to answering.
    cbt::CbtSession* shown = shown_session(app, draft_key);
    if (e.result.ok()) {
        // First the queued copies of this participant's older answers, which the resend would
        // otherwise deliver after these; then the draft, whose answers the server now has.
        drop_superseded(app, e.submission.item, {});
        remove_safe_draft(app, draft_key);
        app.kiosk_off();
        app.persistence().remove_active_session();
        app.screen = CbtResult{std::move(e.result).value()};
        app.show_toast(cbt::SUBMIT_ACCEPTED_TOAST, false);
        return;
    }
    const std::string message = e.result.message();
    e.submission.item.last_error = message;
    const bool left = shown == nullptr;
    const Status queued = queue_failed_submission(
        app, std::move(e.submission.item), {}, [&app, draft_key, message, left](bool later) {
            if (left) {
                // The student has left the exam and the queue holds the answers: the draft has
                // nothing left to bring back.
                remove_safe_draft(app, draft_key);
            } else if (cbt::CbtSession* s = shown_session(app, draft_key);
                       later && s != nullptr && !s->submitting()) {
                s->submission_queued(message);
            }
        });
    const std::string queue_error = queued ? std::string() : queued.message();
    if (shown != nullptr) {
        shown->submission_failed(message, queue_error);
    }
    app.show_toast(cbt::submit_failed_toast(message, queue_error), true);
}

// ---- result ----

void draw_cbt_result_screen(ExamApp& app) {
    const auto& result = std::get<CbtResult>(app.screen);
    if (cbt::draw_cbt_result(result.result).home) {
        app.return_home();
    }
}

// ---- resend run ----

void start_resend_run(ExamApp& app) {
    if (app.writes_waiting(WriteLane::Queue)) {
        // The file does not say yet what is left to send (a run's outcome or a newer copy is
        // still to be written): a run now could deliver items twice or stale ones.
        return;
    }
    const api::ApiClient client = *app.api_client;
    retry::RetryFlushStart start = retry::start_flush([client](const retry::RetryPayload& payload) {
        return resend_to_its_server(client, payload);
    });
    app.pending_submissions = start.pending;
    if (start.run) {
        app.start_task(std::nullopt, flush_task(std::move(*start.run), start.pending));
    }
}

void apply_retry_flush(ExamApp& app, RetryFlushFinished&& e) {
    app.pending_submissions = e.remaining;
    if (e.unwritten) {
        const std::string failure = "Antrean kirim ulang belum diperbarui";
        PendingWrite write;
        write.lane = WriteLane::Queue;
        write.failure = failure;
        write.attempt = [&app, run = std::move(*e.unwritten)]() -> Status {
            auto left = retry::write_back(run);
            if (!left) {
                return left.error();
            }
            app.pending_submissions = left.value();
            return Ok{};
        };
        if (Status st = app.write_or_retry(std::move(write)); !st) {
            app.show_toast(retry_message(failure, st.message()), true);
            return;
        }
    }
    if (e.message) {
        app.show_toast(std::move(*e.message), false);
    }
}

} // namespace tavrosel::app
