/*
 * Keeps the rules of answering a form as plain functions over GoogleFormPlayerState, apart from
 * the drawing. The screen reads the state through the queries here and collects one frame's clicks
 * and typing as actions; apply_player_actions then changes the state and returns the work left to
 * its caller, a draft save or a submission. Handing out a submission sets `submitting`, which
 * blocks another until submission_failed or other code clears it. Answers are JSON values by entry
 * name: a string for a text or single choice, an array of strings for ticks.
 */
#include "gform/google_form_player.h"

#include <algorithm>

namespace tavrosel::gform {

GoogleFormPlayerState open_google_form_player(GoogleFormModel model,
                                              std::optional<GoogleFormAnswers> draft_answers) {
    GoogleFormPlayerState state;
    // Must come before the move below, which empties the title and action_url the key is made of.
    state.draft_key = storage::gform_draft_key(model.title, model.action_url);
    state.model = std::move(model);
    if (draft_answers) {
        state.answers = std::move(*draft_answers);
    }
    return state;
}

std::vector<size_t> visible_items(const GoogleFormPlayerState& state) {
    std::vector<size_t> out;
    for (size_t i = 0; i < state.model.items.size(); ++i) {
        if (state.model.items[i].section == state.current_section) {
            out.push_back(i);
        }
    }
    return out;
}

bool has_previous_section(const GoogleFormPlayerState& state) { return state.current_section > 0; }

bool has_next_section(const GoogleFormPlayerState& state) {
    // Adding on the left keeps a form without sections right: 0 + 1 < 0 is false, whereas size() -
    // 1 would wrap around to a huge number.
    return static_cast<size_t>(state.current_section) + 1 < state.model.sections.size();
}

std::optional<std::string> section_badge(const GoogleFormPlayerState& state) {
    const auto& sections = state.model.sections;
    // The range check also guards the index below. Section index 1 of 3 titled "Data" gives
    // "Bagian 2/3: Data".
    if (sections.size() <= 1 || state.current_section >= sections.size()) {
        return std::nullopt;
    }
    return "Bagian " + std::to_string(state.current_section + 1) + "/" +
           std::to_string(sections.size()) + ": " + sections[state.current_section].title;
}

std::optional<std::string> stored_text(const GoogleFormAnswers& answers,
                                       const std::string& entry_name) {
    auto it = answers.find(entry_name);
    if (it == answers.end() || !it->second.is_string()) {
        return std::nullopt;
    }
    return it->second.get<std::string>();
}

std::string dropdown_label(const GoogleFormAnswers& answers, const std::string& entry_name) {
    // The placeholder stands in only for a missing or non-string answer; a stored empty string is
    // shown as it is.
    return stored_text(answers, entry_name).value_or("-- Pilih --");
}

bool is_ticked(const GoogleFormAnswers& answers, const std::string& entry_name,
               std::string_view option) {
    auto it = answers.find(entry_name);
    if (it == answers.end() || !it->second.is_array()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(), [&](const json::Json& v) {
        return v.is_string() && v.get_ref<const std::string&>() == option;
    });
}

void store_text(GoogleFormAnswers& answers, const std::string& entry_name, std::string value) {
    // Replaces whatever was stored, ticks included. A cleared field leaves an empty string, not a
    // missing entry.
    answers[entry_name] = json::Json(std::move(value));
}

void toggle_tick(GoogleFormAnswers& answers, const std::string& entry_name,
                 std::string_view option) {
    const bool ticked = is_ticked(answers, entry_name, option);
    json::Json& slot = answers[entry_name];
    // A missing entry was just created by operator[] and holds no array yet, so it takes this path
    // too. A text stored under the same name is dropped.
    if (!slot.is_array()) {
        slot = json::Json::array();
    }
    if (!ticked) {
        slot.push_back(std::string(option));
        return;
    }
    // Unticking "A" in ["A","B","A"] leaves ["B"]. Unticking the last option leaves an empty array
    // under the entry name.
    json::Json kept = json::Json::array();
    for (auto& v : slot) {
        if (!(v.is_string() && v.get_ref<const std::string&>() == option)) {
            kept.push_back(std::move(v));
        }
    }
    slot = std::move(kept);
}

std::string unsupported_line(const Unsupported& kind) {
    // A label that is a type number already begins with the word: "Tipe #9", not "Tipe 'Tipe #9'".
    constexpr std::string_view TYPE_WORD = "Tipe ";
    if (std::string_view(kind.label).starts_with(TYPE_WORD)) {
        return kind.label + " tidak didukung tanpa browser.";
    }
    return "Tipe '" + kind.label + "' tidak didukung tanpa browser.";
}

GoogleFormPlayerEffects apply_player_actions(GoogleFormPlayerState& state,
                                             const GoogleFormPlayerActions& actions) {
    GoogleFormPlayerEffects effects;
    // Cleared first, so that a scroll requested further down in this same frame is not lost.
    if (actions.scrolled) {
        state.scroll = FormScroll::Stay;
    }
    for (const GoogleFormAnswerEdit& edit : actions.edits) {
        if (edit.toggle) {
            toggle_tick(state.answers, edit.entry_name, edit.value);
        } else {
            store_text(state.answers, edit.entry_name, edit.value);
        }
    }
    // Edits only take marks away: an item emptied again stays unmarked until the next refusal. The
    // bounds check must stay ahead of the lookup.
    if (!actions.edits.empty()) {
        std::erase_if(state.marked_items, [&](size_t i) {
            return i >= state.model.items.size() ||
                   !required_item_missing(state.model.items[i], state.answers);
        });
    }
    // has_previous_section keeps the unsigned index from wrapping below 0. When both directions
    // arrive together, going back wins if it is possible.
    if (actions.previous_section && has_previous_section(state)) {
        --state.current_section;
        state.scroll = FormScroll::Top;
    } else if (actions.next_section && has_next_section(state)) {
        ++state.current_section;
        state.scroll = FormScroll::Top;
    }
    // Settled before the submission branch, so that the early return of a refusal still asks for
    // the save.
    effects.save_draft = actions.changed || !actions.edits.empty();
    if (effects.save_draft) {
        state.draft_save.mark_changed();
    }
    if (actions.submit) {
        state.confirm_open = true;
    }
    // Runs before the confirmation is looked at, so a cancel in the same frame wins over "Ya,
    // Kirim".
    if (actions.cancelled) {
        state.confirm_open = false;
    }
    // The button is hidden while a submission runs; refusing here as well keeps the same answers
    // from being posted twice.
    if (actions.confirmed && state.confirm_open && !state.submitting) {
        // The edits of this frame are already in the answers, so the last typed text is part of
        // what is posted.
        auto fields = build_google_form_submission(state.model, state.answers);
        state.confirm_open = false;
        if (!fields.ok()) {
            state.status_text = fields.message();
            // Rebuilt over every section, not just the current one, and in ascending order, which
            // first_marked_in_section relies on to find the topmost item.
            state.marked_items.clear();
            for (size_t i = 0; i < state.model.items.size(); ++i) {
                if (required_item_missing(state.model.items[i], state.answers)) {
                    state.marked_items.push_back(i);
                }
            }
            state.scroll = FormScroll::FirstMarked;
            return effects;
        }
        state.submitting = true;
        state.status_text.clear();
        state.marked_items.clear();
        effects.submission = std::move(fields).value();
    }
    return effects;
}

bool is_marked(const GoogleFormPlayerState& state, size_t item) {
    return std::find(state.marked_items.begin(), state.marked_items.end(), item) !=
           state.marked_items.end();
}

std::optional<size_t> first_marked_in_section(const GoogleFormPlayerState& state) {
    for (size_t i : state.marked_items) {
        if (i < state.model.items.size() && state.model.items[i].section == state.current_section) {
            return i;
        }
    }
    return std::nullopt;
}

bool offers_confirm_button(const GoogleFormPlayerState& state) { return !state.submitting; }

// Leaves the answers and `queued_ids` alone and lifts the block on confirming, so the student can
// send again.
void submission_failed(GoogleFormPlayerState& state, const std::string& error,
                       const std::string& queue_error) {
    state.submitting = false;
    state.submitting_id.clear();
    // The status text set below also appears as a notice above the buttons, which would otherwise
    // push them down.
    state.scroll = FormScroll::KeepButtons;
    state.status_text = queue_error.empty()
                            ? queued_status(error)
                            : error + " — Jawaban belum tersimpan di antrean kirim ulang (" +
                                  queue_error + "); dicoba lagi otomatis.";
}

std::string queued_status(const std::string& error) {
    return error + " — Jawaban juga disimpan di antrean kirim ulang otomatis.";
}

} // namespace tavrosel::gform
