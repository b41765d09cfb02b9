/*
 * Follows one exam sitting through CbtSession: opening it, counting down, answering, saving drafts
 * and submitting. Time is passed in as arguments, so the tests move the clock without waiting.
 * Answers and doubts go into a draft under a key made from the token and the NISN, and a later
 * open with the same key reads them back along with the deadline. A submission takes a copy of the
 * answers and blocks further ones until submission_failed is called. The free functions tested in
 * between hold the rules for reading stored JSON answers.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cbt/cbt_session.h"
#include "retry/retry_queue.h"
#include "storage/autosave_draft.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::cbt {
namespace {

using json::Json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::IsolatedDirs;

// The session is given two clocks: instants like T0 drive the countdown and the retry interval,
// while Unix seconds like U0 fix the deadline that is stored in the draft.
const Instant T0 = Instant{} + std::chrono::hours(1000);
constexpr std::uint64_t U0 = 1'700'000'000; // the wall clock at T0, Unix seconds

api::CbtQuestion question(std::int64_t id, const char* type) {
    api::CbtQuestion q;
    q.id = id;
    // The sign is dropped before the cast, because a negative id cast to unsigned would give a
    // huge number: id -1 gets number 1.
    q.number = static_cast<std::uint64_t>(id < 0 ? -id : id);
    q.question_type = type;
    return q;
}

api::CbtExamPayload exam(std::uint64_t remaining = 600) {
    api::CbtExamPayload p;
    p.success = true;
    p.bank.id = 42;
    p.bank.title = "PAS Matematika";
    p.token = "TOK1";
    p.nama = "Siti Aminah";
    p.kelas = "XII RPL";
    p.nisn = "0012345";
    p.remaining_seconds = remaining;
    // Tests pick questions by position but look up answers by the id's text: position 0 is "7", 3
    // is "10" and 4 is "-1".
    p.questions = {question(7, "pg"),     question(8, "mcma"),         question(9, "kategori"),
                   question(10, "isian"), question(-1, "menjodohkan"), question(12, "uraian")};
    return p;
}

TEST(CbtSessionTest, CountdownStartsAtFifteenSecondsAtLeast) {
    IsolatedDirs dirs;
    struct Case {
        std::uint64_t server;
        std::uint64_t start;
    };
    // The cases lie on both sides of the floor: 14 is raised to 15, while 15 and 16 stay as they
    // are.
    for (const Case c : {Case{0, 15}, Case{14, 15}, Case{15, 15}, Case{16, 16}, Case{5400, 5400}}) {
        SCOPED_TRACE(c.server);
        auto s = CbtSession::open(exam(c.server), T0, U0);
        EXPECT_EQ(s.remaining_seconds(), c.start);
    }
}

TEST(CbtSessionTest, OpensEmptyAtTheFirstQuestion) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    EXPECT_EQ(s.draft_key(), "cbt_TOK1_0012345");
    EXPECT_EQ(s.status_text(), "Autosave lokal aktif");
    EXPECT_EQ(s.current_index(), 0u);
    EXPECT_TRUE(s.answers().empty());
    EXPECT_FALSE(s.confirm_open());
    EXPECT_FALSE(s.submitting());
    EXPECT_EQ(s.total_questions(), 6u);
}

TEST(CbtSessionTest, CountdownStepsInWholeSeconds) {
    IsolatedDirs dirs;
    // Each step restarts the measurement at the time of the tick. After the step at 1200 ms, 2100
    // is only 900 ms later and changes nothing, 5200 is 4 s later and takes 19 to 15, and 20200 is
    // 15 s later and reaches 0. The next whole second then ends at 21200, not at 21000.
    auto s = CbtSession::open(exam(20), T0, U0);
    EXPECT_FALSE(s.tick(T0 + milliseconds(999)));
    EXPECT_EQ(s.remaining_seconds(), 20u);
    EXPECT_FALSE(s.tick(T0 + milliseconds(1200))); // one step; the 0.2 s beyond it is dropped
    EXPECT_EQ(s.remaining_seconds(), 19u);
    EXPECT_FALSE(s.tick(T0 + milliseconds(2100)));
    EXPECT_EQ(s.remaining_seconds(), 19u);
    EXPECT_FALSE(s.tick(T0 + milliseconds(5200)));
    EXPECT_EQ(s.remaining_seconds(), 15u);
    EXPECT_TRUE(s.tick(T0 + milliseconds(20200))); // exactly the remaining seconds: run out
    EXPECT_EQ(s.remaining_seconds(), 0u);
    EXPECT_FALSE(s.tick(T0 + milliseconds(20900)));
    EXPECT_TRUE(s.tick(T0 + milliseconds(21200))); // and again on every later whole second
    EXPECT_FALSE(s.tick(T0));                      // a clock that seems to go back changes nothing
}

TEST(CbtSessionTest, CountdownStandsStillWhileSubmitting) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(100), T0, U0);
    ASSERT_TRUE(s.start_submission(0, 1).has_value());
    // A tick during a submission returns false and leaves the start of the measurement at T0. That
    // is why the tick at 40 s takes off 40 seconds at once, from 100 to 60, and not just the 10
    // since this one.
    EXPECT_FALSE(s.tick(T0 + seconds(30)));
    EXPECT_EQ(s.remaining_seconds(), 100u);
    s.submission_failed("x");
    EXPECT_FALSE(s.tick(T0 + seconds(40))); // every second since the last step counts now
    EXPECT_EQ(s.remaining_seconds(), 60u);
}

TEST(CbtSessionTest, TimeWarningsAtFiveMinutesAndOneMinuteOnceEach) {
    IsolatedDirs dirs;
    struct Step {
        std::uint64_t elapsed; // seconds since the opening
        const char* warning;   // nullptr: none due
    };
    struct Case {
        const char* name;
        std::uint64_t remaining;
        std::vector<Step> steps;
    };
    // The marks are compared with the time left, not the time elapsed: of 600 s, 300 elapsed leave
    // five minutes and 540 leave one. When 350 s of 400 pass in one step, 50 are left and both
    // marks are behind, so only the more urgent text is given and the other is dropped.
    const Case cases[] = {
        {"a full exam",
         600,
         {{0, nullptr},
          {299, nullptr},
          {300, TIME_WARNING_FIVE_MINUTES},
          {301, nullptr},
          {539, nullptr},
          {540, TIME_WARNING_ONE_MINUTE},
          {590, nullptr},
          {600, nullptr}}},
        {"opened with four minutes left", 240, {{0, TIME_WARNING_FIVE_MINUTES}, {10, nullptr}}},
        {"opened below both marks",
         30,
         {{0, TIME_WARNING_ONE_MINUTE}, {1, nullptr}, {29, nullptr}}},
        {"both marks passed in one step", 400, {{0, nullptr}, {350, TIME_WARNING_ONE_MINUTE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = CbtSession::open(exam(c.remaining), T0, U0);
        // Elapsed times count from the opening, not from the previous step, so they must rise
        // within a case.
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.elapsed);
            (void)s.tick(T0 + seconds(step.elapsed));
            const std::optional<std::string> warning = s.take_time_warning();
            if (step.warning == nullptr) {
                // The message after << is evaluated only if the check fails, and then the optional
                // does hold a value.
                EXPECT_FALSE(warning.has_value()) << *warning;
            } else {
                // The substitute text makes a missing warning an ordinary mismatch in the output
                // instead of a read from an empty optional.
                EXPECT_EQ(warning.value_or("(none)"), step.warning);
            }
        }
    }
}

TEST(CbtSessionTest, NavigationStaysWithinTheList) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    // At position 0 a step back must not wrap the unsigned index.
    s.previous_question();
    EXPECT_EQ(s.current_index(), 0u);
    s.select_question(5);
    s.next_question();
    EXPECT_EQ(s.current_index(), 5u);
    // Six questions have the positions 0 to 5, so 6 is the first one past the end.
    s.select_question(6);
    EXPECT_EQ(s.current_index(), 5u);
    EXPECT_EQ(s.current_question()->id, 12);

    auto empty_payload = exam();
    // With no questions there is no last position: size minus one would wrap to a huge number, and
    // current_question has nothing to point to, so it returns null.
    empty_payload.questions.clear();
    auto e = CbtSession::open(empty_payload, T0, U0);
    EXPECT_EQ(e.current_question(), nullptr);
    e.next_question();
    EXPECT_EQ(e.current_index(), 0u);
}

TEST(CbtSessionTest, OldAnswerShapesAreReadTolerantly) {
    // The list mixes text, a number, null and a duplicate. Reading keeps only the text entries, so
    // the 1 and the null also vanish when a toggled list is written back.
    const Json list = Json::parse(R"(["A", 1, "A", "B", null])");
    EXPECT_EQ(stored_keys(&list), (std::vector<std::string>{"A", "A", "B"}));
    // Toggling off removes each copy of the key, so both entries of "A" go. Toggling on appends at
    // the end and leaves earlier duplicates alone.
    EXPECT_EQ(toggled_choice(&list, "A"), Json::parse(R"(["B"])"));
    EXPECT_EQ(toggled_choice(&list, "C"), Json::parse(R"(["A","A","B","C"])"));
    const Json text = "A";
    // A stored value that is not a list counts as an empty one, so the old "A" is replaced and not
    // carried over.
    EXPECT_EQ(toggled_choice(&text, "B"), Json::parse(R"(["B"])"));
    EXPECT_EQ(toggled_choice(nullptr, "B"), Json::parse(R"(["B"])"));

    const Json obj = Json::parse(R"({"s1": 5, "s2": "T", "s3": null})");
    EXPECT_EQ(stored_member(&obj, "s2"), "T");
    EXPECT_EQ(stored_member(&obj, "s1"), std::nullopt); // only text members are read
    // Setting one member keeps the others, even the number that stored_member does not read. A
    // value that is no object, as in the next check, is replaced by a new object.
    EXPECT_EQ(with_member(&obj, "s3", "F"), Json::parse(R"({"s1": 5, "s2": "T", "s3": "F"})"));
    EXPECT_EQ(with_member(&list, "s1", "T"), Json::parse(R"({"s1": "T"})"));

    EXPECT_EQ(stored_text(&text), "A");
    EXPECT_EQ(stored_text(&list), std::nullopt);
    EXPECT_EQ(stored_text(nullptr), std::nullopt);
}

TEST(CbtSessionTest, AnsweredRulePerType) {
    struct Case {
        const char* type;
        const char* stored; // JSON, or nullptr for no stored value
        bool answered;
    };
    // The type decides which shape counts. For mcma it is a list with an entry, for kategori and
    // menjodohkan an object with at least one text member that is not blank, and for the others
    // here a text that is not blank. A value of the wrong shape is simply unanswered, as "A" is
    // for mcma. The JSON escape for U+3000 shows that blanks outside ASCII are trimmed as well.
    const Case cases[] = {
        {"mcma", R"([])", false},
        {"mcma", R"(["A"])", true},
        {"mcma", R"("A")", false},
        {"mcma", nullptr, false},
        {"kategori", R"({"s":"F"})", true},
        {"kategori", R"({"s":" \t"})", false},
        {"kategori", R"({"s":1})", false},
        {"kategori", R"({})", false},
        {"kategori", R"("F")", false},
        {"menjodohkan", R"({"p1":"","p2":"o"})", true},
        {"isian", R"("   ")", false},
        {"isian", R"(" x ")", true},
        {"isian", R"("\u3000")", false},
        {"pg", R"("")", false},
        {"pg", R"("B")", true},
        {"pg", R"(["B"])", false},
        {"esai", R"("Jawab")", true},
        {"uraian", R"(null)", false},
    };
    for (const auto& c : cases) {
        // The null check is needed because adding a null char pointer to a std::string is
        // undefined behaviour.
        SCOPED_TRACE(std::string(c.type) + " " + (c.stored ? c.stored : "(none)"));
        if (c.stored == nullptr) {
            // A null pointer means that nothing is stored, which differs from a stored JSON null
            // as in the last case; neither counts as answered.
            EXPECT_EQ(is_answered(c.type, nullptr), c.answered);
        } else {
            const Json v = Json::parse(c.stored);
            EXPECT_EQ(is_answered(c.type, &v), c.answered);
        }
    }
}

TEST(CbtSessionTest, WidgetsWriteTheEncodingOfTheirType) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    const auto& qs = s.payload().questions;

    s.choose_single(qs[0], "B");
    s.choose_single(qs[0], "B"); // clicking the chosen one again keeps it
    EXPECT_EQ(*s.answer("7"), "B");

    // Toggling appends, so C stays before A in the list.
    s.toggle_multi(qs[1], "C");
    s.toggle_multi(qs[1], "A");
    EXPECT_EQ(*s.answer("8"), Json::parse(R"(["C","A"])")); // in the order chosen
    s.toggle_multi(qs[1], "C");
    s.toggle_multi(qs[1], "A");
    ASSERT_NE(s.answer("8"), nullptr); // an emptied list stays stored...
    EXPECT_EQ(*s.answer("8"), Json::array());
    EXPECT_FALSE(s.is_answered(qs[1])); // ...and does not count

    // The decision is stored as the text "F" and not as a JSON false, since the answered rule
    // counts only text members.
    s.decide_statement(qs[2], "12", false);
    EXPECT_EQ(*s.answer("9"), Json::parse(R"({"12":"F"})"));
    EXPECT_TRUE(s.is_answered(qs[2]));

    // Blank text is stored as typed, so the field keeps what the student sees, though it does not
    // count as an answer.
    s.type_text(qs[3], "   ");
    EXPECT_EQ(*s.answer("10"), "   ");
    EXPECT_FALSE(s.is_answered(qs[3]));

    s.pair_premise(qs[4], "p1", "3");
    EXPECT_EQ(*s.answer("-1"), Json::parse(R"({"p1":"3"})"));

    // Five questions have a stored value by now, but the empty list and the blank text do not
    // count.
    EXPECT_EQ(s.answered_count(), 3u); // pg, kategori, menjodohkan
}

TEST(CbtSessionTest, DraftKeepsTheAnswersAndTheDeadlineForTheNextOpening) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    // The deadline is the wall clock at the opening plus the 600 seconds the server gave.
    EXPECT_EQ(s.deadline_unix(), U0 + 600);
    // The first frame writes the deadline, without telling the student anything.
    EXPECT_TRUE(s.save_draft_if_changed(T0, U0));
    EXPECT_EQ(s.status_text(), "Autosave lokal aktif");
    EXPECT_EQ(storage::load_draft(s.draft_key())->deadline_unix, U0 + 600);
    EXPECT_FALSE(s.save_draft_if_changed(T0, U0)); // nothing new since
    // A draft that holds only the deadline restores no answers, so nothing is said about it.
    EXPECT_FALSE(CbtSession::open(exam(), T0, U0).restored_answers());

    const auto& qs = s.payload().questions;
    s.choose_single(qs[0], "D");
    s.toggle_doubt("7");
    // Toggling twice shows that the entry is not erased, so a doubt map can hold false values and
    // its size is not the number of doubtful questions.
    s.toggle_doubt("8");
    s.toggle_doubt("8"); // stays in the map as false
    s.select_question(4);
    EXPECT_TRUE(s.save_draft_if_changed(T0, U0 + 1));
    EXPECT_EQ(s.status_text(), "Draf tersimpan otomatis di lokal.");
    EXPECT_FALSE(s.save_draft_if_changed(T0, U0 + 2));

    // Opened again 500 s later: the server offers 300 s, but only 100 are left of the first
    // opening's time.
    auto again = CbtSession::open(exam(300), T0 + seconds(500), U0 + 500);
    EXPECT_EQ(*again.answer("7"), "D");
    // Both entries come back as stored, so the map must be read through its values; is_doubtful
    // does that.
    EXPECT_EQ(again.doubts(), (std::map<std::string, bool>{{"7", true}, {"8", false}}));
    EXPECT_TRUE(again.is_doubtful("7"));
    EXPECT_TRUE(again.restored_answers());
    EXPECT_EQ(again.current_index(), 0u); // the position is not restored
    EXPECT_EQ(again.remaining_seconds(), 100u);
    EXPECT_EQ(again.deadline_unix(), U0 + 600);
    // What was just loaded counts as saved already, and the earlier deadline still holds, so the
    // first frame after reopening writes nothing.
    EXPECT_FALSE(again.save_draft_if_changed(T0 + seconds(500), U0 + 500)); // nothing to add

    auto other = exam();
    // The NISN is part of the draft key, so this student's open looks for a different draft.
    other.nisn = "999";
    EXPECT_TRUE(CbtSession::open(other, T0, U0).answers().empty()); // another participant
}

TEST(CbtSessionTest, ReopeningContinuesFromTheDeadline) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> stored; // the draft's deadline; nothing: an older draft
        std::uint64_t server;                // remaining_seconds of the new load
        std::uint64_t remaining;
        std::uint64_t deadline;
        bool rewrites; // the draft gets the new deadline at the first frame
    };
    // The earlier of two times wins: the stored deadline, or now plus the time the server gives.
    // With U0 + 100 stored and 3600 s offered, 100 s remain and the draft is left as it is; with
    // U0 + 900 stored and 600 s offered, U0 + 600 wins and must be written. In the last case the
    // floor turns the server's 0 into 15 s, but the stored deadline is 5 s away and stays.
    const Case cases[] = {
        {"time left of the first opening", U0 + 100, 3600, 100, U0 + 100, false},
        {"the server gives less", U0 + 900, 600, 600, U0 + 600, true},
        {"deadline passed: no time, the first tick submits", U0 - 50, 3600, 0, U0 - 50, false},
        {"deadline exactly now", U0, 3600, 0, U0, false},
        {"older draft without a deadline", std::nullopt, 3600, 3600, U0 + 3600, true},
        {"the server's floor does not extend a deadline", U0 + 5, 0, 5, U0 + 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one session key, so each needs its own data directory to keep it from
        // reading the draft of the case before.
        IsolatedDirs dirs;
        // The draft is written through storage directly, because only then can its deadline be
        // missing or already past.
        storage::AutosaveDraft d;
        d.session_key = "cbt_TOK1_0012345";
        d.answers["7"] = "C";
        d.deadline_unix = c.stored;
        ASSERT_TRUE(storage::save_draft(d).ok());
        auto s = CbtSession::open(exam(c.server), T0, U0);
        EXPECT_EQ(*s.answer("7"), "C");
        EXPECT_EQ(s.remaining_seconds(), c.remaining);
        EXPECT_EQ(s.deadline_unix(), c.deadline);
        // This must come before the next check: in the rewriting cases the new deadline reaches
        // the disk only through this call.
        EXPECT_EQ(s.save_draft_if_changed(T0, U0), c.rewrites);
        EXPECT_EQ(storage::load_draft(d.session_key)->deadline_unix, c.deadline);
        if (c.remaining == 0) {
            // With no time left, the first tick after a whole second asks for the submission, just
            // as when a countdown runs out.
            EXPECT_TRUE(s.tick(T0 + seconds(1)));
        }
    }
}

TEST(CbtSessionTest, DraftSaveFailureIsShownAndRetriedUntilItSucceeds) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    // A plain file under the name of the drafts directory makes the save fail, and deleting it
    // later lets the save succeed.
    const auto drafts = std::filesystem::path(storage::data_dir()) / "drafts";
    { std::ofstream(drafts.string()) << "not a directory"; }
    s.choose_single(s.payload().questions[0], "A");
    EXPECT_FALSE(s.save_draft_if_changed(T0, U0));
    // Searching backwards from position 0 tests for a prefix. Only the start and the end of the
    // text are compared, because the reason in between comes from the system and varies.
    EXPECT_EQ(s.status_text().rfind("Draf gagal disimpan di lokal (", 0), 0u) << s.status_text();
    EXPECT_TRUE(s.status_text().ends_with("); dicoba lagi otomatis.")) << s.status_text();
    EXPECT_TRUE(s.draft_unsaved());
    // Further changes wait for the interval instead of hammering the disk every frame.
    s.choose_single(s.payload().questions[0], "B");
    EXPECT_FALSE(s.save_draft_if_changed(T0 + seconds(1), U0 + 1));
    std::filesystem::remove(drafts);
    // The obstacle is gone, so a try would succeed now; the false shows that the session is still
    // waiting for the interval counted from the failed try at T0.
    EXPECT_FALSE(s.save_draft_if_changed(T0 + seconds(2), U0 + 2));
    // Tried again once the interval is over, with no further change needed.
    EXPECT_TRUE(s.save_draft_if_changed(T0 + storage::DRAFT_RETRY_INTERVAL, U0 + 3));
    EXPECT_EQ(s.status_text(), "Draf tersimpan otomatis di lokal.");
    EXPECT_FALSE(s.draft_unsaved());
    // The retry writes the answers as they are at that moment, so the draft holds B and not the A
    // whose save failed.
    EXPECT_EQ(storage::load_draft(s.draft_key())->answers.at("7"), "B");
}

TEST(CbtSessionTest, SubmissionSnapshotsTheSessionAndItsItem) {
    IsolatedDirs dirs;
    auto s = CbtSession::open(exam(), T0, U0);
    s.type_text(s.payload().questions[3], "  12 cm ");
    s.choose_single(s.payload().questions[0], "A");
    s.open_confirm();
    // The time is in milliseconds. The item's id keeps them all, which sets apart submissions
    // within one second, while created_unix is cut to whole seconds, 1700000000.
    auto sub = s.start_submission(3, 1700000000123);
    ASSERT_TRUE(sub.has_value());
    EXPECT_FALSE(s.confirm_open());
    EXPECT_TRUE(s.submitting());
    // A second start while one is running returns nothing, so no second item with a new id can
    // come into being.
    EXPECT_FALSE(s.start_submission(3, 1700000000999).has_value()); // one at a time

    EXPECT_EQ(sub->draft_key, "cbt_TOK1_0012345");
    EXPECT_EQ(sub->item.id, "cbt_TOK1_1700000000123");
    EXPECT_EQ(sub->item.created_unix, 1700000000u);
    EXPECT_EQ(sub->item.attempts, 1u);
    EXPECT_EQ(sub->item.last_error, "");
    const auto& snap = sub->snapshot();
    EXPECT_EQ(snap.bank_id, 42);
    EXPECT_EQ(snap.token, "TOK1");
    EXPECT_EQ(snap.student_name, "Siti Aminah");
    EXPECT_EQ(snap.student_class, "XII RPL");
    EXPECT_EQ(snap.nisn, "0012345");
    EXPECT_EQ(snap.violations_count, 3u);
    // Sent as typed, keyed by the id's text; "10" sorts before "7".
    EXPECT_EQ(api::cbt_answers_json(snap.answers).value(), R"({"10":"  12 cm ","7":"A"})");

    // The answers are copied at the start, so a choice made while the request runs cannot change
    // what was sent or queued.
    s.choose_single(s.payload().questions[0], "B"); // later changes do not reach the snapshot
    EXPECT_EQ(sub->snapshot().answers.at("7"), "A");
}

TEST(CbtSessionTest, TimeOutSubmitsAndAFailureResumesAndSubmitsAgainEverySecond) {
    IsolatedDirs dirs;
    // The server's 0 seconds are raised to the floor of 15, hence no time-out at 14 s and one at
    // 15 s.
    auto s = CbtSession::open(exam(0), T0, U0);
    s.choose_single(s.payload().questions[0], "A");
    s.open_confirm();
    EXPECT_FALSE(s.tick(T0 + seconds(14)));
    ASSERT_TRUE(s.tick(T0 + seconds(15)));
    // Starting the submission also closes the confirmation dialog that was left open above.
    auto first = s.start_submission(0, 1000000); // no confirmation needed
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(s.confirm_open());

    const std::string down = "Gagal mengirim jawaban CBT: timeout";
    s.submission_failed(down);
    EXPECT_FALSE(s.submitting());
    EXPECT_EQ(s.status_text(),
              "Gagal mengirim jawaban CBT: timeout. Jawaban tersimpan di antrean kirim otomatis!");

    // The next whole second at zero starts the next submission; its item could not be stored:
    // nothing says it was.
    s.choose_single(s.payload().questions[0], "B");
    // One second after the time-out the countdown is still at zero, so tick asks again. This works
    // only because submission_failed ended the first submission; otherwise the tick would be
    // ignored.
    ASSERT_TRUE(s.tick(T0 + seconds(16)));
    auto second = s.start_submission(0, 1001000);
    ASSERT_TRUE(second.has_value());
    // The new submission takes a fresh copy, so the answer changed after the failure is included.
    EXPECT_EQ(second->snapshot().answers.at("7"), "B");
    const std::string disk = "tulis file temp gagal: No space left on device";
    // The second argument is the reason why the queue could not store the item. It changes the
    // text from saying that the answers are stored to saying that they are not yet and that
    // storing will be tried again.
    s.submission_failed(down, disk);
    EXPECT_EQ(s.status_text(), down + ". Jawaban belum tersimpan di antrean kirim (" + disk +
                                   "); dicoba lagi otomatis.");
    EXPECT_EQ(submit_failed_toast(down, disk),
              down + ". Jawaban belum tersimpan di antrean kirim ulang (" + disk +
                  "); dicoba lagi otomatis.");
    // The original message is passed in again, as the whole status text is rebuilt from it and the
    // disk error disappears.
    s.submission_queued(down); // a later try stored it
    EXPECT_EQ(s.status_text(), down + ". Jawaban tersimpan di antrean kirim otomatis!");
}

// Each kind of failure is said by the layer that knows it, as one sentence: a server error is no
// lost connection, and a message with its own full stop does not get a second one.
TEST(CbtSessionTest, FailureTextsSayWhatFailedWithOneFullStop) {
    struct Case {
        const char* name;
        std::string message;
        std::string status;
        std::string toast;
    };
    // A full stop is added only when the message lacks one: "connect to server" gets it, while
    // "login ulang." and "Conflict)." are followed directly by the next sentence. The status text
    // and the toast end differently, so each case lists both.
    const Case cases[] = {
        {"transport failure, no full stop of its own",
         "Gagal mengirim jawaban CBT: Couldn't connect to server",
         "Gagal mengirim jawaban CBT: Couldn't connect to server. Jawaban tersimpan di antrean "
         "kirim otomatis!",
         "Gagal mengirim jawaban CBT: Couldn't connect to server. Jawaban masuk antrean kirim "
         "ulang otomatis."},
        {"server error",
         "Server mengembalikan HTTP 500 Internal Server Error saat mengirim jawaban.",
         "Server mengembalikan HTTP 500 Internal Server Error saat mengirim jawaban. Jawaban "
         "tersimpan di antrean kirim otomatis!",
         "Server mengembalikan HTTP 500 Internal Server Error saat mengirim jawaban. Jawaban masuk "
         "antrean kirim ulang otomatis."},
        {"the server's own refusal", "Sesi CBT tidak ditemukan. Silakan login ulang.",
         "Sesi CBT tidak ditemukan. Silakan login ulang. Jawaban tersimpan di antrean kirim "
         "otomatis!",
         "Sesi CBT tidak ditemukan. Silakan login ulang. Jawaban masuk antrean kirim ulang "
         "otomatis."},
        {"refusal with a status", "Pengiriman CBT ditolak (HTTP 409 Conflict).",
         "Pengiriman CBT ditolak (HTTP 409 Conflict). Jawaban tersimpan di antrean kirim "
         "otomatis!",
         "Pengiriman CBT ditolak (HTTP 409 Conflict). Jawaban masuk antrean kirim ulang "
         "otomatis."},
    };
    IsolatedDirs dirs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = CbtSession::open(exam(600), T0, U0);
        s.open_confirm();
        // The submission must be running first, since submission_failed reports the end of one.
        ASSERT_TRUE(s.start_submission(0, 1000000).has_value());
        s.submission_failed(c.message);
        EXPECT_EQ(s.status_text(), c.status);
        // The empty second argument means that the item was stored, so the toast speaks of the
        // queue and names no disk error.
        EXPECT_EQ(submit_failed_toast(c.message, ""), c.toast);
    }
}

} // namespace
} // namespace tavrosel::cbt
