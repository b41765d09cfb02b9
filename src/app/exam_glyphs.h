#pragma once

// The glyphs a loaded exam needs beyond the fonts' start set: its texts are handed to
// ui::want_glyphs when the exam opens, and the texts the student types as they come, so that the
// bake before the next frame adds them (a formula's "H₂O", "√", "≤", Greek letters, Arabic).

#include "api/cbt_records.h"
#include "cbt/cbt_player_actions.h"
#include "cbt/cbt_session.h"
#include "gform/google_form_model.h"
#include "gform/google_form_player.h"

namespace tavrosel::app {

// Every text of the exam shown to the student (title, subject, participant, stimuli, questions,
// choices, statements, premises, column headings, unit hints) and the answers already stored.
void want_exam_glyphs(const cbt::CbtSession& session);
// The form's title, description, sections, items, options, scale labels, picture captions, and
// the answers of a restored draft.
void want_form_glyphs(const gform::GoogleFormPlayerState& player);
// The texts typed (or pasted) during one frame.
void want_typed_glyphs(const cbt::CbtPlayerActions& actions);
void want_typed_glyphs(const gform::GoogleFormPlayerActions& actions);

} // namespace tavrosel::app
