/*
 * Replays on the session the actions that the player screen collected in one frame. One generic
 * lambda is instantiated for each variant alternative, and if constexpr picks the session call at
 * compile time. Navigation, doubt and dialog actions go straight through, while the answer actions
 * first turn their question index into a question of the payload.
 */
#include "cbt/cbt_player_actions.h"

#include <type_traits>

namespace tavrosel::cbt {

void apply_player_actions(CbtSession& session, const CbtPlayerActions& actions) {
    const auto& questions = session.payload().questions;
    for (const CbtPlayerAction& action : actions.taken) {
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, SelectQuestion>) {
                    // Needs no range check here, because select_question() itself ignores an index
                    // past the end.
                    session.select_question(a.index);
                } else if constexpr (std::is_same_v<A, PreviousQuestion>) {
                    session.previous_question();
                } else if constexpr (std::is_same_v<A, NextQuestion>) {
                    session.next_question();
                } else if constexpr (std::is_same_v<A, ToggleDoubt>) {
                    session.toggle_doubt(a.key);
                } else if constexpr (std::is_same_v<A, OpenConfirm>) {
                    session.open_confirm();
                } else if constexpr (std::is_same_v<A, CloseConfirm>) {
                    session.close_confirm();
                } else {
                    // The return leaves only the lambda, so the loop goes on with the next action.
                    // With 40 questions, index 40 is the first one dropped.
                    if (a.question >= questions.size()) {
                        return;
                    }
                    const api::CbtQuestion& q = questions[a.question];
                    if constexpr (std::is_same_v<A, ChooseSingle>) {
                        session.choose_single(q, a.choice_key);
                    } else if constexpr (std::is_same_v<A, ToggleMulti>) {
                        session.toggle_multi(q, a.choice_key);
                    } else if constexpr (std::is_same_v<A, DecideStatement>) {
                        session.decide_statement(q, a.statement_id, a.true_column);
                    } else if constexpr (std::is_same_v<A, PairPremise>) {
                        session.pair_premise(q, a.premise_id, a.option_id);
                    } else {
                        // A new alternative that has a question field but no branch above stops
                        // the build here instead of being taken for typed text.
                        static_assert(std::is_same_v<A, TypeText>, "unhandled action");
                        session.type_text(q, a.text);
                    }
                }
            },
            action);
    }
}

} // namespace tavrosel::cbt
