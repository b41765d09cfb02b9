#include "app/app_wiring.h"

#include <exception>
#include <utility>

#include "api/reply.h"
#include "api/server_requests.h"
#include "app/background_task.h"
#include "app/cbt_flow.h"
#include "app/entry_flow.h"
#include "app/gform_flow.h"
#include "app/support_flow.h"
#include "common/coroutine_frames.h"
#include "common/text.h"
#include "common/version.h"
#include "entry/entry_records.h"
#include "retry/retry_queue.h"
#include "storage/app_config.h"
#include "storage/deployment.h"

namespace tavrosel::app {

// ---- server probes ----

namespace {

const std::string PING_UNREACHABLE = "Server tidak terjangkau: ";
const std::string DIRECTORY_UNREACHABLE = "Gagal memuat direktori siswa: ";

} // namespace

asio::awaitable<PingFinished> ping_task(api::ApiClient api) {
    Result<api::PingResponse> ping = co_await api::fetch_record(
        std::move(api), std::string(api::server_requests::PING), api::body_limit::SMALL,
        {PING_UNREACHABLE, "Respons ping tidak valid: "}, api::parse_ping_response);
    co_return ping ? PingFinished{false, api::ping_online_text(ping.value())}
                   : PingFinished{true, ping.error().message};
}

asio::awaitable<std::optional<ActiveTokensFinished>> active_tokens_task(api::ApiClient api) {
    // A failure is dropped: the previous number stays.
    Result<entry::ActiveTokensResponse> tokens = co_await api::fetch_record(
        std::move(api), std::string(api::server_requests::ACTIVE_TOKENS), api::body_limit::LIST,
        {"Gagal memuat token aktif: ", "JSON token aktif tidak valid: "},
        entry::parse_active_tokens);
    if (!tokens) {
        co_return std::nullopt;
    }
    co_return ActiveTokensFinished{tokens.value().tokens.size()};
}

asio::awaitable<StudentsDirectoryFinished> students_directory_task(api::ApiClient api) {
    StudentsDirectoryFinished event;
    event.result = co_await api::fetch_record(
        std::move(api), std::string(api::server_requests::STUDENTS_DIRECTORY),
        api::body_limit::LIST, {DIRECTORY_UNREACHABLE, "JSON direktori siswa tidak valid: "},
        api::parse_students_directory);
    co_return event;
}

void ExamApp::refresh_server_info() {
    // Five probes, in this order, each with its own copy of the client.
    start_task(std::nullopt, {"ping", event_of(ping_task(*api_client)),
                              [](const std::string& what) -> std::optional<TaskEvent> {
                                  return PingFinished{true, PING_UNREACHABLE + what};
                              }});
    start_silent_update_check(*this);
    start_task(std::nullopt, {"active_tokens", event_of(active_tokens_task(*api_client)), {}});
    start_task(std::nullopt,
               {"students_directory", event_of(students_directory_task(*api_client)),
                [](const std::string& what) -> std::optional<TaskEvent> {
                    return StudentsDirectoryFinished{Error{DIRECTORY_UNREACHABLE + what}};
                }});
    start_agent_status(*this);
}

// ---- exit-lock poll ----

Result<api::HttpClient> make_proctor_http_client(asio::io_context& context) {
    api::HttpClientSettings settings;
    settings.user_agent.clear();
    settings.cookie_store = false;
    settings.connect_timeout = lockdown::PROCTOR_CONNECT_TIMEOUT;
    settings.total_timeout = lockdown::PROCTOR_TOTAL_TIMEOUT;
    settings.max_body_bytes = api::body_limit::SMALL;
    return api::HttpClient::create(context, std::move(settings));
}

namespace {

// A free coroutine with its own copies: the fetch function may go before the request ends.
asio::awaitable<Result<lockdown::ProctorReply>> fetch_from_proctor(api::HttpClient client,
                                                                   std::string url) {
    Result<api::HttpResponse> response =
        co_await client.send(api::HttpRequest::get(std::move(url)));
    if (!response) {
        co_return Error{response.error().message};
    }
    co_return lockdown::ProctorReply{static_cast<int>(response.value().status),
                                     std::move(response.value().body)};
}

} // namespace

lockdown::ProctorFetch proctor_fetch(api::HttpClient client) {
    return [client = std::move(client)](std::string url) {
        return fetch_from_proctor(client, std::move(url));
    };
}

// ---- start-up ----

Result<api::ApiClient> build_api_client(asio::io_context& context, const std::string& base_url) {
    if (auto api = api::ApiClient::create(context, base_url); api) {
        return api;
    }
    // The built-in default: the deployment's origin, then the one compiled in.
    if (auto api = api::ApiClient::create(context, storage::default_base_url()); api) {
        return api;
    }
    if (auto api = api::ApiClient::create(context, storage::DEFAULT_BASE_URL); api) {
        return api;
    }
    return Error{"ApiClient init"};
}

Result<std::unique_ptr<ExamApp>> create_exam_app(AppStartup startup) {
    // The exam-server client.
    Result<api::ApiClient> api =
        build_api_client(startup.runtime->context(), startup.config.base_url);
    if (!api) {
        return api.error();
    }

    // The exit-lock state and its poll, for the life of the program. The state file is read
    // once before the first frame, so that a lock remembered from the last run holds from the
    // start; the poll reads it again at every round. Without an HTTP client of its own the poll
    // asks nobody and the lock comes from the state file alone.
    auto exit_lock = std::make_shared<lockdown::ExitLockState>();
    lockdown::ExitLockPollSettings poll;
    poll.state_path = startup.proctor_state_path.empty() ? lockdown::proctor_state_path()
                                                         : startup.proctor_state_path;
    (void)lockdown::note_state_file(*exit_lock, poll.state_path);
    lockdown::ProctorFetch fetch;
    if (auto proctor_client = make_proctor_http_client(startup.runtime->context());
        proctor_client) {
        fetch = proctor_fetch(std::move(proctor_client).value());
    }
    startup.runtime->spawn(
        lockdown::run_exit_lock_poll(exit_lock, std::move(fetch), std::move(poll)));

    // The task channel (made with the app), the queued submissions, the initial fields.
    ExamAppDeps deps;
    deps.config = std::move(startup.config);
    deps.api_client = std::make_shared<const api::ApiClient>(std::move(api).value());
    deps.runtime = startup.runtime;
    deps.platform = startup.platform;
    deps.clock = startup.clock;
    deps.persistence = storage_persistence();
    deps.windowed = startup.windowed;
    deps.pending_submissions = retry::load_queue().size();
    deps.exit_lock = std::move(exit_lock);
    auto app = std::make_unique<ExamApp>(std::move(deps));

    // The first activity entry.
    app->persistence().log_activity("APP_START", std::string("Tavrosel Exam Windows Zembra v") +
                                                     APP_VERSION_NAME + "+" +
                                                     std::to_string(APP_VERSION_CODE) + " dibuka");
    // The server probes.
    app->refresh_server_info();
    // The start-up token, as if typed (the monitor gate comes first).
    if (startup.token && !text::is_blank(*startup.token)) {
        app->submit_entry_input(*startup.token);
    }
    return app;
}

} // namespace tavrosel::app
