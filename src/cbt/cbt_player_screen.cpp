/*
 * Draws one frame of the exam player with Dear ImGui and collects what was clicked or typed. The
 * session is const throughout: each widget takes its state from it, and a click is appended to one
 * shared CbtPlayerActions. The order of drawing is therefore the order of the actions: question
 * card, navigation panel, then the dialog. Since nothing changes while drawing, question
 * references and indexes stay valid for the whole frame.
 */
#include "cbt/cbt_player_screen.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <imgui.h>

#include "cbt/cbt_view.h"
#include "ui/controls.h"
#include "ui/picture_shelf.h"
#include "ui/widgets.h"

// ---- sections ----
// top panel, navigation panel, question card (answer areas by type), confirmation dialog

namespace tavrosel::cbt {
namespace {

using ui::px;

// Lengths here are unscaled and px() turns them into pixels. A width measured in pixels is divided
// by ui::zoom() before it is passed on as a size, for example to look_button().
constexpr float NAV_WIDTH = 272.0f;
constexpr float GRID_MAX_HEIGHT = 340.0f;
constexpr float GRID_SPACING = 6.0f;
constexpr int GRID_COLUMNS = 5;
// An essay field grows with the answer to three times its resting height, then scrolls.
constexpr float ESSAY_MAX_HEIGHT = 420.0f;

// The top panel needs the widths before it draws the badges, because it places the pair from the
// right edge.
float badge_width(const std::string& s, ui::Face face) {
    return ui::measure_text(s, 12.0f, face).x + px(20);
}

// ---- top panel ----

void top_panel(const CbtSession& session) {
    const api::CbtExamPayload& p = session.payload();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::palette::WHITE);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::palette::BORDER_GREY);
    ImGui::BeginChild("cbt_top_panel", ImVec2(0, px(62)), true, ImGuiWindowFlags_NoScrollbar);
    // The group makes the two lines one item, so the SameLine() further down puts the badges
    // beside the whole block and not beside the second line.
    ImGui::BeginGroup();
    ui::text(exam_title(p), 14.5f, ui::palette::NAVY);
    ui::text(participant_line(p), 11.5f, ui::palette::MUTED_TEXT);
    ImGui::EndGroup();

    const std::uint64_t left = session.remaining_seconds();
    const bool urgent = timer_urgent(left);
    const std::string timer = "\u23f1 " + timer_text(left);
    const std::string count = "\u2713 " + std::to_string(session.answered_count()) + " / " +
                              std::to_string(session.total_questions());
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float timer_w = badge_width(timer, ui::Face::Mono);
    const float count_w = badge_width(count, ui::Face::Proportional);
    // With a right edge at 1000, a timer of 90 and a count of 70 at zoom 1, the count badge starts
    // at 832. On a panel too narrow for that the offset becomes 0, which ImGui reads as directly
    // after the previous item.
    ImGui::SameLine(std::max(right - timer_w - px(8) - count_w, 0.0f));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px(6));
    ui::badge(count, ui::palette::LIGHT_FILL, ui::palette::BORDER_GREY, ui::palette::SLATE, false);
    ImGui::SameLine(0, px(8));
    ui::badge(timer, urgent ? ui::palette::RED_TINT : ui::palette::INDIGO_TINT,
              urgent ? ui::palette::RED_BORDER : ui::palette::INDIGO_BORDER,
              urgent ? ui::palette::RED : ui::palette::INDIGO, true);
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
}

// ---- navigation panel ----

// One numbered button of the grid; true when it was clicked.
bool nav_button(const CbtSession& session, const api::CbtQuestion& q, size_t i, float cell) {
    const std::string key = question_key(q.id);
    const bool answered = session.is_answered(q);
    const bool doubtful = session.is_doubtful(key);
    ui::ButtonLook look;
    // The fill depends on both flags together, so one colour has to win when a question is
    // answered and doubtful; nav_fill() makes that choice.
    switch (nav_fill(answered, doubtful)) {
    case NavFill::Doubtful:
        look.fill = ui::palette::AMBER;
        break;
    case NavFill::Answered:
        look.fill = ui::palette::GREEN;
        break;
    case NavFill::Open:
        look.fill = ui::palette::LIGHT_FILL;
        break;
    }
    // White text is used only for a question that is answered and not doubtful. One that is both
    // keeps the dark text.
    look.text = answered && !doubtful ? ui::palette::WHITE : ui::palette::NAVY;
    const bool current = i == session.current_index();
    look.border = current ? ui::palette::INDIGO : ui::palette::BORDER_GREY;
    look.border_width = current ? 2.2f : 1.0f;
    look.rounding = 8;
    look.text_points = 12.5f;
    // Buttons 0, 5, 10 and so on start a new row. The clipper also begins at a multiple of five,
    // so the first button drawn never tries to join a row that was skipped.
    if (i % GRID_COLUMNS != 0) {
        ImGui::SameLine();
    }
    // The id is built from the index and not from the number shown, so two questions with the same
    // number would still be separate buttons. The height of 34 must match the row height given to
    // the clipper.
    return ui::look_button("nav|" + std::to_string(i), std::to_string(q.number), look,
                           ImVec2(cell / ui::zoom(), 34));
}

// Returns true in the frame in which the send button was clicked, and the caller turns that into
// OpenConfirm. A click in the number grid goes into `out` directly.
bool navigation_panel(const CbtSession& session, std::uint32_t violations, float height,
                      CbtPlayerActions& out) {
    bool open_confirm = false;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::palette::WHITE);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::palette::BORDER_GREY);
    ImGui::BeginChild("cbt_nav_panel", ImVec2(px(NAV_WIDTH), height), true);
    ui::text("Navigasi Nomor Soal", 13.5f, ui::palette::NAVY);
    ui::text_wrapped(session.status_text(), 11.0f, ui::palette::BLUE_GREY);
    ui::space(10);

    const auto& questions = session.payload().questions;
    const float inner = ImGui::GetContentRegionAvail().x;
    // Four gaps lie between five cells, and 14 more units stay free. With 256 pixels inside at
    // zoom 1 a cell is (256 - 24 - 14) / 5 = 43.6 wide; below 38 it stops shrinking.
    const float cell =
        std::max(px(38), (inner - px(GRID_SPACING) * (GRID_COLUMNS - 1) - px(14)) / GRID_COLUMNS);
    // Rounds up: 12 questions give (12 + 4) / 5 = 3 rows, and no questions give 0.
    const size_t rows = (questions.size() + GRID_COLUMNS - 1) / GRID_COLUMNS;
    // At zoom 1, 8 rows need 8 * 40 + 4 = 324 and fit, while 9 rows would need 364, so the grid
    // stays at 340 and scrolls.
    const float grid_h = std::min(px(GRID_MAX_HEIGHT),
                                  static_cast<float>(rows) * (px(34) + px(GRID_SPACING)) + px(4));
    // A height of 0 would tell BeginChild() to take all the room left in the panel, hence the
    // floor of one pixel.
    ImGui::BeginChild("cbt_num_grid", ImVec2(0, std::max(grid_h, 1.0f)), false);
    // The vertical spacing has to equal the gap counted in the clipper's row height, or the rows
    // drawn would drift away from the scroll position.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(px(GRID_SPACING), px(GRID_SPACING)));
    std::optional<size_t> selected;
    // Only the rows in view are laid out and drawn: an exam of thousands of questions costs what
    // one screenful does, and its draw list stays far below the 16-bit index limit that aborts
    // the client on drivers without the vertex-offset extension.
    ImGuiListClipper clipper;
    // The clipper counts rows, not buttons. Giving it the row height spares it from measuring the
    // first row.
    clipper.Begin(static_cast<int>(rows), px(34) + px(GRID_SPACING));
    while (clipper.Step()) {
        // Converts the visible rows to question indexes. With 23 questions and rows 2 up to 5 in
        // view, the loop runs from 10 to min(23, 25) = 23, so a half-filled last row is not
        // overrun.
        const auto row_begin = static_cast<size_t>(clipper.DisplayStart) * GRID_COLUMNS;
        const auto row_end =
            std::min(questions.size(), static_cast<size_t>(clipper.DisplayEnd) * GRID_COLUMNS);
        for (size_t i = row_begin; i < row_end; ++i) {
            if (nav_button(session, questions[i], i, cell)) {
                selected = i;
            }
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // Reported once after the grid, so a frame adds at most one selection from here.
    if (selected) {
        out.taken.emplace_back(SelectQuestion{*selected});
    }

    ui::space(10);
    if (violations != 0) {
        ui::text("\u26a0 Pelanggaran fokus/tombol: " + std::to_string(violations) + "x", 11.5f,
                 ui::palette::RED);
        ui::space(6);
    }
    ui::ButtonLook send;
    send.fill = ui::palette::NAVY;
    send.text = ui::palette::WHITE;
    send.border_width = 0;
    send.rounding = 10;
    open_confirm = ui::look_button("send", "Kumpulkan Jawaban Ujian", send,
                                   ImVec2(ImGui::GetContentRegionAvail().x / ui::zoom(), 38));
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
    return open_confirm;
}

// ---- question card ----

void choice_area(const CbtSession& session, const api::CbtQuestion& q, bool multi,
                 CbtPlayerActions& out) {
    // A single choice is stored as a string and a multiple choice as an array of strings, both
    // under the question's key.
    const std::string key = question_key(q.id);
    const json::Json* stored = session.answer(key);
    if (multi) {
        ui::text("Pilih semua jawaban yang benar (boleh lebih dari satu):", 12.0f,
                 ui::palette::MUTED_TEXT);
    }
    // Both readers run on the same value. The one that does not fit its shape returns nothing, so
    // a value of the wrong shape shows no option as selected.
    const std::optional<std::string> single = stored_text(stored);
    const std::vector<std::string> chosen = stored_keys(stored);
    std::optional<std::string> clicked;
    for (const api::CbtChoice& c : api::cbt_choices(q.options.choices)) {
        // An empty optional never equals a key, so an unanswered single choice selects no row.
        const bool selected = multi ? std::find(chosen.begin(), chosen.end(), c.key) != chosen.end()
                                    : single == c.key;
        const std::string marker = multi && selected ? "\u2713" : c.key;
        if (ui::option_row(marker, c.text, selected)) {
            // Only remembered here and reported after the loop, so every row is drawn and a frame
            // gives at most one action.
            clicked = c.key;
        }
        if (!c.image_url.empty()) {
            ui::picture(c.image_url, "Lampiran gambar: " + c.image_url);
            ui::space(6);
        }
    }
    if (clicked) {
        // The question drawn is the session's current one, so its index identifies it when the
        // actions are applied.
        const std::size_t at = session.current_index();
        if (multi) {
            // Sends only the key that was clicked. toggle_multi() works out the new set from what
            // is stored by then.
            out.taken.emplace_back(ToggleMulti{at, *clicked});
        } else {
            out.taken.emplace_back(ChooseSingle{at, *clicked});
        }
    }
}

// A row's text on the left and its controls (`controls` pixels) on the right of the row's region,
// the text's first line centred on the controls; on a row too narrow for both, the controls go
// right-aligned under the text. Leaves the cursor where the controls go.
void row_text_then_controls(std::string_view text, ImVec2 controls) {
    const float left = ImGui::GetCursorPosX();
    const float top = ImGui::GetCursorPosY();
    const float right = ImGui::GetContentRegionMax().x;
    // The text needs at least 120 units beside the controls. At zoom 1, a row of 400 with controls
    // of 230 leaves 170, so both share the line and the text wraps at 160. A row of 300 leaves 70,
    // so the controls go below.
    const bool beside = right - left - controls.x >= px(120);
    const float wrap = beside ? right - controls.x - px(10) - left : right - left;
    if (beside) {
        // Moves the text down by half the difference in height: controls of 24 and a font of 13
        // give 5.5. Controls lower than the font give no shift.
        ImGui::SetCursorPosY(top + std::max((controls.y - ui::font(13.0f)->FontSize) / 2, 0.0f));
    }
    ui::text_wrapped(text, 13.0f, ui::palette::SLATE, wrap / ui::zoom());
    if (beside) {
        // SameLine() returns from the line after the text, and resetting y then takes back the
        // centring shift, so the controls start at the top of the row however many lines the text
        // has.
        ImGui::SameLine();
        ImGui::SetCursorPosY(top);
    }
    // Right-aligns the controls, but never starts them left of the row when they are wider than
    // it.
    ImGui::SetCursorPosX(std::max(right - controls.x, left));
}

// Shared by the statement and matching rows, so a change here alters both.
ui::CardStyle answer_row_style() {
    ui::CardStyle row;
    row.fill = ui::palette::FAINT;
    row.rounding = 10;
    row.margin_x = 12;
    row.margin_y = 8;
    return row;
}

// Draws a card for each statement with a true and a false column. The answer is an object that
// maps a statement id to "T" or "F"; a statement without a member shows neither column as
// selected.
void statement_rows(const CbtSession& session, const api::CbtQuestion& q, CbtPlayerActions& out) {
    const std::string key = question_key(q.id);
    // An exam may name its own columns, and an empty name falls back to the default word.
    const std::string yes = q.options.col_true.empty() ? "Benar" : q.options.col_true;
    const std::string no = q.options.col_false.empty() ? "Salah" : q.options.col_false;
    const float gap = px(8);
    const ImVec2 yes_size = ui::selectable_label_size(yes, 12.5f);
    const ImVec2 no_size = ui::selectable_label_size(no, 12.5f);
    // Measured once before the loop, since each row has the same two labels, and needed before the
    // text can be wrapped beside them.
    const ImVec2 labels(yes_size.x + gap + no_size.x, std::max(yes_size.y, no_size.y));
    std::optional<std::pair<std::string, bool>> decided;
    for (const api::CbtStatement& st : q.options.statements) {
        const std::optional<std::string> value = stored_member(session.answer(key), st.id);
        ui::begin_card(answer_row_style());
        row_text_then_controls(st.text, labels);
        // Joins question key and statement id, so the rows do not share widget ids: statement "a"
        // of question 17 gets "kat_17_a_T" and "kat_17_a_F".
        const std::string id = "kat_" + key + "_" + st.id;
        if (ui::selectable_label(id + "_T", yes, value == "T", 12.5f)) {
            decided = std::make_pair(st.id, true);
        }
        ImGui::SameLine(0, gap);
        if (ui::selectable_label(id + "_F", no, value == "F", 12.5f)) {
            decided = std::make_pair(st.id, false);
        }
        ui::end_card();
        ui::space(4);
    }
    // Written back only in a frame in which a column was clicked.
    if (decided) {
        out.taken.emplace_back(
            DecideStatement{session.current_index(), decided->first, decided->second});
    }
}

// The answer is an object that maps a premise id to an option id, but the drop-down works with
// positions. Each row therefore looks up the position of the stored id before drawing and turns a
// chosen position back into an id afterwards.
void matching_rows(const CbtSession& session, const api::CbtQuestion& q, CbtPlayerActions& out) {
    const std::string key = question_key(q.id);
    const std::vector<api::CbtPairOption> options = api::cbt_pair_options(q.options.choices);
    // Keeps the order of `options`, because one position is used for both lists.
    std::vector<std::string> texts;
    texts.reserve(options.size());
    for (const api::CbtPairOption& o : options) {
        texts.push_back(o.text);
    }
    constexpr float COMBO_WIDTH = 230.0f;
    std::optional<std::pair<std::string, std::string>> paired;
    for (const api::CbtStatement& premise : q.options.premises) {
        const std::optional<std::string> stored = stored_member(session.answer(key), premise.id);
        // Stays -1 when nothing is stored or when the stored id is not among the options, and the
        // placeholder is shown then.
        int current = -1;
        for (size_t i = 0; i < options.size(); ++i) {
            if (stored == options[i].id) {
                current = static_cast<int>(i);
                break;
            }
        }
        const std::string preview =
            current >= 0 ? options[static_cast<size_t>(current)].text : "-- Pilih Pasangan --";
        ui::begin_card(answer_row_style());
        // Never wider than the row: on a narrow window the drop-down takes the row's width.
        const float combo_w = std::min(px(COMBO_WIDTH), ImGui::GetContentRegionAvail().x);
        // The height of a framed ImGui widget, one line of text plus the padding above and below,
        // needed before the drop-down is drawn. A font of 14 with a padding of 4 gives 22.
        const float combo_h =
            ui::font(ui::DEFAULT_TEXT_SIZE)->FontSize + 2 * ImGui::GetStyle().FramePadding.y;
        row_text_then_controls(premise.text, ImVec2(combo_w, combo_h));
        int chosen = -1;
        // `chosen` is used as an index as soon as combo() returns true, so the helper has to set
        // it in that case.
        if (ui::combo("match_" + std::to_string(q.id) + "_" + premise.id, preview, texts, current,
                      &chosen, combo_w / ui::zoom())) {
            paired = std::make_pair(premise.id, options[static_cast<size_t>(chosen)].id);
        }
        ui::end_card();
        ui::space(4);
    }
    if (paired) {
        out.taken.emplace_back(PairPremise{session.current_index(), paired->first, paired->second});
    }
}

// Lets the field edit a copy of the stored text and reports the whole new text, not the single
// keystroke, in each frame in which it changed.
void text_area(const CbtSession& session, const api::CbtQuestion& q, bool short_text,
               CbtPlayerActions& out) {
    const std::string key = question_key(q.id);
    // A missing answer or one that is not a string appears as an empty field. Showing it writes
    // nothing, because the text is compared with this same starting value below.
    std::string typed = stored_text(session.answer(key)).value_or("");
    const std::string before = typed;
    // The id contains the question's key, so the editing state ImGui holds for one question's
    // field is not taken over by the next question.
    const std::string id = (short_text ? "isian_" : "esai_") + key;
    if (short_text) {
        (void)ui::text_field(id, &typed, "Ketik jawaban singkat Anda...");
    } else {
        (void)ui::multiline_field(id, &typed, "Tulis jawaban uraian Anda...", ImVec2(0, 140),
                                  ESSAY_MAX_HEIGHT);
    }
    if (typed != before) {
        out.taken.emplace_back(TypeText{session.current_index(), typed});
    }
    if (short_text && !q.options.unit_hint.empty()) {
        ui::text("Format: " + q.options.unit_hint, 11.5f, ui::palette::MUTED_TEXT);
    }
}

// The button's id comes from the key alone, so it stays the same widget while its label changes
// with the mark.
void doubt_toggle(const CbtSession& session, const std::string& key, CbtPlayerActions& out) {
    const bool doubtful = session.is_doubtful(key);
    const std::string label = doubtful ? "\u2691 Ditandai Ragu-Ragu" : "\u2690 Tandai Ragu-Ragu";
    ui::ButtonLook look;
    look.fill = doubtful ? ui::palette::AMBER : ui::palette::WHITE;
    look.text = doubtful ? ui::palette::NAVY : ui::palette::MUTED_TEXT;
    look.border = ui::palette::IDLE_BORDER;
    look.border_width = 1.0f;
    look.rounding = 8;
    look.text_points = 11.5f;
    // The width has to be known before the button is drawn, because same_line_right() places it
    // from the right edge.
    const float w = ui::measure_text(label, 11.5f).x + px(24);
    ui::same_line_right(w);
    if (ui::look_button("doubt|" + key, label, look)) {
        out.taken.emplace_back(ToggleDoubt{key});
    }
}

// Draws the card from top to bottom: badges and doubt button, optional passage and picture,
// question text, the answer widgets, then the back and forward buttons.
void question_card(const CbtSession& session, const api::CbtQuestion& q, CbtPlayerActions& out) {
    const std::string key = question_key(q.id);
    ui::badge("SOAL NO. " + std::to_string(q.number), ui::palette::NAVY, ui::palette::NAVY,
              ui::palette::AMBER_LIGHT, true);
    ImGui::SameLine(0, px(8));
    ui::badge(api::cbt_type_label(q.question_type), ui::palette::INDIGO_TINT,
              ui::palette::INDIGO_BORDER, ui::palette::INDIGO, false);
    doubt_toggle(session, key, out);
    ui::space(10);
    ui::separator();
    ui::space(12);

    if (!q.stimulus_text.empty()) {
        ui::CardStyle passage;
        // A code passage gets a dark card without a border and a monospaced font, a prose passage
        // a light bordered one.
        passage.fill = q.stimulus_is_code ? ui::palette::INK : ui::palette::FAINT;
        passage.border_width = q.stimulus_is_code ? 0.0f : 1.0f;
        passage.rounding = 12;
        passage.margin_x = 14;
        passage.margin_y = 12;
        ui::begin_card(passage);
        if (q.stimulus_is_code) {
            ui::mono_text_wrapped(q.stimulus_text, 13.0f, ui::palette::CODE_TEXT);
        } else {
            ui::text_wrapped(q.stimulus_text, 13.5f, ui::palette::SLATE);
        }
        ui::end_card();
        ui::space(12);
    }
    if (!q.image_url.empty()) {
        ui::picture(q.image_url, "Lampiran gambar: " + q.image_url);
        ui::space(6);
    }
    ui::text_wrapped(q.question_text, 15.0f, ui::palette::NAVY);
    ui::space(14);

    // is_answered() in the session picks the expected shape with the same cbt_answer_form(), so
    // the widgets drawn here must store the shape it tests: a string, an array or an object. A
    // form added to the enum needs a case in both places.
    switch (api::cbt_answer_form(q.question_type)) {
    case api::CbtAnswerForm::SingleChoice:
        choice_area(session, q, false, out);
        break;
    case api::CbtAnswerForm::MultiChoice:
        choice_area(session, q, true, out);
        break;
    case api::CbtAnswerForm::TrueFalse:
        statement_rows(session, q, out);
        break;
    case api::CbtAnswerForm::Matching:
        matching_rows(session, q, out);
        break;
    case api::CbtAnswerForm::ShortText:
        text_area(session, q, true, out);
        break;
    case api::CbtAnswerForm::LongText:
        text_area(session, q, false, out);
        break;
    }

    ui::space(18);
    ui::separator();
    ui::space(12);
    const size_t index = session.current_index();
    // Adding on the left avoids total - 1, which would wrap around at a total of 0. With 40
    // questions, index 39 is the last.
    const bool last = index + 1 >= session.total_questions();
    ui::ButtonLook back;
    back.fill = ui::palette::LIGHT_FILL;
    back.text = ui::palette::NAVY;
    back.border = ui::palette::BORDER_GREY;
    back.border_width = 1.0f;
    back.rounding = 10;
    // On the first question the final argument is false, and previous_question() does nothing
    // there either.
    const bool previous =
        ui::look_button("prev", "\u2b05 Sebelumnya", back, ImVec2(126, 36), index > 0);
    const std::string forward = last ? "\u2713 Selesai & Kirim" : "Soal Berikutnya \u27a1";
    ui::same_line_right(ui::filled_button_size(forward).x);
    // As high as the back button beside it.
    const bool pressed = ui::filled_button(forward, last ? ui::palette::GREEN : ui::palette::NAVY,
                                           ui::palette::WHITE, 36);
    // Both buttons are already drawn at this point, and the chain reports at most one of them. On
    // the last question the forward button only opens the dialog; it does not submit.
    if (previous) {
        out.taken.emplace_back(PreviousQuestion{});
    } else if (pressed && last) {
        out.taken.emplace_back(OpenConfirm{});
    } else if (pressed) {
        out.taken.emplace_back(NextQuestion{});
    }
}

// ---- confirmation dialog ----

// "{title}" and one small button per question number, wrapping at the dialog's width; a click
// goes to that question and closes the dialog. Long lists scroll inside a box of a few rows.
void review_list(const CbtSession& session, const char* title, const char* id,
                 const std::vector<std::size_t>& indexes, ImU32 fill, ImU32 text,
                 CbtPlayerActions& out) {
    // Besides hiding the title, this guarantees at least one row below, so rows - 1 cannot wrap
    // around.
    if (indexes.empty()) {
        return;
    }
    ui::space(8);
    ui::text(title, 12.0f, ui::palette::MUTED_TEXT);
    constexpr float CELL_W = 38.0f;
    constexpr float CELL_H = 30.0f;
    constexpr float MAX_ROWS = 3.5f; // a half row shows that there is more
    const float spacing = px(6);
    // At zoom 1 this is 105 + 21 = 126. Three rows take 90 + 12 = 102 and fit; four take 90 + 30 +
    // 18 = 138, so the box scrolls.
    const float box_max = px(CELL_H * MAX_ROWS) + spacing * MAX_ROWS;
    const auto layout = [&](float width) {
        // The last cell of a row needs no gap after it, so one gap is added to the width: 312
        // gives 318 / 44, which is 7 cells. At least one cell is kept, which also avoids a
        // division by zero.
        const auto per_row = std::max<std::size_t>(
            1, static_cast<std::size_t>((width + spacing) / (px(CELL_W) + spacing)));
        const std::size_t rows = (indexes.size() + per_row - 1) / per_row;
        return std::make_pair(per_row, static_cast<float>(rows) * px(CELL_H) +
                                           static_cast<float>(rows - 1) * spacing);
    };
    // First tried at full width, because whether a scrollbar is needed depends on the number of
    // rows.
    auto [per_row, rows_h] = layout(ImGui::GetContentRegionAvail().x);
    if (rows_h > box_max) {
        // The box scrolls: its scrollbar takes a column's room.
        std::tie(per_row, rows_h) =
            layout(ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize);
    }
    const float box_h = std::min(rows_h, box_max);
    ImGui::BeginChild(id, ImVec2(0, box_h), false);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
    ui::ButtonLook look;
    look.fill = fill;
    look.text = text;
    look.rounding = 8;
    look.text_points = 12.0f;
    const auto& questions = session.payload().questions;
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        if (n % per_row != 0) {
            ImGui::SameLine();
        }
        const std::size_t i = indexes[n];
        // Entries of `indexes` are positions in the payload's questions; the button shows the
        // question's own number. The list's id is part of the button's id, as a question can be
        // both unanswered and doubtful.
        if (ui::look_button(std::string(id) + "|" + std::to_string(i),
                            std::to_string(questions[i].number), look, ImVec2(CELL_W, CELL_H))) {
            // One click gives two actions, and the session changes only when the caller applies
            // them, so the rest of the list is still drawn from the same state.
            out.taken.emplace_back(SelectQuestion{i});
            out.taken.emplace_back(CloseConfirm{});
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

// Returns true in the frame in which the send button was pressed. Closing travels through `out`
// instead, as an action like the other clicks.
bool confirmation_dialog(const CbtSession& session, CbtPlayerActions& out) {
    bool confirmed = false;
    bool close = false;
    // When this is false the contents are skipped, but end_window() is still called, as ImGui
    // wants each begin matched by an end.
    if (ui::begin_window("Konfirmasi Kirim Ujian", 360, true)) {
        const size_t answered = session.answered_count();
        const size_t total = session.total_questions();
        ui::text("Anda telah menjawab " + std::to_string(answered) + " dari " +
                     std::to_string(total) + " soal.",
                 13.0f, ui::palette::SLATE);
        if (answered < total) {
            ui::space(4);
            ui::text("Masih ada soal yang belum dijawab!", 13.0f, ui::palette::RED);
        }
        const ReviewLists lists = review_lists(session);
        review_list(session, "Belum dijawab:", "review_unanswered", lists.unanswered,
                    ui::palette::LIGHT_FILL, ui::palette::NAVY, out);
        review_list(session, "Ditandai ragu-ragu:", "review_doubtful", lists.doubtful,
                    ui::palette::AMBER, ui::palette::NAVY, out);
        ui::space(12);
        const float check_w = ui::measure_text("Periksa Lagi", ui::DEFAULT_TEXT_SIZE).x + px(24);
        const float send_w = ui::filled_button_size("Ya, Kirim Sekarang").x;
        const float right = ImGui::GetWindowContentRegionMax().x;
        // The send button is left out while a submission runs, so the row is only as wide as the
        // remaining button and that one moves to the right edge.
        const float row_w = session.submitting() ? check_w : send_w + px(8) + check_w;
        ImGui::SetCursorPosX(std::max(right - row_w, ImGui::GetCursorPosX()));
        // Keeps a second press from being offered during a submission; start_submission() refuses
        // one as well.
        if (!session.submitting()) {
            confirmed =
                ui::filled_button("Ya, Kirim Sekarang", ui::palette::GREEN, ui::palette::WHITE);
            ImGui::SameLine(0, px(8));
        }
        close = ui::button("Periksa Lagi");
    }
    ui::end_window();
    // Only the check-again button adds this. After a confirmed send, start_submission() closes the
    // dialog itself.
    if (close) {
        out.taken.emplace_back(CloseConfirm{});
    }
    return confirmed;
}

} // namespace

// Starts with an empty action list for each frame and passes it through the parts of the screen.
CbtPlayerActions draw_cbt_player(const CbtSession& session, std::uint32_t violations) {
    CbtPlayerActions actions;
    top_panel(session);
    // Taken after the top panel, so it is the room left below it.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // With 1280 pixels and a spacing of 8 at zoom 1, the question area gets 1280 - 272 - 8 = 1000.
    // It never goes below 120, even if the navigation panel is then pushed out of view.
    const float centre_w = std::max(avail.x - px(NAV_WIDTH) - spacing, px(120));

    ImGui::BeginChild("cbt_question_area", ImVec2(centre_w, avail.y), false);
    // Null when the payload has no questions. The card is left out then, but the navigation panel
    // is still drawn.
    if (const api::CbtQuestion* q = session.current_question()) {
        ui::CardStyle card;
        card.margin_x = 20;
        card.margin_y = 20;
        card.name = "question_card";
        ui::begin_card(card);
        question_card(session, *q, actions);
        ui::end_card();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    if (navigation_panel(session, violations, avail.y, actions)) {
        actions.taken.emplace_back(OpenConfirm{});
    }
    // A dialog asked for in this frame is drawn in this frame already, as it was when the screen
    // changed the session itself: a window's first frame only measures it, so a dialog drawn a
    // frame later would also take its first click a frame later.
    const bool asked_now =
        std::any_of(actions.taken.begin(), actions.taken.end(), [](const CbtPlayerAction& a) {
            return std::holds_alternative<OpenConfirm>(a);
        });
    // confirm_open() still gives the state before this frame's actions, so a request made in this
    // frame has to be found in the list.
    if (session.confirm_open() || asked_now) {
        // The dialog appends after the OpenConfirm that called for it, so a close in the same
        // frame is applied last and wins.
        actions.confirmed = confirmation_dialog(session, actions);
    }
    return actions;
}

} // namespace tavrosel::cbt
