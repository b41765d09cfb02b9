/*
 * Checks the offline queue of failed submissions against real files: how items are stored, which
 * ones replace each other, and what a resend run leaves behind. A test fills the queue with items
 * from the two builders, may start a run whose poster answers from a script, and then reads the
 * queue back from disk. The run is a coroutine driven to its end on a local io_context, so no
 * network or thread is involved. What the tests share is the queue file and the single run slot,
 * so each test sets up its directories before it touches the queue.
 */
#include <filesystem>
#include <fstream>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "retry/retry_queue.h"
#include "storage/activity_log.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::retry {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::IsolatedDirs;

// The time in ms ends up in the id and the creation time, while token and NISN decide which stored
// item a newer one replaces. Tests therefore vary ms to get distinct ids and vary the answer to
// "9" to tell which copy survived.
RetrySubmissionItem cbt_item(const std::string& token, const std::string& nisn, std::uint64_t ms,
                             const std::string& answer = "A") {
    RetryPayload::Cbt p;
    p.bank_id = -7;
    p.token = token;
    p.student_name = "Siti";
    p.student_class = "XII RPL";
    p.nisn = nisn;
    p.violations_count = 2;
    p.answers["9"] = answer;
    // The answers mix a plain string and an array, and the keys "9" and "10" sort differently as
    // text than as numbers, so the storage test covers both value shapes and the key order.
    p.answers["10"] = Json::array({"B"});
    return make_cbt_retry_item(std::move(p), ms);
}

// The id comes from ms alone, so two forms with the same ms collide even when their titles differ.
RetrySubmissionItem gform_item(std::uint64_t ms, const std::string& title = "Kuis") {
    RetryPayload::GoogleForm p;
    p.action_url = "https://docs.google.com/forms/d/e/x/formResponse";
    p.title = title;
    // "entry.1" appears twice on purpose, as for a question with several ticked choices. A map
    // would keep one of the two values, so the fields have to stay an ordered list of pairs.
    p.fields = {{"entry.1", "Ya"}, {"entry.1", "Tidak"}, {"fvv", "1"}};
    return make_gform_retry_item(std::move(p), ms);
}

// Keeps the queue order, so comparing the result checks both which items are left and where they
// stand.
std::vector<std::string> ids(const std::vector<RetrySubmissionItem>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const auto& i : items) {
        out.push_back(i.id);
    }
    return out;
}

// A poster scripted per call: true delivers, false fails with "Server mati (n)". `during` runs
// inside the call, before it answers, to act as another writer while the run is in progress.
struct FakePoster {
    // Indexed by call number, not by queue position: an item that the run skips uses up no entry.
    std::vector<bool> script;
    std::function<void(size_t call)> during;
    // Shared with the posters made from this object, so a test can read the calls after the run
    // has finished, and a poster can outlive a temporary FakePoster.
    std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();

    // Script and hook are copied here, so set both before calling this; later changes do not reach
    // a poster already made. The call log is shared instead, so a second poster from the same
    // object goes on counting where the first stopped.
    RetryPoster poster() {
        auto calls = sent;
        auto answers = script;
        auto hook = during;
        return [calls, answers, hook](const RetryPayload& p) -> asio::awaitable<Status> {
            // Taken before the push below, so the first call is number 0, which matches script[0]
            // and the text "Server mati (0)".
            const size_t n = calls->size();
            if (const auto* cbt = std::get_if<RetryPayload::Cbt>(&p.value)) {
                calls->push_back("cbt:" + cbt->token + ":" + cbt->nisn);
            } else {
                calls->push_back("gform:" + std::get<RetryPayload::GoogleForm>(p.value).title);
            }
            if (hook) {
                hook(n);
            }
            // Calls past the end of the script fail, so a default FakePoster delivers nothing.
            if (n < answers.size() && answers[n]) {
                co_return Status{};
            }
            co_return Error{"Server mati (" + std::to_string(n) + ")"};
        };
    }
};

// Blocks until the run is finished: ctx.run() returns once no work is left, and by then the
// completion handler has filled `out`. The handler writes to a local by reference, so the context
// must be run before this function returns.
RetryFlushResult run_to_end(asio::awaitable<RetryFlushResult> run) {
    asio::io_context ctx;
    std::optional<RetryFlushResult> out;
    asio::co_spawn(ctx, std::move(run), [&](const std::exception_ptr& e, RetryFlushResult r) {
        EXPECT_FALSE(e);
        out = std::move(r);
    });
    ctx.run();
    // EXPECT is used because ASSERT needs a function returning void. A run without a result is
    // reported here and yields a default value instead of reading an empty optional.
    EXPECT_TRUE(out.has_value());
    return out.value_or(RetryFlushResult{});
}

// Needs a queue with at least one readable item and no other run in progress, since start_flush
// otherwise hands back no run and the test fails here.
RetryFlushResult flush(FakePoster& fake) {
    auto start = start_flush(fake.poster());
    EXPECT_TRUE(start.run.has_value());
    if (!start.run) {
        return {};
    }
    return run_to_end(std::move(*start.run));
}

// Advances by one character after a match, so overlapping matches count too: "aa" in "aaa" is
// found at 0 and 1 and gives 2. The needle must not be empty.
size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + 1)) {
        ++n;
    }
    return n;
}

TEST(RetryQueueTest, ItemsAreStoredInTheirFileFormAndReadBack) {
    IsolatedDirs dirs;
    const auto item = cbt_item("TOK", "0012", 1700000000123);
    EXPECT_EQ(item.id, "cbt_TOK_1700000000123");
    // Whole seconds, rounded down: 1700000000123 ms becomes 1700000000, while the id keeps all the
    // milliseconds.
    EXPECT_EQ(item.created_unix, 1700000000u);
    // The submission that failed before the item was queued counts as the first attempt.
    EXPECT_EQ(item.attempts, 1u);
    EXPECT_EQ(gform_item(5).id, "gform_5");

    EXPECT_EQ(queue_json({}), "[]");
    // The value returned by a successful enqueue is the length of the queue afterwards, which the
    // other tests rely on to see whether an item was added or replaced.
    ASSERT_EQ(enqueue_submission(item).value(), 1u);
    ASSERT_EQ(enqueue_submission(gform_item(1700000000999)).value(), 2u);
    const auto text = storage::read_file(retry_queue_path()).value_or("");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. It
    // pins the key order and the two-space indentation of the file.
    EXPECT_EQ(text.rfind("[\n  {\n    \"id\": \"cbt_TOK_1700000000123\",\n    \"created_unix\": "
                         "1700000000,\n    \"attempts\": 1,\n    \"last_error\": \"\",\n"
                         "    \"payload\": {\n      \"Cbt\": {\n        \"bank_id\": -7,\n",
                         0),
              0u)
        << text;
    // "10" comes before "9" because the keys are ordered as text, although the builder inserted
    // them the other way round.
    EXPECT_NE(text.find("\"answers\": {\n          \"10\": [\n            \"B\"\n          ],\n"
                        "          \"9\": \"A\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"GoogleForm\": {\n        \"action_url\""), std::string::npos);

    const auto loaded = load_queue();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(queue_json(loaded), text); // nothing is lost on the way through the file
    const auto& form = std::get<RetryPayload::GoogleForm>(loaded[1].payload.value);
    EXPECT_EQ(form.fields.size(), 3u);
    EXPECT_EQ(form.fields[1].second, "Tidak");
}

TEST(RetryQueueTest, CbtItemsKeepTheServerOfTheirExamAndOlderItemsHaveNone) {
    IsolatedDirs dirs;
    auto with_server = cbt_item("TOK", "0012", 1);
    std::get<RetryPayload::Cbt>(with_server.payload.value).base_url = "https://cbt.sekolah.example";
    const auto without = cbt_item("LAIN", "0013", 2);
    ASSERT_TRUE(enqueue_submission(with_server).ok());
    ASSERT_TRUE(enqueue_submission(without).ok());
    const auto text = storage::read_file(retry_queue_path()).value_or("");
    // After the answers, only where there is one: an item without it is written as before.
    EXPECT_NE(text.find("\"9\": \"A\"\n        },\n        \"base_url\": "
                        "\"https://cbt.sekolah.example\"\n      }"),
              std::string::npos)
        << text;
    // The first and last occurrence being the same place means the key is written exactly once, so
    // the item without a server has no empty entry.
    EXPECT_EQ(text.find("base_url"), text.rfind("base_url")) << text;

    const auto loaded = load_queue();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(std::get<RetryPayload::Cbt>(loaded[0].payload.value).base_url,
              "https://cbt.sekolah.example");
    // A missing key loads as an empty string and does not make the file malformed, unlike the
    // missing last_error in the malformed cases below.
    EXPECT_EQ(std::get<RetryPayload::Cbt>(loaded[1].payload.value).base_url, "");
    EXPECT_EQ(queue_json(loaded), text);
}

TEST(RetryQueueTest, FailedSubmissionIsQueuedWithAttemptOneAndResentAsTwo) {
    IsolatedDirs dirs;
    auto item = cbt_item("TOK", "0012", 1000);
    item.last_error = "Gagal mengirim jawaban CBT: timeout";
    ASSERT_TRUE(enqueue_submission(item).ok());
    EXPECT_EQ(load_queue().at(0).attempts, 1u);
    EXPECT_EQ(load_queue().at(0).last_error, "Gagal mengirim jawaban CBT: timeout");

    // One scripted failure for one item: attempts goes from 1 to 2, and the poster's message
    // replaces the stored timeout text.
    FakePoster fake{{false}, {}};
    const auto result = flush(fake);
    EXPECT_EQ(result.remaining, 1u);
    const auto after = load_queue();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].attempts, 2u);
    EXPECT_EQ(after[0].last_error, "Server mati (0)");
}

TEST(RetryQueueTest, EnqueueWithAStoredIdReplacesItAndMovesItToTheEnd) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1, "A")).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(2, "B")).ok());
    auto again = gform_item(1, "A2");
    // The length stays 2, because the stored gform_1 is dropped before the new one is appended.
    // The newer title shows that the content was replaced as well, not just moved.
    EXPECT_EQ(enqueue_submission(again).value(), 2u);
    const auto q = load_queue();
    EXPECT_EQ(ids(q), (std::vector<std::string>{"gform_2", "gform_1"}));
    EXPECT_EQ(std::get<RetryPayload::GoogleForm>(q[1].payload.value).title, "A2");
}

TEST(RetryQueueTest, OneQueuedCbtItemPerExamAndParticipant) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 100, "old")).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "002", 101)).ok()); // another participant
    ASSERT_TRUE(enqueue_submission(cbt_item("T2", "001", 102)).ok()); // another exam
    ASSERT_TRUE(enqueue_submission(gform_item(103, "T1")).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(104, "T1")).ok()); // forms: only by id
    // The time ran out and submissions keep failing: each new one replaces the stored copy.
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 105, "mid")).ok());
    // Five items are stored before ms 105: three CBT items and two forms. The items of 105 and 106
    // each push out the previous one for T1 and 001, so the length remains 5 and the newest goes
    // last.
    EXPECT_EQ(enqueue_submission(cbt_item("T1", "001", 106, "new")).value(), 5u);
    const auto q = load_queue();
    EXPECT_EQ(ids(q), (std::vector<std::string>{"cbt_T1_101", "cbt_T2_102", "gform_103",
                                                "gform_104", "cbt_T1_106"}));
    EXPECT_EQ(std::get<RetryPayload::Cbt>(q.back().payload.value).answers.at("9"), "new");
}

TEST(RetryQueueTest, ParticipantsWithoutNisnNeverReplaceEachOther) {
    IsolatedDirs dirs;
    // The player-page exam once carried no NISN: two students of one exam on one PC.
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "", 100, "student A")).ok());
    // Token and NISN are equal here, yet both items must stay: an empty NISN identifies nobody,
    // and replacing on it would lose student A's answers.
    EXPECT_EQ(enqueue_submission(cbt_item("T1", "", 101, "student B")).value(), 2u);
    const auto q = load_queue();
    EXPECT_EQ(ids(q), (std::vector<std::string>{"cbt_T1_100", "cbt_T1_101"}));
    EXPECT_EQ(std::get<RetryPayload::Cbt>(q[0].payload.value).answers.at("9"), "student A");
}

TEST(RetryQueueTest, AcceptedSubmissionRemovesOnlyWhatItSupersedes) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 100, "A old")).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "002", 101, "B")).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "", 102, "nobody known")).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(103)).ok()); // this sitting's earlier answers
    ASSERT_TRUE(enqueue_submission(gform_item(104)).ok()); // the same form, another sitting

    // Returns the length left in the queue and does not add the item it is given: of five items,
    // only cbt_T1_100 matches token and NISN, which leaves 4.
    EXPECT_EQ(remove_superseded(cbt_item("T1", "001", 200, "A new")).value(), 4u);
    EXPECT_EQ(remove_superseded(cbt_item("T1", "", 201)).value(), 4u); // no NISN: no participant
    // Forms carry no participant, so the caller has to name the earlier ids of its own sitting.
    // gform_104 is the same form but is not listed, and it stays.
    EXPECT_EQ(remove_superseded(gform_item(202), {"gform_103"}).value(), 3u);
    EXPECT_EQ(ids(load_queue()),
              (std::vector<std::string>{"cbt_T1_101", "cbt_T1_102", "gform_104"}));

    // A sitting's newer failed submission replaces its earlier one, and only that.
    ASSERT_TRUE(enqueue_submission(gform_item(105)).ok());
    // The ids passed along are removed in the same call that appends the new item: four items
    // minus gform_105 plus gform_106 is 4 again.
    EXPECT_EQ(enqueue_submission(gform_item(106), {"gform_105"}).value(), 4u);
    EXPECT_EQ(ids(load_queue()),
              (std::vector<std::string>{"cbt_T1_101", "cbt_T1_102", "gform_104", "gform_106"}));
}

TEST(RetryQueueTest, ItemsRemovedOrReplacedDuringARunAreNotSent) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1)).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 2, "old")).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T2", "001", 3, "old")).ok());
    FakePoster fake{{true, true}, {}};
    // The hook runs while gform_1 is being sent, after the run has started with three items. The
    // run must therefore check the stored queue again before each later item; otherwise it would
    // send the old answers of T1 and T2.
    fake.during = [](size_t call) {
        if (call == 0) {
            // Meanwhile newer answers of both were accepted, and one failed again and was queued.
            ASSERT_TRUE(remove_superseded(cbt_item("T1", "001", 10, "newer")).ok());
            ASSERT_TRUE(enqueue_submission(cbt_item("T2", "001", 11, "newer")).ok());
        }
    };
    const auto result = flush(fake);
    EXPECT_EQ(*fake.sent, std::vector<std::string>{"gform:Kuis"}); // nothing older after newer
    EXPECT_EQ(ids(load_queue()), std::vector<std::string>{"cbt_T2_11"});
    // The replacement has a new id, so the run neither sends it nor counts an attempt against it.
    EXPECT_EQ(load_queue()[0].attempts, 1u);
    EXPECT_EQ(result.remaining, 1u);
}

TEST(RetryQueueTest, RunWhoseOutcomeCannotBeWrittenHandsItBack) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1)).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(2)).ok());
    // A directory at the path of the temporary file makes the queue write fail. It is created only
    // in the second call, because the two enqueues above must still succeed.
    const auto blocker = fs::path(storage::data_dir()) / "retry_queue.tmp";
    FakePoster fake{{true, false}, {}};
    fake.during = [&](size_t call) {
        if (call == 1) {
            fs::create_directories(blocker); // the write at the end of the run fails
        }
    };
    const auto result = flush(fake);
    EXPECT_EQ(result.message, "1 kiriman offline berhasil tersinkron ke server.");
    // The outcome is returned to the caller, who must write it back later; until then the file
    // knows nothing of the delivery, and a new run would send gform_1 again.
    ASSERT_TRUE(result.unwritten.has_value());
    EXPECT_NE(result.write_error.find("tulis file temp gagal"), std::string::npos)
        << result.write_error;
    EXPECT_EQ(result.remaining, 2u); // the file still lists the delivered item
    EXPECT_EQ(load_queue()[1].attempts, 1u);

    // Still blocked, so this fails too, but the outcome is not used up and the same object can be
    // written once the directory is gone.
    EXPECT_FALSE(write_back(*result.unwritten).ok());
    fs::remove(blocker);
    ASSERT_TRUE(enqueue_submission(gform_item(3)).ok()); // another failure meanwhile
    // The outcome is merged into the file as it is now, not written over it: gform_1 is removed,
    // gform_2 gets its second attempt and error text, and gform_3, which the run never saw, is
    // kept.
    EXPECT_EQ(write_back(*result.unwritten).value(), 2u);
    const auto q = load_queue();
    EXPECT_EQ(ids(q), (std::vector<std::string>{"gform_2", "gform_3"}));
    EXPECT_EQ(q[0].attempts, 2u);
    EXPECT_EQ(q[0].last_error, "Server mati (1)");
}

TEST(RetryQueueTest, RunWhereEverythingIsDeliveredLeavesAnEmptyList) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 100)).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(101)).ok());
    FakePoster fake{{true, true}, {}};
    const auto result = flush(fake);
    EXPECT_EQ(result.remaining, 0u);
    EXPECT_EQ(result.message, "2 kiriman offline berhasil tersinkron ke server.");
    EXPECT_EQ(*fake.sent, (std::vector<std::string>{"cbt:T1:001", "gform:Kuis"}));
    // An emptied queue is written as an empty list; the file is not deleted.
    EXPECT_EQ(storage::read_file(retry_queue_path()), "[]");
    const auto log = storage::activity_report_text();
    EXPECT_EQ(count_of(log, "[RETRY_OK]"), 2u) << log;
    EXPECT_NE(log.find("[RETRY_OK] Antrean pengiriman offline cbt_T1_100 berhasil dikirim."),
              std::string::npos);
    EXPECT_NE(log.find("[RETRY_OK] Antrean pengiriman offline gform_101 berhasil dikirim."),
              std::string::npos);
    EXPECT_FALSE(start_flush(fake.poster()).run.has_value()); // nothing left: no run
}

TEST(RetryQueueTest, RunWhereEverythingFailsKeepsTheOrder) {
    IsolatedDirs dirs;
    // The times are deliberately out of order, so a queue sorted by time or id would fail the
    // order check below.
    for (const std::uint64_t ms : {300u, 100u, 200u}) {
        ASSERT_TRUE(enqueue_submission(gform_item(ms)).ok());
    }
    FakePoster fake{{false, false, false}, {}};
    const auto result = flush(fake);
    EXPECT_EQ(result.remaining, 3u);
    // A message exists only when something was delivered, so a run of failures stays silent.
    EXPECT_FALSE(result.message.has_value());
    const auto q = load_queue();
    EXPECT_EQ(ids(q), (std::vector<std::string>{"gform_300", "gform_100", "gform_200"}));
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i].attempts, 2u);
        EXPECT_EQ(q[i].last_error, "Server mati (" + std::to_string(i) + ")");
    }
    EXPECT_EQ(count_of(storage::activity_report_text(), "[RETRY_OK]"), 0u);

    // A new FakePoster starts again at call 0. Its second answer delivers gform_100, and the two
    // others close up without changing their order.
    FakePoster mixed{{false, true, false}, {}};
    const auto second = flush(mixed);
    EXPECT_EQ(second.remaining, 2u);
    EXPECT_EQ(second.message, "1 kiriman offline berhasil tersinkron ke server.");
    EXPECT_EQ(ids(load_queue()), (std::vector<std::string>{"gform_300", "gform_200"}));
    // One for the original submission, plus one for each of the two failed runs.
    EXPECT_EQ(load_queue()[0].attempts, 3u);
}

TEST(RetryQueueTest, MalformedFileCountsAsEmptyAndIsKeptAsideOnTheNextWrite) {
    struct Case {
        const char* name;
        const char* content;
    };
    // One fault per case, and each makes the whole file count as empty. The missing key is
    // last_error; 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can
    // hold.
    const Case cases[] = {
        {"missing key", R"([{"id":"x","created_unix":1,"attempts":1,"payload":{"GoogleForm":
            {"action_url":"u","title":"t","fields":[]}}}])"},
        {"unknown variant", R"([{"id":"x","created_unix":1,"attempts":1,"last_error":"",
            "payload":{"Essay":{}}}])"},
        {"two variants", R"([{"id":"x","created_unix":1,"attempts":1,"last_error":"",
            "payload":{"GoogleForm":{"action_url":"u","title":"t","fields":[]},"Cbt":{}}}])"},
        {"field not a pair", R"([{"id":"x","created_unix":1,"attempts":1,"last_error":"",
            "payload":{"GoogleForm":{"action_url":"u","title":"t","fields":[["a"]]}}}])"},
        {"attempts too big", R"([{"id":"x","created_unix":1,"attempts":4294967296,"last_error":"",
            "payload":{"GoogleForm":{"action_url":"u","title":"t","fields":[]}}}])"},
        {"not a list", R"({})"},
        {"truncated", R"([{"id":)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh directories for each case, so the count of files kept aside below does not include
        // those of earlier cases.
        IsolatedDirs dirs;
        { std::ofstream(retry_queue_path(), std::ios::binary) << c.content; }
        EXPECT_TRUE(load_queue().empty());
        const auto start = start_flush(FakePoster{}.poster());
        EXPECT_EQ(start.pending, 0u); // no notice on the home screen
        EXPECT_FALSE(start.run.has_value());

        // A length of 1 shows that nothing from the malformed file was carried over into the new
        // queue.
        ASSERT_EQ(enqueue_submission(gform_item(9)).value(), 1u);
        EXPECT_EQ(ids(load_queue()), std::vector<std::string>{"gform_9"});
        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(storage::data_dir())) {
            const auto name = e.path().filename().string();
            // Only the start of the name is compared, since the rest is not fixed by this test.
            if (name.rfind("retry_queue.corrupt-", 0) == 0) {
                aside.push_back(e.path().string());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(storage::read_file(aside[0]), c.content); // the unreadable file, byte for byte
    }
}

TEST(RetryQueueTest, ItemsEnqueuedDuringARunAreKept) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1)).ok());
    ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 2, "old")).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(3)).ok());
    // Two calls are expected for three items: call 0 delivers gform_1, cbt_T1_2 is skipped as
    // replaced, and call 1 fails for gform_3.
    FakePoster fake{{true, false, false}, {}};
    fake.during = [](size_t call) {
        if (call == 0) {
            // Another exam fails meanwhile, and the same participant's newer answers replace the
            // item this run is about to send.
            ASSERT_TRUE(enqueue_submission(cbt_item("T9", "777", 10)).ok());
            ASSERT_TRUE(enqueue_submission(cbt_item("T1", "001", 11, "newer")).ok());
        }
    };
    const auto result = flush(fake);
    const auto q = load_queue();
    // gform_1 delivered and removed; cbt_T1_2 superseded and not written back; gform_3 updated
    // in place; both items enqueued meanwhile kept untouched.
    EXPECT_EQ(ids(q), (std::vector<std::string>{"gform_3", "cbt_T9_10", "cbt_T1_11"}));
    // Counts what the file holds after the merge, including the two items that were enqueued
    // during the run.
    EXPECT_EQ(result.remaining, 3u);
    EXPECT_EQ(q[0].attempts, 2u);
    EXPECT_EQ(q[1].attempts, 1u);
    EXPECT_EQ(q[2].attempts, 1u);
    EXPECT_EQ(std::get<RetryPayload::Cbt>(q[2].payload.value).answers.at("9"), "newer");
}

TEST(RetryQueueTest, AtMostOneRunAtATime) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1)).ok());
    ASSERT_TRUE(enqueue_submission(gform_item(2)).ok());
    auto first = start_flush(FakePoster{{true, true}, {}}.poster());
    // The slot is taken by start_flush itself, before the coroutine has run a single step.
    ASSERT_TRUE(first.run.has_value());
    EXPECT_TRUE(flush_in_progress());

    auto second = start_flush(FakePoster{{true, true}, {}}.poster());
    EXPECT_FALSE(second.run.has_value());
    // A refused start still reports how many items are waiting, so a missing run does not mean an
    // empty queue.
    EXPECT_EQ(second.pending, 2u);

    FakePoster counting{{true, true}, {}};
    auto first_run = start_flush(counting.poster()); // still refused
    EXPECT_FALSE(first_run.run.has_value());
    const auto result = run_to_end(std::move(*first.run));
    EXPECT_EQ(result.remaining, 0u);
    EXPECT_FALSE(flush_in_progress());

    // A run that is dropped without ever running gives the slot back.
    ASSERT_TRUE(enqueue_submission(gform_item(3)).ok());
    {
        // The inner scope destroys the unstarted run. The slot must be freed by that destruction,
        // or no later run could start.
        auto dropped = start_flush(FakePoster{}.poster());
        ASSERT_TRUE(dropped.run.has_value());
    }
    EXPECT_FALSE(flush_in_progress());
    // The temporary result is destroyed at the end of this statement, which gives the slot back
    // again before the next test.
    EXPECT_TRUE(start_flush(FakePoster{}.poster()).run.has_value());
}

TEST(RetryQueueTest, SaveFailureDuringEnqueueIsReportedAndKeepsTheQueue) {
    IsolatedDirs dirs;
    ASSERT_TRUE(enqueue_submission(gform_item(1)).ok());
    // A directory where the temporary file must go makes every write fail.
    fs::create_directories(fs::path(storage::data_dir()) / "retry_queue.tmp");
    auto r = enqueue_submission(gform_item(2));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("tulis file temp gagal"), std::string::npos) << r.message();
    // The write fails at the temporary file, before the queue file is replaced, so the earlier
    // item is still there and the new one is absent. The caller learns of the loss only through
    // the returned error.
    EXPECT_EQ(ids(load_queue()), std::vector<std::string>{"gform_1"});
}

} // namespace
} // namespace tavrosel::retry
