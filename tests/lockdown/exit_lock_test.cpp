#include <functional>
#include <map>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/test_servers.h"
#include "common/runtime.h"
#include "lockdown/exit_lock.h"
#include "platform/sha256.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "testing/scoped_env.h"

namespace tavrosel::lockdown {
namespace {

// Milliseconds since the epoch. The JSON texts below spell this value out, also as T0 - 30000
// (1699999970000) and T0 + 600000 (1700000600000), so changing it means changing those strings
// too.
constexpr std::uint64_t T0 = 1'700'000'000'000;
// The two addresses are in the order the poll tries them. The port in both has to match
// PROCTOR_PORT, which the fixture passes to the task; otherwise no scripted reply is found.
const std::string LOCK_URL = "http://10.0.0.5:48890/exit-lock";
const std::string API_URL = "http://10.0.0.5:48890/api/proctor/exit-lock";

// The proctor service as the poll sees it: a scripted reply per URL, a transport failure for
// every other URL.
struct FakeProctor {
    // A URL without an entry fails like a refused connection, so an empty map stands for a proctor
    // that is switched off.
    std::map<std::string, ProctorReply> replies;
    // Every requested URL in order, over all rounds of a test; it is not cleared between rounds.
    std::vector<std::string> asked;
    std::function<void()> while_asked; // runs inside every request

    // The returned function keeps a pointer to this object, so the proctor has to outlive each
    // task that was given it.
    ProctorFetch fetch() {
        return [this](std::string url) -> asio::awaitable<Result<ProctorReply>> {
            asked.push_back(url);
            // Runs after the URL is recorded and before the reply is looked up, which places a
            // change made here in the middle of a poll: the address has been read, the answer has
            // not arrived.
            if (while_asked) {
                while_asked();
            }
            const auto it = replies.find(url);
            if (it == replies.end()) {
                co_return Error{"Koneksi ditolak"};
            }
            co_return it->second;
        };
    }
    // Replaces the whole map, so only the first URL answers afterwards and the second one fails.
    void answer(bool locked) {
        replies = {{LOCK_URL, {200, locked ? R"({"exit_lock":true})" : R"({"exit_lock":false})"}}};
    }
};

class ExitLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        task_ = std::make_unique<ExitLockPollTask>(
            state_, proctor_.fetch(),
            ExitLockPollSettings{PROCTOR_PORT, POLL_PAUSE, {}, [this] { return now_; }});
    }
    void round() {
        asio::io_context ctx;
        asio::co_spawn(ctx, task_->run_round(), asio::detached);
        ctx.run();
    }
    static void write_state(std::string_view json) {
        ASSERT_TRUE(storage::write_atomic(proctor_state_path(), json));
    }
    [[nodiscard]] static std::string state_file() {
        return storage::read_file(proctor_state_path()).value_or("<none>");
    }
    [[nodiscard]] bool active() const { return exit_lock_active(*state_, now_); }

    // Members are destroyed in reverse order: the task goes before the proctor, state and clock it
    // uses, and the isolated directories go last.
    testing::IsolatedDirs dirs_;
    std::uint64_t now_ = T0;
    std::shared_ptr<ExitLockState> state_ = std::make_shared<ExitLockState>();
    FakeProctor proctor_;
    std::unique_ptr<ExitLockPollTask> task_;
};

TEST_F(ExitLockTest, LockedAnswerIsActiveAfterOnePollAndWrittenBackTrimmed) {
    write_state(R"({"proctor_ip":"  10.0.0.5 ","lab":"B2"})");
    // The file names a proctor but holds no lock, so nothing is active until the first answer.
    EXPECT_FALSE(active());
    proctor_.answer(true);

    round();
    // A valid answer from the first path ends the round; the second path is not asked.
    EXPECT_EQ(proctor_.asked, std::vector<std::string>{LOCK_URL});
    EXPECT_TRUE(state_->locked);
    EXPECT_TRUE(state_->reachable);
    EXPECT_EQ(state_->last_answer_ms, T0);
    EXPECT_TRUE(active());
    // The file is written anew from the known fields: the address without its spaces, the lock and
    // the current time. The unrelated "lab" key is gone.
    EXPECT_EQ(state_file(),
              R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":1700000000000})");
}

TEST_F(ExitLockTest, SecondPathAnswersWhenFirstIsNotFound) {
    // The stamp equals now_, so this file alone would count as a valid lock. That makes the final
    // check meaningful: the new answer has to override it.
    write_state(R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":1700000000000})");
    // The 404 body claims a lock on purpose. If the status were ignored, the round would stop at
    // the first path and report locked.
    proctor_.replies = {{LOCK_URL, {404, R"({"exit_lock":true})"}},
                        {API_URL, {200, R"({"ok":1,"exit_lock":false})"}}};
    round();
    EXPECT_EQ(proctor_.asked, (std::vector<std::string>{LOCK_URL, API_URL}));
    EXPECT_FALSE(state_->locked);
    EXPECT_TRUE(state_->reachable);
    EXPECT_FALSE(active()); // the proctor's fresh "free" beats the file's earlier lock
}

// Everything that is not a clear yes or no has to come out as "no answer", because an answer
// replaces the remembered lock while a non-answer leaves it to age. The accepted statuses 200, 204
// and 299 lie in the success range; 301 is refused although its body is valid.
TEST(ProctorAnswerTest, OnlyA2xxObjectWithBooleanExitLockIsAnAnswer) {
    struct Case {
        const char* name;
        ProctorReply reply;
        // Three outcomes: true, false and no answer. An empty optional does not compare equal to
        // false, so a reply that is wrongly read as "free" fails the test.
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"locked", {200, R"({"exit_lock":true})"}, true},
        {"free with other keys", {204, R"({"since":3,"exit_lock":false})"}, false},
        {"edge of success range", {299, R"({"exit_lock":true})"}, true},
        {"redirect status", {301, R"({"exit_lock":true})"}, std::nullopt},
        {"server error", {500, R"({"exit_lock":true})"}, std::nullopt},
        {"not JSON", {200, "<html>ok</html>"}, std::nullopt},
        {"text instead of boolean", {200, R"({"exit_lock":"true"})"}, std::nullopt},
        {"number instead of boolean", {200, R"({"exit_lock":1})"}, std::nullopt},
        {"missing key", {200, R"({"locked":true})"}, std::nullopt},
        {"array", {200, "[true]"}, std::nullopt},
        {"duplicated key", {200, R"({"exit_lock":false,"exit_lock":true})"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_proctor_answer(c.reply), c.expected);
    }
}

TEST_F(ExitLockTest, ProctorGoneAfterLockedAnswerHoldsFor90Seconds) {
    write_state(R"({"proctor_ip":"10.0.0.5"})");
    proctor_.answer(true);
    round();
    // From here on each request fails, and the answer given at T0 is the only one the task ever
    // received.
    proctor_.replies.clear();

    // Polls every 5 s up to and including the last valid millisecond, 18 rounds in all. A failed
    // round must not renew the time of the last answer; if it did, the lock would still be active
    // at T0 + 90001.
    for (now_ = T0 + 5000; now_ <= T0 + 90000; now_ += 5000) {
        round();
        SCOPED_TRACE(now_ - T0);
        EXPECT_TRUE(state_->locked);
        EXPECT_FALSE(state_->reachable);
        EXPECT_TRUE(active());
    }
    // One millisecond past the window the lock is already inactive, before another round has run.
    // The round that follows then clears the flag in the state as well.
    now_ = T0 + 90001;
    EXPECT_FALSE(active());
    round();
    EXPECT_FALSE(state_->locked);
    EXPECT_EQ(proctor_.asked.back(), API_URL); // both paths were tried in every round
}

TEST_F(ExitLockTest, RestartWithinWindowIsLockedFromTheFile) {
    // Written by the previous run 30 s ago; this run's proctor never answers.
    write_state(R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":1699999970000})");
    EXPECT_FALSE(active()); // the file is read, not looked at, by the lock
    (void)note_state_file(*state_, proctor_state_path()); // as the start-up does
    EXPECT_TRUE(active());                                // before the first poll
    round();
    EXPECT_TRUE(state_->locked);
    EXPECT_FALSE(state_->reachable);

    now_ = T0 + 60000;
    EXPECT_TRUE(active());
    now_ = T0 + 60001;
    EXPECT_FALSE(active());
    round();
    EXPECT_FALSE(state_->locked);
}

// Without an HTTP client of its own the poll asks nobody, yet each round reads the file, so a
// lock that the lab's component or an earlier run left there still holds, and goes with it.
TEST_F(ExitLockTest, ThePollWithoutAClientDecidesFromTheFileAtEveryRound) {
    ExitLockPollTask no_client(
        state_, nullptr,
        ExitLockPollSettings{PROCTOR_PORT, POLL_PAUSE, {}, [this] { return now_; }});
    const auto round_without_client = [&] {
        asio::io_context ctx;
        asio::co_spawn(ctx, no_client.run_round(), asio::detached);
        ctx.run();
    };
    write_state(R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":1699999970000})");
    round_without_client();
    EXPECT_TRUE(active());
    EXPECT_FALSE(state_->reachable);
    write_state(R"({"proctor_ip":"10.0.0.5","exit_lock":false,"updated_at":1700000000000})");
    round_without_client();
    EXPECT_FALSE(active());
    EXPECT_TRUE(proctor_.asked.empty());
}

// Without a stamp the age of a lock is unknown, and a zero stamp is treated the same way. Neither
// the direct check nor a round with an unreachable proctor may turn such an entry into a lock.
TEST_F(ExitLockTest, LockWithoutTimeStampNeverLocks) {
    for (const char* file : {R"({"proctor_ip":"10.0.0.5","exit_lock":true})",
                             R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":0})"}) {
        SCOPED_TRACE(file);
        write_state(file);
        EXPECT_FALSE(active());
        round();
        EXPECT_FALSE(state_->locked);
        EXPECT_FALSE(active());
    }
}

TEST_F(ExitLockTest, NoFileOrNoAddressMeansFreeAndNobodyAsked) {
    round();
    EXPECT_FALSE(state_->locked);
    EXPECT_FALSE(state_->reachable);
    EXPECT_FALSE(active());

    // Only spaces are left after trimming, so this counts as no address. Unlike a malformed
    // address, it drops even a lock with a current stamp.
    write_state(R"({"proctor_ip":"   ","exit_lock":true,"updated_at":1700000000000})");
    round();
    EXPECT_FALSE(state_->locked);
    EXPECT_TRUE(proctor_.asked.empty());
}

TEST_F(ExitLockTest, AddressThatIsNoHostIsNotRequestedButKeepsRememberedLock) {
    write_state(
        R"({"proctor_ip":"10.0.0.5:80/exit-lock#","exit_lock":true,"updated_at":1700000000000})");
    round();
    EXPECT_TRUE(proctor_.asked.empty());
    EXPECT_FALSE(state_->reachable);
    EXPECT_TRUE(state_->locked);
    EXPECT_TRUE(active());
}

// Letters, digits, dots and hyphens pass. Characters that would start another URL part (colon,
// slash, at sign, question mark, hash) do not, nor do inner spaces, brackets, a leading hyphen or
// an empty name.
TEST(ProctorHostTest, OnlyPlainHostsAreRequested) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"10.0.0.5", true},       {"proctor-lab2.sekolah.local", true},
        {"PROCTOR", true},        {"", false},
        {"10.0.0.5:8080", false}, {"10.0.0.5/x", false},
        {"user@10.0.0.5", false}, {"10.0.0.5?a=", false},
        {"10.0.0.5#", false},     {"10.0.0 .5", false},
        {"[::1]", false},         {"-x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(valid_proctor_host(c.host), c.valid);
    }
}

// Unchanged answers are written only when the last stamp is 25 s old, which spares the disk at
// every poll. Since 25 s is well below the 90 s window, the skipped writes do not let a lock that
// is still being confirmed go stale in the file.
TEST_F(ExitLockTest, StateFileIsRewrittenOnChangeAndAtMostEvery25Seconds) {
    write_state(R"({"proctor_ip":"10.0.0.5"})");
    // Both times are offsets from T0 in milliseconds. The stamp is the one expected after the
    // round, so a stamp smaller than the step's own time means the round left the file alone.
    struct Step {
        std::uint64_t at;
        bool answer;
        std::uint64_t stamp_in_file;
        bool lock_in_file;
    };
    const Step steps[] = {
        {0, true, 0, true},           // the first answer is always written
        {5000, true, 0, true},        // unchanged and recent
        {24999, true, 0, true},       // still within 25 s
        {25000, true, 25000, true},   // 25 s since the last write
        {26000, false, 26000, false}, // changed
        {27000, false, 26000, false}, {28000, true, 28000, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        now_ = T0 + s.at;
        proctor_.answer(s.answer);
        round();
        const auto file = read_proctor_state(proctor_state_path());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->updated_at, T0 + s.stamp_in_file);
        EXPECT_EQ(file->exit_lock, s.lock_in_file);
        // The state in memory follows each answer, also in rounds that write nothing.
        EXPECT_EQ(state_->locked, s.answer);
    }
}

TEST_F(ExitLockTest, AddressChangedOrFileWithdrawnDuringThePollIsNotUndone) {
    write_state(R"({"proctor_ip":"10.0.0.5"})");
    proctor_.answer(true);
    proctor_.while_asked = [] { write_state(R"({"proctor_ip":"10.0.0.9"})"); };
    round();
    EXPECT_TRUE(state_->locked); // the answer itself counts
    EXPECT_EQ(state_file(), R"({"proctor_ip":"10.0.0.9"})");

    write_state(R"({"proctor_ip":"10.0.0.5"})");
    proctor_.while_asked = [] { storage::remove_file(proctor_state_path()); };
    round();
    EXPECT_EQ(state_file(), "<none>");
}

// A file is taken whole or not at all: one wrongly typed, negative, fractional or repeated value
// makes all of it absent. Missing and unknown keys are fine, so an empty object is present even
// though it names no proctor.
TEST(ProctorStateFileTest, UnreadableFilesCountAsAbsent) {
    struct Case {
        const char* name;
        const char* bytes;
        bool present;
    };
    const Case cases[] = {
        {"empty object", "{}", true},
        {"unknown keys", R"({"proctor_ip":"a","agent":{"v":2},"exit_lock":false})", true},
        {"not JSON", "proctor_ip=10.0.0.5", false},
        {"empty file", "", false},
        {"array", "[]", false},
        {"wrong type", R"({"proctor_ip":"a","exit_lock":"yes"})", false},
        {"negative stamp", R"({"updated_at":-5})", false},
        {"fractional stamp", R"({"updated_at":1.5})", false},
        {"duplicated key", R"({"exit_lock":false,"exit_lock":true})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_proctor_state(c.bytes).has_value(), c.present);
    }
}

// The limit is inclusive, and a zero stamp means "never". With unsigned values, subtracting a
// later stamp from an earlier now would wrap round to a huge age, so stamps from the future need
// the separate treatment checked last.
TEST(ExitLockFreshnessTest, NinetySecondWindow) {
    EXPECT_FALSE(is_fresh(0, T0));
    EXPECT_TRUE(is_fresh(T0, T0 + 90000));
    EXPECT_FALSE(is_fresh(T0, T0 + 90001));
    EXPECT_TRUE(is_fresh(T0 + 5000, T0)); // a stamp slightly ahead of this PC's clock
}

TEST(ExitLockPollLoopTest, RoundsRepeatUntilStoppedAlsoWithoutAClient) {
    testing::IsolatedDirs dirs;
    ASSERT_TRUE(storage::write_atomic(proctor_state_path(), R"({"proctor_ip":"10.0.0.5"})"));
    auto state = std::make_shared<ExitLockState>();
    asio::io_context ctx;
    int requests = 0;
    ProctorFetch fetch = [&](std::string) -> asio::awaitable<Result<ProctorReply>> {
        if (++requests == 3) {
            ctx.stop();
        }
        co_return ProctorReply{200, R"({"exit_lock":true})"};
    };
    ExitLockPollSettings settings;
    settings.pause = std::chrono::milliseconds(0);
    asio::co_spawn(ctx, run_exit_lock_poll(state, fetch, settings), asio::detached);
    ctx.run();
    EXPECT_EQ(requests, 3); // one request per round while the first path answers
    EXPECT_TRUE(state->locked);

    // Without a client of its own the poll asks nobody, and keeps reading the state file.
    ASSERT_TRUE(storage::write_atomic(
        proctor_state_path(), R"({"proctor_ip":"10.0.0.5","exit_lock":true,"updated_at":1})"));
    auto file_only = std::make_shared<ExitLockState>();
    settings.pause = std::chrono::milliseconds(1);
    asio::io_context idle;
    asio::co_spawn(idle, run_exit_lock_poll(file_only, nullptr, settings), asio::detached);
    idle.run_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(idle.stopped()) << "the poll ended";
    EXPECT_TRUE(file_only->file_locked);
    EXPECT_EQ(file_only->file_updated_at, 1u);
    EXPECT_FALSE(file_only->reachable);
}

// The proctor asked over a real HTTP client, as the program does it.
asio::awaitable<Result<ProctorReply>> fetch_over_http(api::HttpClient client, std::string url) {
    auto response = co_await client.send(api::HttpRequest::get(std::move(url)));
    if (!response) {
        co_return Error{response.error().message};
    }
    co_return ProctorReply{static_cast<int>(response.value().status),
                           std::move(response.value().body)};
}

// The program closes while the poll waits, either for a proctor that does not answer or for its
// next round; the task, its fetch function and its HTTP client must all be released.
TEST(ExitLockPollLoopTest, RuntimeGoingAwayReleasesThePollWhileItWaits) {
    for (const bool proctor_answers : {false, true}) {
        SCOPED_TRACE(proctor_answers ? "waiting for the next round" : "waiting for the proctor");
        testing::IsolatedDirs dirs;
        ASSERT_TRUE(storage::write_atomic(proctor_state_path(), R"({"proctor_ip":"127.0.0.1"})"));
        testing::StallingServer silent(testing::StallingServer::Mode::Silent);
        testing::LocalServer<> answering;
        answering.server().Get("/exit-lock", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"exit_lock":true})", "application/json");
        });
        answering.start();

        auto started = Runtime::start();
        ASSERT_TRUE(started) << started.message();
        std::unique_ptr<Runtime> runtime = std::move(started).value();
        api::HttpClientSettings http;
        http.proxy = api::ProxySettings{};
        auto client = api::HttpClient::create(runtime->context(), http);
        ASSERT_TRUE(client) << client.message();

        auto state = std::make_shared<ExitLockState>();
        // Only the reference count matters, not the number. The fetch function holds a copy, so
        // the count falls back to 1 when every copy of that function is gone.
        auto held_by_fetch = std::make_shared<int>(0);
        ProctorFetch fetch = [c = client.value(), held_by_fetch](std::string url) {
            return fetch_over_http(c, std::move(url));
        };
        ExitLockPollSettings settings;
        settings.port =
            static_cast<std::uint16_t>(proctor_answers ? answering.port() : silent.port());
        // Far longer than the test may last: if shutdown waited for the timer instead of dropping
        // the poll, the test would hang here.
        settings.pause = std::chrono::hours(1);
        runtime->spawn(run_exit_lock_poll(state, std::move(fetch), settings));

        if (proctor_answers) {
            // The poll runs on the runtime while this thread watches the state. The deadline turns
            // a poll that never gets an answer into a failure instead of an endless loop.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!state->reachable && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_TRUE(state->reachable);
            EXPECT_TRUE(state->locked);
        } else {
            // Makes sure the request has reached the silent server, so that the runtime is torn
            // down in the middle of a request and not before it.
            ASSERT_TRUE(silent.wait_until_stalled(1));
        }
        // Destroying the runtime has to destroy the suspended coroutine with everything it owns.
        // Only the test's own references may remain, hence the two counts of 1.
        runtime.reset();
        EXPECT_EQ(held_by_fetch.use_count(), 1);
        EXPECT_EQ(state.use_count(), 1);
    }
}

TEST(ExitLockFilesTest, OverrideRemovesSessionFileAndWritesReasonTenMinutesAhead) {
    testing::IsolatedDirs dirs;
    ASSERT_TRUE(write_active_session("CBT-1", T0));
    // One call does both: it removes the session file written above and stores the end of the
    // override, T0 + 600000 ms = 1700000600000.
    write_override(OVERRIDE_REASON_EXAM_EXIT, T0);
    EXPECT_FALSE(storage::read_file(active_session_path()).has_value());
    EXPECT_EQ(storage::read_file(proctor_override_path()).value_or(""),
              R"({"override_until_ms":1700000600000,"reason":"emergency_password_zembra"})");
    remove_active_session(); // a missing file is no error
}

// ---- emergency password ----

// SHA-256("abc"), FIPS 180-2 appendix B.1.
constexpr const char* ABC_HASH = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(EmergencyPasswordTest, VerificationTable) {
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const std::string other = platform::sha256_hex("lain");
    struct Case {
        const char* name;
        std::string typed;
        std::string server;
        std::string fallback;
        bool accepted;
    };
    const Case cases[] = {
        {"server hash", "abc", ABC_HASH, "", true},
        {"typed text trimmed", "  abc\t\n", ABC_HASH, "", true},
        {"upper-case server hash", "abc", upper, "", true},
        {"server hash with spaces", "abc", std::string(" ") + ABC_HASH + " ", "", true},
        {"wrong password", "abd", ABC_HASH, "", false},
        {"inner spaces count", "a bc", ABC_HASH, "", false},
        {"fallback when server sent none", "abc", "", ABC_HASH, true},
        {"fallback not disabled by a server hash", "abc", other, ABC_HASH, true},
        {"server password with a fallback set", "lain", other, ABC_HASH, true},
        {"upper-case fallback", "abc", "", upper, true},
        {"no hash at all", "abc", "", "", false},
        {"empty typed text against empty hashes", "", "", "", false},
        {"truncated hash", "abc", std::string(ABC_HASH).substr(0, 63), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify_emergency_password_with(c.typed, c.server, c.fallback), c.accepted);
    }
}

TEST(EmergencyPasswordTest, BuildSettingIsTheFallback) {
    EXPECT_TRUE(verify_emergency_password(" abc ", ABC_HASH));
    // This value depends on the build. The refusals below hold only when no fallback is set, so
    // they are skipped otherwise.
    const std::string fallback = storage::FALLBACK_EXIT_PASSWORD_HASH;
    if (fallback.empty()) {
        // No password is built in: without the server's hash nothing opens the lock.
        EXPECT_FALSE(verify_emergency_password("abc", ""));
        EXPECT_FALSE(verify_emergency_password("", ""));
    }
}

} // namespace
} // namespace tavrosel::lockdown
