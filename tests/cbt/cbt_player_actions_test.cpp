#include <gtest/gtest.h>

#include "cbt/cbt_player_actions.h"
#include "testing/scoped_env.h"

namespace tavrosel::cbt {
namespace {

api::CbtExamPayload two_questions() {
    api::CbtExamPayload p;
    p.success = true;
    p.token = "TOK1";
    p.nisn = "0012345";
    p.remaining_seconds = 600;
    for (std::int64_t id : {7, 8}) {
        api::CbtQuestion q;
        q.id = id;
        q.number = static_cast<std::uint64_t>(id);
        q.question_type = "pg";
        p.questions.push_back(q);
    }
    return p;
}

// The frame's actions run in the order the widgets reported them, each against the question it
// names rather than the one current when it is applied; a stale index changes nothing.
TEST(CbtPlayerActionsTest, AppliedInOrderAgainstTheQuestionTheyName) {
    testing::IsolatedDirs dirs;
    auto s = CbtSession::open(two_questions(), Instant{} + std::chrono::hours(1), 1'700'000'000);
    CbtPlayerActions frame;
    frame.taken = {ChooseSingle{0, "B"}, NextQuestion{},       ChooseSingle{1, "D"},
                   ToggleDoubt{"8"},     ChooseSingle{5, "A"}, OpenConfirm{}};
    apply_player_actions(s, frame);
    EXPECT_EQ(*s.answer("7"), "B");
    EXPECT_EQ(*s.answer("8"), "D");
    EXPECT_EQ(s.current_index(), 1u);
    EXPECT_TRUE(s.is_doubtful("8"));
    EXPECT_EQ(s.answered_count(), 2u);
    EXPECT_TRUE(s.confirm_open());

    apply_player_actions(s, {{SelectQuestion{0}, CloseConfirm{}, PreviousQuestion{}}, false});
    EXPECT_EQ(s.current_index(), 0u);
    EXPECT_FALSE(s.confirm_open());
}

} // namespace
} // namespace tavrosel::cbt
