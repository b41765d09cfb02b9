// The demo's proctor simulator and emergency password, against the client's own exit-lock poll
// and password check: the exit lock can be tried in the demo as in a lab.

#include <chrono>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "app/app_wiring.h"
#include "demo_server.h"
#include "lockdown/exit_lock.h"
#include "nlohmann/json.hpp"
#include "storage/atomic_file.h"
#include "storage/wall_clock.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"

namespace tavrosel::testing {
namespace {

struct DemoLab {
    demo::DemoState state;
    LoopbackServer school;  // the demo server: its demo requests
    LoopbackServer proctor; // the proctor's PC
    DemoLab() {
        demo::register_proctor_routes(school.routes(), state);
        demo::register_entry_routes(school.routes(), state);
        demo::register_proctor_endpoint(proctor.routes(), state);
        school.start();
        proctor.start();
        state.origin = school.origin();
    }
    int post(const std::string& target) {
        httplib::Client client("127.0.0.1", school.port());
        auto res = client.Post(target, "", "application/x-www-form-urlencoded");
        return res ? res->status : -1;
    }
};

TEST(DemoProctorTest, ThePollFollowsTheSimulatorsSwitch) {
    TempDir dir;
    DemoLab lab;
    const std::string state_path = dir.file("proctor_state.json");
    // What demo.sh writes in place of the lab component that names the proctor's PC.
    ASSERT_TRUE(storage::write_atomic(
        state_path, R"({"proctor_ip":"127.0.0.1","exit_lock":false,"updated_at":0})"));

    auto runtime = std::move(Runtime::start()).value();
    auto client = app::make_proctor_http_client(runtime->context());
    ASSERT_TRUE(client.ok()) << client.message();
    auto lock = std::make_shared<lockdown::ExitLockState>();
    lockdown::ExitLockPollSettings settings;
    settings.port = static_cast<std::uint16_t>(lab.proctor.port());
    settings.state_path = state_path;
    lockdown::ExitLockPollTask poll(lock, app::proctor_fetch(std::move(client).value()), settings);
    auto round = [&] {
        std::promise<void> done;
        asio::co_spawn(
            runtime->context(),
            [&]() -> asio::awaitable<void> {
                co_await poll.run_round();
                done.set_value();
            },
            asio::detached);
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    };

    struct Step {
        const char* request; // nullptr: none
        int status;
        bool locked;
    };
    const Step steps[] = {
        {nullptr, 0, false},
        {"/demo/proctor?exit_lock=1", 200, true},
        {"/demo/proctor?exit_lock=maybe", 400, true}, // refused: the lock stays
        {"/demo/proctor?exit_lock=0", 200, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request != nullptr ? step.request : "start");
        if (step.request != nullptr) {
            EXPECT_EQ(lab.post(step.request), step.status);
        }
        round();
        EXPECT_TRUE(lock->reachable.load());
        EXPECT_EQ(lock->locked.load(), step.locked);
        EXPECT_EQ(lockdown::exit_lock_active(*lock, storage::now_unix_ms()), step.locked);
    }
}

// The README's password opens the lock with the hash that comes with each demo token.
TEST(DemoProctorTest, DemoTokensCarryTheHashOfTheReadmePassword) {
    DemoLab lab;
    httplib::Client client("127.0.0.1", lab.school.port());
    for (const char* code : {"UTS-MTK-10", "GFORM1", "HUBXII"}) {
        SCOPED_TRACE(code);
        auto res = client.Get(std::string("/api/token/") + code);
        ASSERT_TRUE(res);
        const auto body = nlohmann::json::parse(res->body);
        const std::string hash = body.value("exit_password_hash", "");
        EXPECT_EQ(hash.size(), 64u);
        EXPECT_TRUE(lockdown::verify_emergency_password_with(" PENGAWAS1 ", hash, ""));
        EXPECT_FALSE(lockdown::verify_emergency_password_with("pengawas1", hash, ""));
    }
}

} // namespace
} // namespace tavrosel::testing
