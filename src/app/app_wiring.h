#pragma once

// Builds the real application object at start-up: the exam-server client, the exit-lock poll,
// the queued-submission count, the first activity entry, the server probes and the start-up
// token. Also the probe tasks and the proctor poll's HTTP adapter, which tests drive directly.

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "api/api_client.h"
#include "app/exam_app.h"
#include "app/task_events.h"
#include "common/result.h"
#include "lockdown/exit_lock.h"

namespace tavrosel::app {

// ---- server probes (the work of three of the five tasks of refresh_server_info) ----

// GET /api/report-error/ping. "Online (…)" or the error "Server tidak terjangkau: …" /
// "Respons ping tidak valid: …"; the HTTP status is not looked at.
asio::awaitable<PingFinished> ping_task(api::ApiClient api);
// GET /api/active-tokens. The number of tokens; nothing for a failed request or an unreadable
// reply.
asio::awaitable<std::optional<ActiveTokensFinished>> active_tokens_task(api::ApiClient api);
// GET /api/students-directory?full=1. The lists or the error "Gagal memuat direktori siswa: …" /
// "JSON direktori siswa tidak valid: …".
asio::awaitable<StudentsDirectoryFinished> students_directory_task(api::ApiClient api);

// ---- exit-lock poll ----

// The proctor poll's HTTP client: 1.5 s to connect, 2 s in total, no cookie store and no user
// agent of the exam-server client. The error is the HTTP client's own.
[[nodiscard]] Result<api::HttpClient> make_proctor_http_client(asio::io_context& context);
// The poll's fetch function over `client`: a plain GET with the client's default headers.
[[nodiscard]] lockdown::ProctorFetch proctor_fetch(api::HttpClient client);

// ---- start-up ----

// The exam-server client from `base_url`, else from the built-in default (the deployment file's
// origin, then DEFAULT_BASE_URL); the error is "ApiClient init" when none can be built.
[[nodiscard]] Result<api::ApiClient> build_api_client(asio::io_context& context,
                                                      const std::string& base_url);

struct AppStartup {
    storage::AppConfig config;
    std::optional<std::string> token; // submitted as if typed when not blank
    bool windowed = false;
    Runtime* runtime = nullptr;             // required
    platform::Platform* platform = nullptr; // required
    const Clock* clock = nullptr;           // required
    // Where the poll reads and writes proctor_state.json; empty: the machine-wide directory.
    std::string proctor_state_path;
};

// The real client's ExamApp, created in the order of the start-up: ApiClient, exit-lock poll,
// task channel, queued submissions, initial fields, "APP_START", server probes, start-up token.
// Fails only with "ApiClient init".
[[nodiscard]] Result<std::unique_ptr<ExamApp>> create_exam_app(AppStartup startup);

} // namespace tavrosel::app
