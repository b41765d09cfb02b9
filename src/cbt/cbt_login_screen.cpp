/*
 * Draws the login form afresh each frame from the caller's state and writes edits straight back
 * into it. The fields run from top to bottom, and the order matters: the class and search fields
 * come before the suggestions they filter, and the name and number fields come after the
 * suggestions that may fill them. A press of the start button is only reported; the fields are not
 * checked here. Widths are passed between the helpers in points, while text measuring and centring
 * work in pixels.
 */
#include "cbt/cbt_login_screen.h"

#include <algorithm>

#include <imgui.h>

#include "common/text.h"
#include "ui/controls.h"
#include "ui/widgets.h"

namespace tavrosel::cbt {
namespace {

using ui::px;
using ui::rgb;

// `s` cut to `width` pixels at `points`, ending in "…" when it was cut.
std::string fitted_line(const std::string& s, float points, float width) {
    // Text that fits is returned unchanged, which lets a caller detect a cut by comparing the
    // result with the input.
    if (ui::measure_text(s, points).x <= width) {
        return s;
    }
    std::string ellipsis = "\u2026";
    std::size_t end = s.size();
    while (end > 0) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps over them to the lead
        // byte and a cut never splits a character. A trailing two-byte C3 A9 goes as a whole.
        do {
            --end; // back to the start of a UTF-8 sequence
        } while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80);
        std::string cut = s.substr(0, end);
        // Spaces before the cut are dropped so that the ellipsis follows the last word directly.
        while (!cut.empty() && cut.back() == ' ') {
            cut.pop_back();
        }
        if (ui::measure_text(cut + ellipsis, points).x <= width) {
            return cut + ellipsis;
        }
    }
    // Reached for an empty string or when not even the ellipsis fits; it is returned all the same,
    // so the result may then be wider than `width`.
    return ellipsis;
}

// The card of the exam that the token names. It is always one title line and one detail line
// high (a long title ends in "…" and shows whole in a tooltip), and until the preview comes
// (`p` null) the card stands there empty at that height: the form under it never moves.
void preview_card(const api::CbtBankPreview* p, float width) {
    ui::CardStyle card;
    card.width = width;
    card.fill = ui::palette::INDIGO_TINT;
    card.border = ui::palette::INDIGO_BORDER;
    card.rounding = 12;
    card.margin_x = 14;
    card.margin_y = 10;
    card.name = "cbt_preview";
    ui::begin_card(card);
    // Pixels, as fitted_line measures in them: a 540 point card with 14 point margins leaves 512
    // points for the text.
    const float inner = px(width - 2 * card.margin_x);
    const float title_h = ui::font(14.5f)->FontSize;
    const float detail_h = ui::font(12.0f)->FontSize;
    if (p == nullptr) {
        // Two placeholders, each as high as the font of the line it stands for. Changing a text
        // size below means changing it here and in the heights above too, or the card will jump
        // when the preview arrives.
        ImGui::Dummy(ImVec2(inner, title_h));
        ImGui::Dummy(ImVec2(inner, detail_h));
    } else {
        const std::string title = fitted_line(p->title, 14.5f, inner);
        ui::text(title, 14.5f, ui::palette::NAVY);
        // Only a cut title differs from the original, so the tooltip appears just for those.
        if (title != p->title) {
            ui::tooltip(p->title);
        }
        const std::string detail = "Token: " + p->code + " \u2022 " +
                                   std::to_string(p->question_count) + " soal \u2022 Durasi " +
                                   std::to_string(p->duration_minutes) + " menit";
        ui::text(fitted_line(detail, 12.0f, inner), 12.0f, ui::palette::INDIGO);
    }
    ui::end_card();
}

// The card's height follows the wrapped message, so a long error makes the form longer instead of
// being cut.
void error_box(const std::string& error, float width) {
    ui::CardStyle box;
    box.width = width;
    box.fill = ui::palette::RED_TINT;
    box.border = ui::palette::RED_BORDER;
    box.rounding = 10;
    box.margin_x = 12;
    box.margin_y = 8;
    ui::begin_card(box);
    ui::text_wrapped(error, 12.0f, ui::palette::RED);
    ui::end_card();
}

// Edits the class either as free text, when the directory offers no classes, or as a drop-down.
// Both write the same field, so a class typed earlier survives the switch to the drop-down.
void class_field(CbtLoginState& state, const std::vector<std::string>& classes, float width) {
    ui::text("Kelas", 12.0f);
    if (classes.empty()) {
        ui::TextFieldOptions opts;
        opts.width = width;
        (void)ui::text_field("cbt_class_text", &state.student_class, "", opts);
        return;
    }
    std::vector<std::string> entries;
    entries.reserve(classes.size() + 1);
    entries.emplace_back("-- Semua Kelas --");
    // Entry 0 stands for no class. A class that is not in the list leaves -1, so nothing is
    // highlighted, yet the preview still shows its text.
    int current = state.student_class.empty() ? 0 : -1;
    for (size_t i = 0; i < classes.size(); ++i) {
        entries.push_back(classes[i]);
        if (classes[i] == state.student_class) {
            current = static_cast<int>(i) + 1;
        }
    }
    const std::string preview =
        state.student_class.empty() ? "-- Pilih Kelas --" : state.student_class;
    int chosen = -1;
    if (ui::combo("cbt_class_combo", preview, entries, current, &chosen, width)) {
        // Entries are shifted by one against `classes`: entry 3 is classes[2], and entry 0 clears
        // the class.
        state.student_class =
            chosen <= 0 ? std::string() : classes[static_cast<size_t>(chosen - 1)];
        state.suggestions_closed = false;
    }
}

void autocomplete(CbtLoginState& state, const std::vector<api::StudentRecord>& students,
                  float width) {
    ui::text("Cari Nama / NISN Siswa (Autocomplete)", 12.0f);
    ui::TextFieldOptions opts;
    opts.width = width;
    // Copied before the field is drawn, because the field edits the state in place; the comparison
    // afterwards is how typing reopens a closed list.
    const std::string searched = state.search;
    (void)ui::text_field("cbt_search", &state.search, "Ketik sebagian nama atau NISN...", opts);
    if (state.search != searched) {
        state.suggestions_closed = false;
    }
    // Without a search text or a class every student would match, so no list is shown. A class
    // alone is enough to list its first students.
    if (state.suggestions_closed || (text::is_blank(state.search) && state.student_class.empty())) {
        return;
    }
    const auto kept = suggestions(students, state.student_class, state.search);
    if (kept.empty()) {
        return;
    }
    ui::CardStyle list;
    list.fill = ui::palette::FAINT;
    list.rounding = 10;
    list.margin_x = 6;
    list.margin_y = 6;
    list.width = width;
    ui::begin_card(list);
    // The pick is remembered and applied after the card is closed, so the list is drawn to its end
    // before the form state changes.
    const api::StudentRecord* taken = nullptr;
    ui::ButtonLook look;
    look.fill = ui::palette::FAINT;
    look.text_points = 12.0f;
    for (const api::StudentRecord* s : kept) {
        const std::string label = suggestion_label(*s);
        // The width leaves out the list's two 6 point margins: 496 becomes 484.
        if (ui::look_button("sugg|" + label, label, look, ImVec2(width - 12, 28))) {
            taken = s;
        }
    }
    ui::end_card();
    if (taken != nullptr) {
        take_suggestion(state, *taken);
    }
}

} // namespace

CbtLoginActions draw_cbt_login(CbtLoginState& state, const std::vector<std::string>& classes,
                               const std::vector<api::StudentRecord>& students) {
    CbtLoginActions actions;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImGui::BeginChild("cbt_login_scroll", avail, false);
    // Worked out in points: 1200 pixels at zoom 1.5 are 800 points, less 32 is 768, capped at 540.
    // In a window too narrow for 360 points the column keeps that width and `left` falls to 0
    // instead of going negative.
    const float column = std::clamp(avail.x / ui::zoom() - 32.0f, 360.0f, 540.0f);
    // Centred as if the scrollbar showed: the column stays put when a longer form brings it.
    const float left = std::max((avail.x - ImGui::GetStyle().ScrollbarSize - px(column)) / 2, 0.0f);
    ui::space(20);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left);
    // The cursor shift above holds for one line only; the group makes each following line start at
    // the same left edge.
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + px(column));

    ui::text("Portal Ujian CBT Internal", 19.0f, ui::palette::NAVY);
    ui::text_wrapped("SMKN 1 Pelandra \u2022 Lengkapi identitas peserta sebelum memulai", 12.0f,
                     ui::palette::MUTED_TEXT);
    ui::space(6);
    if (state.preview || state.preview_pending) {
        // The pointer goes into the state's own optional and is used only during this call. Null
        // draws the empty card.
        preview_card(state.preview ? &*state.preview : nullptr, column);
        ui::space(6);
    }
    ui::CardStyle form;
    form.margin_x = 22;
    form.margin_y = 22;
    form.width = column;
    ui::begin_card(form);
    // The column less the form's two 22 point margins, so 540 leaves 496. It has to follow
    // margin_x above.
    const float inner = column - 44;
    ui::TextFieldOptions opts;
    opts.width = inner;
    ui::text("Kode Token CBT", 12.0f);
    (void)ui::text_field("cbt_token", &state.token, "", opts);
    class_field(state, classes, inner);
    if (!students.empty()) {
        autocomplete(state, students, inner);
    }
    // Drawn after the autocomplete, so a suggestion taken in this frame already shows in these two
    // fields.
    ui::text("Nama Lengkap Peserta", 12.0f);
    (void)ui::text_field("cbt_name", &state.name, "", opts);
    ui::text("NISN / Nomor Peserta", 12.0f);
    (void)ui::text_field("cbt_nisn", &state.nisn, "", opts);
    ui::space(8);
    actions.start = ui::primary_button(inner, "MULAI MENGERJAKAN UJIAN", false);
    // Under the button that the student just pressed, not above the form: there it would push
    // every field down under the pointer.
    if (!state.error.empty()) {
        ui::space(4);
        error_box(state.error, inner);
    }
    ui::end_card();

    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ui::space(20);
    // ImGui requires EndChild after every BeginChild, whatever that returned, so no early return
    // may be put in between.
    ImGui::EndChild();
    return actions;
}

} // namespace tavrosel::cbt
