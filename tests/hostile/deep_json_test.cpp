// JSON nested a million levels deep, from a server or planted in a local file: every reader
// refuses it, on a thread with the 1 MB stack that a Windows thread gets.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/cbt_protocol.h"
#include "api/cbt_records.h"
#include "api/server_info.h"
#include "app/app_wiring.h"
#include "common/json_scan.h"
#include "common/strict_json.h"
#include "entry/entry_records.h"
#include "entry/hub_records.h"
#include "gform/google_form_parser.h"
#include "lockdown/exit_lock.h"
#include "retry/retry_queue.h"
#include "storage/activity_log.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "storage/autosave_draft.h"
#include "storage/data_paths.h"
#include "support/lab_agent.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "testing/small_stack.h"
#include "updater/update_check.h"

namespace tavrosel {
namespace {

constexpr std::size_t LEVELS = 1'000'000;

// A million nested arrays, closed again: valid JSON, so only the nesting can refuse it.
std::string deep_array() { return std::string(LEVELS, '[') + std::string(LEVELS, ']'); }
// The same under an unknown key of an object, which a lenient record reader would skip.
std::string deep_member() { return R"({"success": true, "x": )" + deep_array() + "}"; }
// A million nested objects.
std::string deep_objects() {
    std::string s;
    // Each level takes 5 bytes to open and 1 to close, plus the single 1 in the middle: 6,000,001
    // bytes, within the 7,000,000 reserved, so the string does not reallocate as it grows.
    s.reserve(LEVELS * 7);
    for (std::size_t i = 0; i < LEVELS; ++i) {
        s += R"({"a":)";
    }
    s += "1";
    s += std::string(LEVELS, '}');
    return s;
}

TEST(DeepJsonTest, NestingScanFindsTheBracketThatGoesTooDeep) {
    const std::string limit(json::MAX_NESTING_DEPTH, '[');
    EXPECT_EQ(json::find_nesting_beyond(limit + std::string(json::MAX_NESTING_DEPTH, ']'),
                                        json::MAX_NESTING_DEPTH),
              std::nullopt);
    // The result is the offset, counted from 0, of the first bracket that exceeds the depth: after
    // MAX_NESTING_DEPTH open brackets the next one sits at exactly that offset. Objects and arrays
    // count alike.
    EXPECT_EQ(json::find_nesting_beyond(limit + "{", json::MAX_NESTING_DEPTH),
              json::MAX_NESTING_DEPTH);
    // Brackets in strings, escaped quotes included, do not count.
    EXPECT_EQ(json::find_nesting_beyond(R"(["[[[\"[[[", {"k": "{{{"}])", 2), std::nullopt);
    // The second inner array opens at offset 5 (depth 2) and the one inside it at 6 (depth 3), one
    // more than allowed. The empty array at offset 1 is closed by then and no longer counts.
    EXPECT_EQ(json::find_nesting_beyond(R"([[], [[1]]])", 2), 6u);
    // Siblings do not add up: depth is what is open at once.
    std::string wide;
    for (int i = 0; i < 1000; ++i) {
        wide += "[[]],";
    }
    EXPECT_EQ(json::find_nesting_beyond("[" + wide + "1]", 3), std::nullopt);
}

TEST(DeepJsonTest, StrictReaderNamesTheDepthAndThePlace) {
    const std::string text = "{\n  \"a\": " + std::string(100, '[') + std::string(100, ']') + "}";
    auto doc = json::parse(text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), "JSON bersarang lebih dari 64 tingkat pada baris 2, kolom 71");
    // The limit itself still reads.
    const std::string at_limit = std::string(63, '[') + "{}" + std::string(63, ']');
    // 63 arrays and the object inside them make 64 levels.
    EXPECT_TRUE(json::parse(at_limit).ok());
}

TEST(DeepJsonTest, EveryServerReplyReaderRefusesAMillionLevelsOnAOneMegabyteStack) {
    const std::string texts[] = {deep_array(), deep_member(), deep_objects()};
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> refuses;
    };
    const auto ex = [](const std::string& body) {
        updater::ExchangeResponse r;
        r.status = 200;
        r.body = body;
        return Result<updater::ExchangeResponse>(std::move(r));
    };
    const Case cases[] = {
        {"strict reader", [](const std::string& t) { return !json::parse(t).ok(); }},
        {"CBT index", [](const std::string& t) { return !api::parse_cbt_index_response(t).ok(); }},
        {"CBT login", [](const std::string& t) { return !api::parse_cbt_login_response(t).ok(); }},
        {"CBT exam", [](const std::string& t) { return !api::parse_cbt_exam_payload(t).ok(); }},
        {"CBT questions",
         [](const std::string& t) { return !api::parse_cbt_question_list(t).ok(); }},
        {"CBT submission reply",
         [](const std::string& t) { return !api::parse_cbt_submit_result(t).ok(); }},
        {"ping", [](const std::string& t) { return !api::parse_ping_response(t).ok(); }},
        {"students", [](const std::string& t) { return !api::parse_students_directory(t).ok(); }},
        {"resolve", [](const std::string& t) { return !entry::parse_resolve_response(t).ok(); }},
        {"active tokens", [](const std::string& t) { return !entry::parse_active_tokens(t).ok(); }},
        {"hub", [](const std::string& t) { return !entry::parse_hub_choose_response(t).ok(); }},
        {"update check",
         [&](const std::string& t) { return !updater::judge_update_check(ex(t)).ok(); }},
        {"lab agent",
         [&](const std::string& t) {
             // This reader hands back a status rather than an error, so a refusal shows as an
             // agent that is not active.
             return !support::agent_status_from_reply(false, ex(t)).active;
         }},
        {"proctor answer",
         [](const std::string& t) {
             return !lockdown::parse_proctor_answer(lockdown::ProctorReply{200, t}).has_value();
         }},
        {"proctor state file",
         [](const std::string& t) { return !lockdown::parse_proctor_state(t).has_value(); }},
        {"Google Form definition",
         [](const std::string& t) {
             const std::string page =
                 "<script>var FB_PUBLIC_LOAD_DATA_ = [null, " + t + "];</script>";
             auto model =
                 gform::parse_google_form(page, "https://docs.google.com/forms/d/e/x/viewform");
             // A page of this shape could also be refused for other reasons, such as a definition
             // with parts missing, so the message must speak of nesting as well.
             return !model.ok() && model.message().find("bersarang") != std::string::npos;
         }},
    };
    // Texts and cases are built beforehand on the normal stack; the readers run on the small one.
    // A reader that recursed once per level would overflow it and end the whole test program, not
    // just fail an expectation.
    testing::run_on_small_stack([&] {
        for (const Case& c : cases) {
            for (const std::string& text : texts) {
                SCOPED_TRACE(c.name);
                EXPECT_TRUE(c.refuses(text));
            }
        }
    });
}

TEST(DeepJsonTest, PlantedLocalFilesReadAsTheirDefaultsOnAOneMegabyteStack) {
    testing::IsolatedDirs dirs;
    const std::string deep = deep_array();
    auto put = [](const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(storage::write_atomic(path, bytes).ok()) << path;
    };
    put(retry::retry_queue_path(), "[" + deep_member() + "]");
    put(storage::draft_path("cbt_T_1"), deep_member());
    put(storage::activity_log_path(), deep);
    put(storage::data_dir() + "/config.json",
        R"({"base_url": "https://a.example", "zoom_scale": 1.2, "x": )" + deep + "}");
    testing::run_on_small_stack([&] {
        EXPECT_TRUE(retry::load_queue().empty());
        EXPECT_FALSE(storage::load_draft("cbt_T_1").has_value());
        EXPECT_EQ(storage::activity_report_text_at(1'700'000'000).find('x'), std::string::npos);
        EXPECT_EQ(storage::load_config(std::nullopt).base_url, storage::DEFAULT_BASE_URL);
    });
}

template <typename T>
asio::awaitable<void> keep_result(asio::awaitable<T> task, std::optional<T>* out,
                                  std::atomic<bool>* done) {
    // The result is stored before done is set, since the watcher acts on done. If the task throws,
    // done stays false and detached drops the exception; the run then ends by the watcher's time
    // limit.
    out->emplace(co_await std::move(task));
    *done = true;
}

// Runs `task` on `io` with a single thread whose stack is 1 MB, as a runtime thread on Windows.
template <typename T> T run_on_small_stack_runtime(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> out;
    std::atomic<bool> done{false};
    asio::co_spawn(io, keep_result(std::move(task), &out, &done), asio::detached);
    // The task has not run yet: it starts when io.run is called on the small stack. The guard
    // keeps io.run from returning early if the context should be out of work for a moment.
    auto guard = asio::make_work_guard(io);
    // io.run blocks its thread, so another must end it: once the task is done, or after 20 s if it
    // hangs. stop is called as well as the reset because anything the client leaves pending would
    // still count as work.
    std::thread watcher([&] {
        testing::pump_until([] {}, [&] { return done.load(); }, std::chrono::seconds(20));
        guard.reset();
        io.stop();
    });
    testing::run_on_small_stack([&] { io.run(); });
    watcher.join();
    EXPECT_TRUE(done.load());
    // value throws when the task left no result, so a hang or an exception cannot come back as an
    // empty success.
    return std::move(out).value();
}

asio::awaitable<app::TaskEvent> ping_event(api::ApiClient client) {
    app::PingFinished event = co_await app::ping_task(std::move(client));
    co_return app::TaskEvent(std::move(event));
}

api::HttpClientSettings direct() {
    api::HttpClientSettings settings;
    settings.proxy = api::ProxySettings{};
    return settings;
}

// Hostile servers: the start-up ping nested as deep as its 64 KB allow, and a submission reply
// nested a million levels; the client reads both on a runtime thread with a 1 MB stack.
TEST(DeepJsonTest, HostileServerRepliesAreRefusedNotFatal) {
    testing::LoopbackServer server;
    const std::string ping_body =
        R"({"x":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}";
    const std::string submit_body = deep_member();
    server.routes().Get("/api/report-error/ping",
                        [&](const httplib::Request&, httplib::Response& res) {
                            res.set_content(ping_body, "application/json");
                        });
    server.routes().Post("/cbt/submit", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(submit_body, "application/json");
    });
    server.start();

    {
        asio::io_context io;
        auto client = api::ApiClient::create(io, server.origin(), direct());
        ASSERT_TRUE(client.ok()) << client.message();
        const app::TaskEvent event = run_on_small_stack_runtime(io, ping_event(*client));
        const auto* ping = std::get_if<app::PingFinished>(&event);
        ASSERT_NE(ping, nullptr);
        EXPECT_TRUE(ping->failed);
        EXPECT_EQ(ping->text,
                  "Respons ping tidak valid: JSON bersarang lebih dari 64 tingkat pada baris 1, "
                  "kolom 69");
    }
    {
        asio::io_context io;
        auto client = api::ApiClient::create(io, server.origin(), direct());
        ASSERT_TRUE(client.ok()) << client.message();
        retry::RetryPayload::Cbt sheet;
        sheet.token = "ABC123";
        const auto submitted = run_on_small_stack_runtime(io, api::submit_cbt(*client, sheet));
        ASSERT_FALSE(submitted.ok());
        EXPECT_EQ(submitted.message(), "Server mengembalikan HTTP 200 OK saat mengirim jawaban.");
    }
}

} // namespace
} // namespace tavrosel
