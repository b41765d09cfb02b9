#pragma once

// What the student did in the CBT player during one frame, as the player screen reports it, and
// the one place that turns it into operations of the session. The screen only reads the session.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cbt/cbt_session.h"

namespace tavrosel::cbt {

// `question` is the index into the payload's questions of the question the widget belonged to.
struct SelectQuestion {
    std::size_t index = 0;
};
struct PreviousQuestion {};
struct NextQuestion {};
struct ToggleDoubt {
    std::string key; // question_key(id)
};
struct ChooseSingle {
    std::size_t question = 0;
    std::string choice_key;
};
struct ToggleMulti {
    std::size_t question = 0;
    std::string choice_key;
};
struct DecideStatement {
    std::size_t question = 0;
    std::string statement_id;
    bool true_column = false;
};
struct PairPremise {
    std::size_t question = 0;
    std::string premise_id;
    std::string option_id;
};
struct TypeText {
    std::size_t question = 0;
    std::string text;
};
struct OpenConfirm {};
struct CloseConfirm {};

using CbtPlayerAction =
    std::variant<SelectQuestion, PreviousQuestion, NextQuestion, ToggleDoubt, ChooseSingle,
                 ToggleMulti, DecideStatement, PairPremise, TypeText, OpenConfirm, CloseConfirm>;

struct CbtPlayerActions {
    std::vector<CbtPlayerAction> taken; // in the order the widgets were drawn
    bool confirmed = false;             // "Ya, Kirim Sekarang" pressed
};

// Applies `actions.taken` to the session in order; an index beyond the questions is ignored.
void apply_player_actions(CbtSession& session, const CbtPlayerActions& actions);

} // namespace tavrosel::cbt
