#pragma once

// The answering state of the Google Form player and the rules the screen follows: which items a
// section shows, section navigation, how each control stores its answer, and what the frame does
// with the student's actions. No drawing here; the screen reads and changes this state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gform/google_form_model.h"
#include "gform/google_form_submission.h"
#include "storage/autosave_draft.h"

namespace tavrosel::gform {

// Where the form's column scrolls in the next frame that draws it.
enum class FormScroll {
    Stay,        // where the student left it
    Top,         // a section or sitting that opens
    FirstMarked, // the first marked item of the current section, if it has one, else KeepButtons
    KeepButtons, // the buttons stay where they were (a notice appeared above them)
};

struct GoogleFormPlayerState {
    GoogleFormModel model;   // immutable while shown
    std::string draft_key;   // storage::gform_draft_key of the title and action_url
    std::string status_text; // last refusal or failed submission, in the header and by the button
    std::uint32_t current_section = 0; // index into model.sections
    GoogleFormAnswers answers;
    bool confirm_open = false;
    bool submitting = false;
    // The items (indices into model.items) that the last refusal counts against the student, in
    // model order; each leaves once it is answered.
    std::vector<size_t> marked_items;
    FormScroll scroll = FormScroll::Top;
    // Whether the answers in memory are on the disk; its error is shown in the header.
    storage::DraftSaveState draft_save;
    // This sitting (one opening of the form, by one student; set by the application) and its
    // submissions: the one under way, and those that went to the retry queue. A form has no
    // participant, so only these are known to be this student's (an accepted or newer
    // submission replaces them, and nobody else's).
    std::uint64_t sitting = 0;
    std::string submitting_id;
    std::vector<std::string> queued_ids;
};

// A player on the first section, with the answers of a restored draft if there is one.
[[nodiscard]] GoogleFormPlayerState
open_google_form_player(GoogleFormModel model, std::optional<GoogleFormAnswers> draft_answers);

// ---- sections ----

// Indices into model.items of the items of the current section, in model order.
[[nodiscard]] std::vector<size_t> visible_items(const GoogleFormPlayerState& state);
[[nodiscard]] bool has_previous_section(const GoogleFormPlayerState& state);
[[nodiscard]] bool has_next_section(const GoogleFormPlayerState& state);
// "Bagian {k}/{n}: {title}" for a form of more than one section; nothing otherwise.
[[nodiscard]] std::optional<std::string> section_badge(const GoogleFormPlayerState& state);

// ---- answers ----

// The stored text of a text or single-choice item; nothing when unanswered or of another type.
[[nodiscard]] std::optional<std::string> stored_text(const GoogleFormAnswers& answers,
                                                     const std::string& entry_name);
// What a drop-down shows: the stored option or "-- Pilih --".
[[nodiscard]] std::string dropdown_label(const GoogleFormAnswers& answers,
                                         const std::string& entry_name);
[[nodiscard]] bool is_ticked(const GoogleFormAnswers& answers, const std::string& entry_name,
                             std::string_view option);
// Text fields store exactly what is typed; options store the option text.
void store_text(GoogleFormAnswers& answers, const std::string& entry_name, std::string value);
// A click on an unticked option appends it; a click on a ticked one removes every equal entry.
// A stored value that is not an array counts as no ticks.
void toggle_tick(GoogleFormAnswers& answers, const std::string& entry_name,
                 std::string_view option);
// "Tipe '{label}' tidak didukung tanpa browser.", or "Tipe #{n} tidak didukung tanpa browser." for
// a label that names a type number.
[[nodiscard]] std::string unsupported_line(const Unsupported& kind);

// ---- actions of one frame ----

// One answer change made by a control: a text or option to store, or an option to tick/untick.
struct GoogleFormAnswerEdit {
    std::string entry_name;
    std::string value;
    bool toggle = false; // a checkbox option (toggle_tick) rather than a stored text
    bool operator==(const GoogleFormAnswerEdit&) const = default;
};

struct GoogleFormPlayerActions {
    bool previous_section = false;                // "⬅ Bagian Sebelumnya"
    bool next_section = false;                    // "Bagian Berikutnya ➡"
    bool changed = false;                         // an answer was edited
    bool submit = false;                          // "Kirim Jawaban"
    bool confirmed = false;                       // "Ya, Kirim"
    bool cancelled = false;                       // "Batal"
    bool scrolled = false;                        // the column carried out state.scroll
    std::vector<GoogleFormAnswerEdit> edits = {}; // in the order the controls were drawn
};

// What the frame must do after applying the actions.
struct GoogleFormPlayerEffects {
    bool save_draft = false; // the answers changed: state.draft_save is marked
    // The complete field list to post: the frame builds the retry item, sets the busy text and
    // starts the submission task with it.
    std::optional<GoogleFormFields> submission;
};

// Applies the actions in the screen's order: answer edits, navigation, draft, opening and closing
// the confirmation, then the confirmed submission. A refusal becomes the status text, marks the
// items it counts and closes the dialog; a confirmation while a submission runs is ignored. A new
// section opens at its top; a refusal scrolls to the first marked item of the current section.
[[nodiscard]] GoogleFormPlayerEffects apply_player_actions(GoogleFormPlayerState& state,
                                                           const GoogleFormPlayerActions& actions);

[[nodiscard]] bool is_marked(const GoogleFormPlayerState& state, size_t item);
// The first item of the current section that is marked.
[[nodiscard]] std::optional<size_t> first_marked_in_section(const GoogleFormPlayerState& state);

// Whether the confirmation dialog offers "Ya, Kirim" (not while a submission runs).
[[nodiscard]] bool offers_confirm_button(const GoogleFormPlayerState& state);

// A failed submission: the form stays open with its answers and says whether they were queued
// (`queue_error` empty) or not yet.
void submission_failed(GoogleFormPlayerState& state, const std::string& error,
                       const std::string& queue_error = {});
// "{error} — Jawaban juga disimpan di antrean kirim ulang otomatis."
[[nodiscard]] std::string queued_status(const std::string& error);

} // namespace tavrosel::gform
