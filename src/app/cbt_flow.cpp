#include "app/cbt_flow.h"

// GCC 12 pairs asio's sized frame delete with the wrong new once it inlines the coroutine frames
// of the tasks below (a false positive of its coroutine lowering).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <exception>
#include <utility>

#include "api/api_client.h"
#include "api/cbt_protocol.h"
#include "cbt/cbt_login_screen.h"
#include "cbt/cbt_player_screen.h"
#include "cbt/cbt_result_screen.h"
#include "gform/google_form_task.h"

// ---- sections ----
// tasks, login, exam and submission, result, resend run

namespace tavrosel::app {
namespace {

constexpr const char* NO_SERVER_CLIENT = "Koneksi ke server ujian belum siap.";

// ---- tasks ----
// Each awaits one exchange and sends exactly one event; the protocol functions never throw.

asio::awaitable<void> index_task(api::ApiClient client, TaskSender sender, std::string token) {
    auto result = co_await api::fetch_cbt_index(std::move(client), std::move(token));
    sender.send(CbtIndexFinished{std::move(result)});
}

asio::awaitable<void> login_task(api::ApiClient client, TaskSender sender,
                                 cbt::CbtLoginRequest request) {
    Status result = co_await api::login_cbt(std::move(client), request.name, request.student_class,
                                            request.nisn, request.token);
    sender.send(CbtLoginFinished{request.token, std::move(result)});
}

asio::awaitable<void> exam_load_task(api::ApiClient client, TaskSender sender, std::string token) {
    auto result = co_await api::load_cbt_exam(std::move(client), std::move(token));
    sender.send(CbtExamLoadFinished{std::move(result)});
}

asio::awaitable<void> submit_task(api::ApiClient client, TaskSender sender,
                                  cbt::CbtSubmission submission) {
    auto result = co_await api::submit_cbt(std::move(client), submission.snapshot());
    sender.send(CbtSubmitFinished{std::move(submission), std::move(result)});
}

asio::awaitable<void> flush_task(TaskSender sender,
                                 asio::awaitable<storage::RetryFlushResult> run) {
    storage::RetryFlushResult result = co_await std::move(run);
    sender.send(RetryFlushFinished{result.remaining, std::move(result.message)});
}

// One queued item, sent as its first attempt was: a CBT item through the CBT submission, a
// Google Form item as the stored field list posted unchanged.
asio::awaitable<Status> resend_one(api::ApiClient client, storage::RetryPayload payload) {
    Status status = Error{"Pengiriman ulang gagal."};
    if (auto* cbt = std::get_if<storage::RetryPayload::Cbt>(&payload.value)) {
        auto sent = co_await api::submit_cbt(std::move(client), *cbt);
        status = sent ? Status(Ok{}) : Status(sent.error());
    } else {
        status = co_await gform::post_google_form_payload(
            client.forms_http(),
            std::get<storage::RetryPayload::GoogleForm>(std::move(payload.value)));
    }
    co_return status;
}

// A copy of the client for a task, or nothing (with an error toast) before one exists.
std::optional<api::ApiClient> task_client(ExamApp& app) {
    if (!app.api_client) {
        app.busy_message.reset();
        app.show_toast(NO_SERVER_CLIENT, true);
        return std::nullopt;
    }
    return *app.api_client;
}

void start_login(ExamApp& app, CbtLogin& login) {
    auto request = cbt::login_request(login);
    if (!request) {
        login.error = cbt::REQUIRED_FIELDS_MESSAGE;
        return;
    }
    login.error.clear();
    if (auto client = task_client(app)) {
        app.start_task(std::string(cbt::LOGIN_BUSY_TEXT),
                       login_task(std::move(*client), app.task_sender(), std::move(*request)));
    }
}

void start_submission(ExamApp& app, cbt::CbtSession& session, std::uint32_t violations) {
    auto submission = session.start_submission(violations, app.clock().unix_ms());
    if (!submission) {
        return; // one is under way
    }
    if (auto client = task_client(app)) {
        app.start_task(std::string(cbt::SUBMIT_BUSY_TEXT),
                       submit_task(std::move(*client), app.task_sender(), std::move(*submission)));
    } else {
        // Nothing was sent: back to answering, the draft keeps the answers.
        session.submission_failed(NO_SERVER_CLIENT);
    }
}

std::uint32_t violation_count(const ExamApp& app) { return app.blocked_count(); }

} // namespace

void install_cbt_hooks(AppHooks& hooks) {
    hooks.open_cbt_login = [](ExamApp& app, const std::string& token) {
        open_cbt_login(app, token);
    };
    hooks.start_flush = [](ExamApp& app) { start_resend_run(app); };
}

// ---- login ----

void open_cbt_login(ExamApp& app, const std::string& token) {
    CbtLogin login;
    static_cast<cbt::CbtLoginState&>(login) = cbt::initial_login_state(token);
    const std::string code = login.token;
    app.screen = std::move(login);
    if (code.empty() || !app.api_client) {
        return; // no preview; the index failure is silent as well
    }
    app.start_task(std::nullopt, index_task(*app.api_client, app.task_sender(), code));
}

void draw_cbt_login_screen(ExamApp& app) {
    auto& login = std::get<CbtLogin>(app.screen);
    const cbt::CbtLoginActions actions =
        cbt::draw_cbt_login(login, app.directory_classes, app.directory_students);
    if (actions.start) {
        start_login(app, login);
    }
}

void apply_cbt_index(ExamApp& app, CbtIndexFinished&& e) {
    auto* login = std::get_if<CbtLogin>(&app.screen);
    if (login == nullptr || !e.result.ok()) {
        return;
    }
    login->preview = std::move(e.result).value();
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
    if (auto client = task_client(app)) {
        app.start_task(std::string(cbt::EXAM_LOAD_BUSY_TEXT),
                       exam_load_task(std::move(*client), app.task_sender(), e.token));
    }
}

// ---- exam and submission ----

void apply_cbt_exam_load(ExamApp& app, CbtExamLoadFinished&& e) {
    app.busy_message.reset();
    if (!e.result.ok()) {
        app.show_toast(e.result.message(), true);
        return;
    }
    const std::string label = e.result->token;
    app.screen = CbtExam{cbt::CbtSession::open(std::move(e.result).value(), app.clock().now())};
    app.start_exam_session(label);
}

void draw_cbt_exam_screen(ExamApp& app) {
    auto& exam = std::get<CbtExam>(app.screen);
    if (!exam.session) {
        return;
    }
    cbt::CbtSession& session = *exam.session;
    const bool timed_out = session.tick(app.clock().now());
    const std::uint32_t violations = violation_count(app);
    const cbt::CbtPlayerActions actions = cbt::draw_cbt_player(session, violations);
    (void)session.save_draft_if_changed(app.clock().unix_ms() / 1000);
    if (timed_out || actions.confirmed) {
        // The count is read again at this moment: a key swallowed during the frame counts.
        start_submission(app, session, violation_count(app));
    }
}

void apply_cbt_submit(ExamApp& app, CbtSubmitFinished&& e) {
    app.busy_message.reset();
    cbt::CbtSession* shown = nullptr;
    if (auto* exam = std::get_if<CbtExam>(&app.screen)) {
        // Only the session this submission came from goes back to answering.
        if (exam->session && exam->session->draft_key() == e.submission.draft_key) {
            shown = &*exam->session;
        }
    }
    cbt::CbtSubmitOutcome out = cbt::finish_submission(shown, std::move(e.submission), e.result);
    if (out.pending_submissions) {
        app.pending_submissions = *out.pending_submissions;
    }
    if (out.accepted) {
        if (app.hooks().kiosk_off) {
            app.hooks().kiosk_off(app);
        }
        app.persistence().remove_active_session();
        app.screen = CbtResult{std::move(*out.accepted)};
    }
    app.show_toast(std::move(out.toast), out.toast_is_error);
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
    if (!app.api_client) {
        // Nothing can be sent yet; the count still follows the file.
        app.pending_submissions = storage::load_queue().size();
        return;
    }
    const api::ApiClient client = *app.api_client;
    storage::RetryFlushStart start = storage::start_flush(
        [client](const storage::RetryPayload& payload) { return resend_one(client, payload); });
    app.pending_submissions = start.pending;
    if (start.run) {
        app.start_task(std::nullopt, flush_task(app.task_sender(), std::move(*start.run)));
    }
}

} // namespace tavrosel::app
