#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/app_wiring.h"
#include "lockdown/exit_lock.h"
#include "storage/atomic_file.h"
#include "storage/wall_clock.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"

namespace tavrosel::app {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::pump_until;

// Members are built in this order, so dirs exists before state_path asks for its location, and it
// is destroyed last. The poll gets its own share of state.
struct ExitLockEndToEndTest : ::testing::Test {
    testing::IsolatedDirs dirs;
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    LoopbackServer proctor;
    std::shared_ptr<lockdown::ExitLockState> state = std::make_shared<lockdown::ExitLockState>();
    std::string state_path = lockdown::proctor_state_path();

    void start_poll() {
        proctor.start();
        // The blanks around the address let the first test show that the poll writes it back
        // trimmed.
        ASSERT_TRUE(storage::write_atomic(state_path, R"({"proctor_ip":" 127.0.0.1 "})"));
        auto client = make_proctor_http_client(runtime->context());
        ASSERT_TRUE(client.ok());
        lockdown::ExitLockPollSettings settings;
        settings.port = static_cast<std::uint16_t>(proctor.port());
        settings.pause = 50ms;
        settings.state_path = state_path;
        runtime->spawn(lockdown::run_exit_lock_poll(state, proctor_fetch(std::move(client).value()),
                                                    std::move(settings)));
    }
};

TEST_F(ExitLockEndToEndTest, ProctorLockIsActiveWithinOnePoll) {
    std::atomic<int> asked{0};
    std::string user_agent = "unset";
    std::string cookie = "unset";
    proctor.routes().Get("/exit-lock", [&](const httplib::Request& req, httplib::Response& res) {
        if (asked++ == 0) {
            user_agent = req.get_header_value("User-Agent");
            cookie = req.get_header_value("Cookie");
        }
        res.set_header("Set-Cookie", "sesi=1");
        res.set_content(R"({"exit_lock":true,"by":"pengawas"})", "application/json");
    });
    start_poll();

    ASSERT_TRUE(pump_until([] {}, [&] { return state->locked.load(); }));
    EXPECT_TRUE(state->reachable);
    EXPECT_TRUE(lockdown::exit_lock_active(*state, storage::now_unix_ms()));
    // The answer is remembered in the state file (written right after the state), trimmed.
    ASSERT_TRUE(pump_until([] {},
                           [&] {
                               const auto written = lockdown::read_proctor_state(state_path);
                               return written && written->exit_lock;
                           }));
    const auto file = lockdown::read_proctor_state(state_path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->proctor_ip, "127.0.0.1");
    EXPECT_TRUE(file->exit_lock);
    EXPECT_NE(file->updated_at, 0u);

    // The proctor's own client: no exam-server user agent, and no cookie store either.
    ASSERT_TRUE(pump_until([] {}, [&] { return asked >= 2; }));
    EXPECT_EQ(user_agent.find("TavroselExamZembra"), std::string::npos) << user_agent;
    proctor.stop();
    EXPECT_EQ(cookie, "");
}

TEST_F(ExitLockEndToEndTest, SecondPathAnswersFreeWhenTheFirstIsMissing) {
    std::atomic<int> second_asked{0};
    proctor.routes().Get("/exit-lock", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    });
    proctor.routes().Get("/api/proctor/exit-lock",
                         [&](const httplib::Request&, httplib::Response& res) {
                             ++second_asked;
                             res.set_content(R"({"exit_lock":false})", "application/json");
                         });
    start_poll();
    ASSERT_TRUE(pump_until([] {}, [&] { return state->reachable.load(); }));
    EXPECT_FALSE(state->locked);
    EXPECT_GE(second_asked, 1);
    EXPECT_FALSE(lockdown::exit_lock_active(*state, storage::now_unix_ms()));
}

} // namespace
} // namespace tavrosel::app
