#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/text_area.h"
#include "ui/text_edit.h"
#include "ui/text_wrap.h"
#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

const std::string ESSAY =
    "Koperasi sekolah adalah badan usaha yang dimiliki dan dijalankan oleh warga sekolah. "
    "Tujuannya melatih siswa berwirausaha, menyediakan kebutuhan belajar dengan harga terjangkau, "
    "dan menanamkan nilai kejujuran serta gotong royong dalam kegiatan sehari-hari.";

std::string joined(const std::vector<std::string>& lines, std::string_view sep = "") {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += (i == 0 ? "" : std::string(sep)) + lines[i];
    }
    return out;
}

std::string trimmed_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.pop_back();
    }
    return s;
}

struct TextAreaTest : ::testing::Test {
    UiHarness ui;
    std::string value;
    bool edited = false;
    ui::TextAreaSize size{400, 96, 288};
    void SetUp() override {
        ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
        ui::apply_visual_style();
    }
    void frame() {
        ui.frame(
            [this] { edited = ui::wrapped_text_area("essay", &value, "Jawaban Anda...", size); });
    }
    std::function<void()> run() {
        return [this] { frame(); };
    }
    const ui::ProbeItem& field() {
        const ui::ProbeItem* item = ui.find("Jawaban Anda...", ui::WidgetKind::TextField);
        EXPECT_NE(item, nullptr);
        return *item;
    }
    void focus() { ASSERT_TRUE(ui.click(run(), "Jawaban Anda...")); }
    // The text's width in a field without (or with) its scroll bar.
    static float inner_width(bool scrolls) {
        return 400 - 2 * ImGui::GetStyle().FramePadding.x -
               (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    }
};

// ---- wrapping ----

TEST(TextWrapTest, LinesBreakAtWordsWithinTheWidthAndKeepEveryByte) {
    UiHarness ui;
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    const ImFont& f = *ui::font(13.0f);
    // At 60 pixels some words are wider than a line and are cut; at the others every word fits.
    for (const float width : {60.0f, 150.0f, 333.0f, 100000.0f}) {
        SCOPED_TRACE(width);
        const auto lines = ui::wrap_lines(f, f.FontSize, ESSAY, width);
        std::string rebuilt;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string_view s =
                std::string_view(ESSAY).substr(lines[i].begin, lines[i].end - lines[i].begin);
            rebuilt += s;
            EXPECT_LE(ui::line_width(f, f.FontSize, trimmed_right(std::string(s))), width) << s;
            if (i > 0) {
                // Every line starts where the previous one stopped, at the start of a word.
                EXPECT_EQ(lines[i].begin, lines[i - 1].end);
                if (width > 60.0f) {
                    EXPECT_EQ(ESSAY[lines[i].begin - 1], ' ') << s;
                }
            }
        }
        EXPECT_EQ(rebuilt, ESSAY);
        EXPECT_EQ(lines.size() == 1, width == 100000.0f);
    }
}

TEST(TextWrapTest, NewlinesWideWordsAndMultiByteCharacters) {
    UiHarness ui;
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    const ImFont& f = *ui::font(13.0f);
    auto pieces = [&](std::string_view text, float width) {
        std::vector<std::string> out;
        for (const ui::TextLine& l : ui::wrap_lines(f, f.FontSize, text, width)) {
            out.emplace_back(text.substr(l.begin, l.end - l.begin));
        }
        return out;
    };
    EXPECT_EQ(pieces("a\n\nb\n", 200), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(pieces("", 200), (std::vector<std::string>{""}));
    // A word wider than the field is cut where it crosses, never inside a character.
    const std::string wide = "ééééééééééééééééééééééééééééééééééééééééé";
    const auto cut = pieces(wide, 50);
    ASSERT_GT(cut.size(), 2u);
    EXPECT_EQ(joined(cut), wide);
    for (const std::string& piece : cut) {
        EXPECT_EQ(piece.size() % 2, 0u) << piece;
        EXPECT_LE(ui::line_width(f, f.FontSize, piece), 50.0f);
    }
    // A width below one character still advances one character per line.
    EXPECT_EQ(pieces("abc", 1), (std::vector<std::string>{"a", "b", "c"}));
}

// ---- editing model ----

TEST(TextEditTest, CursorMovesOverDrawnLinesAndCharacters) {
    UiHarness ui;
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    const ImFont& f = *ui::font(13.0f);
    ui::TextEdit e(f, f.FontSize, 150);
    e.set_text(ESSAY);
    ASSERT_GT(e.lines().size(), 3u);
    const ui::TextLine second = e.lines()[1];
    using M = ui::TextEdit::Move;
    e.move(M::Start, false);
    e.move(M::Down, false);
    EXPECT_EQ(e.line_of(e.cursor()), 1u);
    e.move(M::LineStart, false);
    EXPECT_EQ(e.cursor(), second.begin); // Home goes to the drawn line, not the paragraph
    e.move(M::LineEnd, false);
    EXPECT_EQ(e.line_of(e.cursor()), 1u); // End stays on that line, before its trailing blank
    EXPECT_EQ(e.cursor(), second.end - 1);
    // Up and Down keep the column across a shorter line.
    e.move(M::Start, false);
    for (int i = 0; i < 8; ++i) {
        e.move(M::Right, false);
    }
    const float x = e.x_of(e.cursor());
    e.move(M::Down, false);
    e.move(M::Down, false);
    EXPECT_NEAR(e.x_of(e.cursor()), x, 8.0f);
    EXPECT_EQ(e.line_of(e.cursor()), 2u);

    e.set_text("Büku ✓");
    e.move(M::End, false);
    e.backspace(false);
    EXPECT_EQ(e.text(), "Büku ");
    e.move(M::Start, false);
    e.move(M::Right, false);
    e.move(M::Right, false);
    EXPECT_EQ(e.cursor(), 3u); // over the two bytes of ü
    e.erase_forward(false);
    EXPECT_EQ(e.text(), "Büu ");
}

TEST(TextEditTest, SelectionWordsUndoAndPastedLineBreaks) {
    UiHarness ui;
    ui::build_fonts(*ImGui::GetIO().Fonts, 1.0f);
    const ImFont& f = *ui::font(13.0f);
    ui::TextEdit e(f, f.FontSize, 400);
    e.set_text("satu dua tiga");
    using M = ui::TextEdit::Move;
    e.move(M::End, false);
    e.backspace(true);
    EXPECT_EQ(e.text(), "satu dua ");
    e.move(M::WordLeft, false);
    e.move(M::WordRight, true);
    EXPECT_EQ(e.selected_text(), "dua ");
    e.insert("empat\r\nlima\renam\x01");
    EXPECT_EQ(e.text(), "satu empat\nlima\nenam");
    e.undo();
    EXPECT_EQ(e.text(), "satu dua ");
    e.redo();
    EXPECT_EQ(e.text(), "satu empat\nlima\nenam");
    e.select_all();
    e.insert("x");
    e.insert("y");
    e.insert("z");
    e.undo(); // a run of typing is one step
    EXPECT_EQ(e.text(), "satu empat\nlima\nenam");
}

// ---- the widget ----

TEST_F(TextAreaTest, LongTextWrapsGrowsAndThenScrolls) {
    value = ESSAY + " " + ESSAY;
    frame();
    const ui::ProbeItem& short_field = field();
    ASSERT_GT(short_field.lines.size(), 1u);
    EXPECT_EQ(joined(short_field.lines), value); // no line break added, none lost
    for (const std::string& line : short_field.lines) {
        EXPECT_LE(ui::measure_text(trimmed_right(line), ui::DEFAULT_TEXT_SIZE).x,
                  inner_width(false))
            << line;
    }
    EXPECT_GT(short_field.rect.height(), 96.0f); // grown past its resting height
    EXPECT_LT(short_field.rect.height(), 288.0f);
    EXPECT_EQ(value, ESSAY + " " + ESSAY);

    // Many paragraphs: the field stops at its maximum and draws only what it shows.
    value.clear();
    for (int i = 0; i < 12; ++i) {
        value += "Paragraf " + std::to_string(i) + ". " + ESSAY + "\n";
    }
    frame();
    const ui::ProbeItem& tall = field();
    EXPECT_FLOAT_EQ(tall.rect.height(), 288.0f);
    ASSERT_FALSE(tall.lines.empty());
    EXPECT_LT(tall.lines.size(), 30u);
    std::string flat = value;
    std::erase(flat, '\n');
    EXPECT_EQ(flat.rfind(joined(tall.lines), 0), 0u) << "the top of the text is shown first";
    for (const std::string& line : tall.lines) {
        EXPECT_LE(ui::measure_text(trimmed_right(line), ui::DEFAULT_TEXT_SIZE).x, inner_width(true))
            << line;
    }
}

TEST_F(TextAreaTest, TypingAtTheEndAndInTheMiddleAndParagraphs) {
    value = "Jawaban";
    focus();
    ui.press(run(), ImGuiKey_End, {true, false});
    ui.type(run(), " saya");
    EXPECT_EQ(value, "Jawaban saya");
    for (int i = 0; i < 5; ++i) {
        ui.press(run(), ImGuiKey_LeftArrow);
    }
    ui.type(run(), ",");
    EXPECT_TRUE(edited);
    EXPECT_EQ(value, "Jawaban, saya");
    ui.press(run(), ImGuiKey_End, {true, false});
    ui.press(run(), ImGuiKey_Enter);
    ui.type(run(), "Paragraf kedua: ");
    ui.type(run(), ESSAY);
    ui.press(run(), ImGuiKey_Enter);
    ui.type(run(), "Kalimat ke-3 ✓ şğ");
    EXPECT_EQ(value, "Jawaban, saya\nParagraf kedua: " + ESSAY + "\nKalimat ke-3 ✓ şğ");
    frame();
    // The drawn lines are the text with line breaks only where Enter was pressed.
    EXPECT_EQ(joined(field().lines), "Jawaban, sayaParagraf kedua: " + ESSAY + "Kalimat ke-3 ✓ şğ");
    // Deleting across a wrapped line with a selection.
    ui.press(run(), ImGuiKey_Home, {true, false});
    ui.press(run(), ImGuiKey_DownArrow, {false, true});
    ui.press(run(), ImGuiKey_Backspace);
    EXPECT_EQ(value.rfind("Paragraf kedua: ", 0), 0u) << value;
}

TEST_F(TextAreaTest, PasteClipboardAndTheCaretForTheInputMethod) {
    static ImVec2 ime(-1, -1);
    ImGui::GetIO().ImeSetInputScreenPosFn = [](int x, int y) {
        ime = ImVec2(static_cast<float>(x), static_cast<float>(y));
    };
    focus();
    ImGui::SetClipboardText("baris satu\r\nbaris dua");
    ui.press(run(), ImGuiKey_V, {true, false});
    EXPECT_EQ(value, "baris satu\nbaris dua");
    const ui::ProbeItem f = field();
    const ImVec2 after_paste = ime;
    EXPECT_GT(after_paste.x, f.rect.x0);
    EXPECT_LT(after_paste.x, f.rect.x1);
    ui.type(run(), "kata");
    EXPECT_GT(ime.x, after_paste.x); // the composition window follows the caret
    ui.press(run(), ImGuiKey_A, {true, false});
    ui.press(run(), ImGuiKey_X, {true, false});
    EXPECT_EQ(value, "");
    EXPECT_STREQ(ImGui::GetClipboardText(), "baris satu\nbaris duakata");
    ImGui::GetIO().ImeSetInputScreenPosFn = nullptr;
}

TEST_F(TextAreaTest, ClickPlacesTheCaretAndAClickElsewhereLeavesTheField) {
    value = "abc def";
    frame();
    const ui::ProbeItem f = field();
    // A click at the far right of the first line puts the caret at the end of the text.
    ui.hover(run(), f.rect.x1 - 30, f.rect.y0 + 10);
    ui.mouse_down(true);
    frame();
    ui.mouse_down(false);
    frame();
    ui.type(run(), "!");
    EXPECT_EQ(value, "abc def!");
    ui.hover(run(), f.rect.x0 + 2, f.rect.y1 + 100);
    ui.mouse_down(true);
    frame();
    ui.mouse_down(false);
    frame();
    ui.type(run(), "?");
    EXPECT_EQ(value, "abc def!");
    EXPECT_NE(field().colour, ui::palette::INDIGO);
}

// Focused by its caller (a dialog opening), the field takes the keyboard with the caret after the
// text; asked once, it keeps it until a click elsewhere, like a clicked field.
TEST_F(TextAreaTest, FocusOnRequestPutsTheCaretAtTheEnd) {
    value = "Layar";
    bool focus = true;
    const auto run_focus = [&] {
        ui.frame([&] {
            edited = ui::wrapped_text_area("essay", &value, "Jawaban Anda...", size, focus);
        });
        focus = false;
    };
    run_focus();
    EXPECT_EQ(field().colour, ui::palette::INDIGO);
    ui.type(run_focus, " beku");
    EXPECT_EQ(value, "Layar beku");
    const ui::ProbeItem f = field();
    ui.hover(run_focus, f.rect.x0 + 2, f.rect.y1 + 100);
    ui.mouse_down(true);
    run_focus();
    ui.mouse_down(false);
    run_focus();
    ui.type(run_focus, "?");
    EXPECT_EQ(value, "Layar beku");
}

} // namespace
} // namespace tavrosel::testing
