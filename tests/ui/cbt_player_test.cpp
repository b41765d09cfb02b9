// The CBT player and its rules on the headless harness: the screen alone for the drawing rules,
// the application frame for the countdown's submission.

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "api/api_client.h"
#include "api/test_servers.h"
#include "app/cbt_flow.h"
#include "cbt/cbt_player_screen.h"
#include "retry/retry_queue.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"
#include "window_fit.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

// The id doubles as the number and the text, so question(3, "pg") is number 3 with "Soal nomor 3".
// Ids start at 1 here; a negative one would wrap in the unsigned cast. The session looks answers
// and doubts up by the id as a string, such as s.answer("1"). Both choices are set for each type,
// so a test for another type overrides the options it needs.
api::CbtQuestion question(std::int64_t id, const char* type) {
    api::CbtQuestion q;
    q.id = id;
    q.number = static_cast<std::uint64_t>(id);
    q.question_type = type;
    q.question_text = "Soal nomor " + std::to_string(id);
    q.options.choices = {json::Json{{"key", "A"}, {"text", "Pilihan A"}},
                         json::Json{{"key", "B"}, {"text", "Pilihan B"}}};
    return q;
}

// Builds a successful exam with a fixed student. The seconds become the time the server says is
// left, which the session turns into its countdown from `start`.
api::CbtExamPayload payload(std::vector<api::CbtQuestion> questions, std::uint64_t seconds) {
    api::CbtExamPayload p;
    p.success = true;
    p.bank.title = "Ujian Coba";
    p.token = "COBA-1";
    p.nama = "Adi";
    p.kelas = "X TKJ 1";
    p.nisn = "0091";
    p.questions = std::move(questions);
    p.remaining_seconds = seconds;
    return p;
}

// Members are destroyed in reverse order, so the UI goes first and the temporary directory last.
// Keep `data` above `env`, which points LOCALAPPDATA into it.
struct CbtPlayerTest : ::testing::Test {
    TempDir data;
    ScopedEnv env;
    UiHarness ui;
    // An arbitrary moment one hour after the clock's epoch. Tests pass start + n seconds to
    // tick(), so no real time has to pass.
    cbt::Instant start = cbt::Instant{} + std::chrono::hours(1);

    void SetUp() override { env.set("LOCALAPPDATA", data.str()); }

    // Draws one frame and then applies what the student did in it. The recorded frame therefore
    // shows the state from before those actions, which is why tests draw once more after a click
    // before they look at the screen.
    cbt::CbtPlayerActions draw(cbt::CbtSession& s, std::uint32_t violations = 0) {
        cbt::CbtPlayerActions a;
        // As the app does: the screen reports, the session changes after the frame.
        ui.frame([&] { a = cbt::draw_cbt_player(s, violations); });
        cbt::apply_player_actions(s, a);
        return a;
    }
    // A failed ASSERT in this helper leaves the helper alone, not the calling test, which goes on
    // with its next line. The frames drawn here pass 0 violations.
    void click(cbt::CbtSession& s, std::string_view label) {
        ASSERT_TRUE(ui.click([&] { (void)draw(s); }, label)) << label;
    }
};

TEST_F(CbtPlayerTest, SingleQuestionExamEndsWithSendAndAGreyedBackButton) {
    auto s = cbt::CbtSession::open(payload({question(1, "pg")}, 600), start, 1700000000);
    (void)draw(s);
    // With one question the first is also the last, so the send button takes the place of the next
    // button.
    EXPECT_NE(ui.find("\u2713 Selesai & Kirim", ui::WidgetKind::FilledButton), nullptr);
    EXPECT_EQ(ui.find("Soal Berikutnya \u27a1"), nullptr);
    const ui::ProbeItem* back = ui.find("\u2b05 Sebelumnya", ui::WidgetKind::Button);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->detail.find("disabled"), std::string::npos);
    // The greyed button is still found and clicked; what matters is that the click leaves the
    // index at 0.
    click(s, "\u2b05 Sebelumnya");
    EXPECT_EQ(s.current_index(), 0u);
    click(s, "\u2713 Selesai & Kirim");
    EXPECT_TRUE(s.confirm_open());
}

TEST_F(CbtPlayerTest, TimerTurnsRedAtFiveMinutes) {
    // 3600 s shows as 01:00:00; below one hour the hours are dropped, as in 05:01.
    auto s = cbt::CbtSession::open(payload({question(1, "pg")}, 3600), start, 1700000000);
    (void)draw(s);
    const ui::ProbeItem* timer = ui.find("\u23f1 01:00:00", ui::WidgetKind::Badge);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->colour, ui::palette::INDIGO);
    EXPECT_EQ(timer->detail, "mono");
    (void)s.tick(start + std::chrono::seconds(3299));
    (void)draw(s);
    // 3600 - 3299 = 301 s left, one second above the limit, so the badge keeps its normal colour.
    // At 3300 exactly 300 s are left and it is red: the limit itself belongs to the red range.
    ASSERT_NE(ui.find("\u23f1 05:01", ui::WidgetKind::Badge), nullptr);
    EXPECT_EQ(ui.find("\u23f1 05:01")->colour, ui::palette::INDIGO);
    (void)s.tick(start + std::chrono::seconds(3300));
    (void)draw(s);
    ASSERT_NE(ui.find("\u23f1 05:00", ui::WidgetKind::Badge), nullptr);
    EXPECT_EQ(ui.find("\u23f1 05:00")->colour, ui::palette::RED);
}

TEST_F(CbtPlayerTest, NavigationColoursAndTheViolationLine) {
    auto s = cbt::CbtSession::open(payload({question(1, "pg"), question(2, "pg")}, 600), start,
                                   1700000000);
    (void)draw(s, 0);
    EXPECT_TRUE(ui.probe().containing("Pelanggaran").empty());
    // For the buttons of the navigation grid the probe's `detail` holds the fill colour, `colour`
    // the text colour and `font_points` the border width.
    EXPECT_EQ(ui.find("1", ui::WidgetKind::Button)->detail, "#f1f5f9");
    click(s, "Pilihan B");
    (void)draw(s, 1);
    EXPECT_TRUE(ui.shows("\u26a0 Pelanggaran fokus/tombol: 1x"));
    // The pointer leads into the items recorded for a frame, so it is looked up again after the
    // next frames are drawn.
    const ui::ProbeItem* one = ui.find("1", ui::WidgetKind::Button);
    EXPECT_EQ(one->detail, "#16a34a");
    EXPECT_EQ(one->colour, ui::palette::WHITE);
    EXPECT_EQ(one->font_points, 2.2f); // the current question's border
    EXPECT_EQ(ui.find("2", ui::WidgetKind::Button)->font_points, 1.0f);
    click(s, "\u2690 Tandai Ragu-Ragu");
    (void)draw(s);
    // Question 1 is now both answered and doubtful. Doubt wins: the fill goes from green to amber
    // and the text from white to dark.
    one = ui.find("1", ui::WidgetKind::Button);
    EXPECT_EQ(one->detail, "#fbbf24");
    EXPECT_EQ(one->colour, ui::rgb(0x0f1e36));
    EXPECT_TRUE(ui.shows("\u2691 Ditandai Ragu-Ragu"));
}

TEST_F(CbtPlayerTest, ConfirmationDialog) {
    auto s = cbt::CbtSession::open(payload({question(1, "pg"), question(2, "pg")}, 600), start,
                                   1700000000);
    // Answering question 1 of 2 gives the dialog a count of 1 and a reason for its warning.
    click(s, "Pilihan A");
    click(s, "Kumpulkan Jawaban Ujian");
    (void)draw(s);
    EXPECT_TRUE(ui.shows("Anda telah menjawab 1 dari 2 soal."));
    EXPECT_TRUE(ui.shows("Masih ada soal yang belum dijawab!"));
    click(s, "Periksa Lagi");
    EXPECT_FALSE(s.confirm_open());

    // Question 2 is the last, so after this step the send button is there to be clicked.
    click(s, "Soal Berikutnya \u27a1");
    click(s, "Pilihan B");
    click(s, "\u2713 Selesai & Kirim");
    (void)draw(s);
    EXPECT_TRUE(ui.shows("Anda telah menjawab 2 dari 2 soal."));
    EXPECT_FALSE(ui.shows("Masih ada soal yang belum dijawab!"));
    // A click takes more than one frame and the confirmation is reported in one of them, so the
    // flag gathers the results of them all.
    bool confirmed = false;
    ASSERT_TRUE(
        ui.click([&] { confirmed = draw(s).confirmed || confirmed; }, "Ya, Kirim Sekarang"));
    EXPECT_TRUE(confirmed);

    // While a submission runs the dialog, reopened, only lets the student look again.
    ASSERT_TRUE(s.start_submission(0, 1).has_value());
    s.open_confirm();
    (void)draw(s);
    EXPECT_FALSE(ui.shows("Ya, Kirim Sekarang"));
    EXPECT_TRUE(ui.shows("Periksa Lagi"));
}

TEST_F(CbtPlayerTest, EveryTypeDrawsItsAnswerArea) {
    api::CbtQuestion mcma = question(1, "mcma");
    api::CbtQuestion kat = question(2, "kategori");
    // col_false is left unset here, so that its default label can be checked below.
    kat.options.col_true = "Fakta";
    kat.options.statements = {{"a", "Air mendidih pada 100 derajat."}};
    api::CbtQuestion match = question(3, "menjodohkan");
    // The choice's id is the number 9 in the JSON, while the stored answer holds the string "9".
    match.options.choices = {json::Json{{"id", 9}, {"text", "Ibu kota"}}};
    match.options.premises = {{"p", "Jakarta"}};
    api::CbtQuestion code = question(4, "uraian");
    code.stimulus_text = "print(1)";
    code.stimulus_is_code = true;
    auto s = cbt::CbtSession::open(payload({mcma, kat, match, code}, 600), start, 1700000000);

    (void)draw(s);
    EXPECT_TRUE(ui.shows("Pilih semua jawaban yang benar (boleh lebih dari satu):"));
    click(s, "Pilihan B");
    (void)draw(s);
    EXPECT_EQ(ui.find("Pilihan B", ui::WidgetKind::OptionRow)->detail, "selected");
    EXPECT_TRUE(ui.shows("\u2713")); // the chosen row's marker
    // A second click on the same row takes the choice back.
    click(s, "Pilihan B");
    EXPECT_FALSE(s.is_answered(s.payload().questions[0])); // an empty list stays stored
    ASSERT_NE(s.answer("1"), nullptr);
    EXPECT_EQ(*s.answer("1"), json::Json::array());

    s.select_question(1);
    (void)draw(s);
    EXPECT_TRUE(ui.shows("Salah")); // col_false defaults
    // The answer maps the statement's id to a letter: the false column for statement "a" gives
    // {"a": "F"}.
    click(s, "Salah");
    EXPECT_EQ(*s.answer("2"), (json::Json{{"a", "F"}}));

    s.select_question(2);
    // The placeholder is the label of the closed drop-down. Clicking it opens the list, and the
    // second click picks from it.
    click(s, "-- Pilih Pasangan --");
    click(s, "Ibu kota");
    EXPECT_EQ(*s.answer("3"), (json::Json{{"p", "9"}}));
    (void)draw(s);
    EXPECT_NE(ui.find("Ibu kota", ui::WidgetKind::Button), nullptr); // the drop-down shows it

    s.select_question(3);
    (void)draw(s);
    EXPECT_NE(ui.find("URAIAN", ui::WidgetKind::Badge), nullptr);
    EXPECT_EQ(ui.find("print(1)")->colour, ui::rgb(0x6ee7b7));
    // The click gives the text field the focus; the characters queued afterwards reach it in the
    // next frame.
    ASSERT_TRUE(ui.click([&] { (void)draw(s); }, "Tulis jawaban uraian Anda..."));
    ImGui::GetIO().AddInputCharactersUTF8("  ");
    (void)draw(s);
    EXPECT_EQ(*s.answer("4"), "  "); // kept as typed, but not answered
    EXPECT_FALSE(s.is_answered(s.payload().questions[3]));
}

TEST_F(CbtPlayerTest, FrameVerticesStayFlatInTheNumberOfQuestions) {
    // Counts the vertices of a settled frame for an exam of the given size. Each call opens its
    // own session but shares the harness, so the probe ends up holding the last call's frame.
    auto vertices = [&](std::int64_t count) {
        std::vector<api::CbtQuestion> questions;
        for (std::int64_t id = 1; id <= count; ++id) {
            questions.push_back(question(id, "pg"));
        }
        auto s = cbt::CbtSession::open(payload(std::move(questions), 3600), start, 1700000000);
        auto draw_frame = [&] { (void)cbt::draw_cbt_player(s, 0); };
        (void)ui.rendered_frame(draw_frame); // the first frame sizes the windows
        return ui.rendered_frame(draw_frame);
    };
    const int ten = vertices(10);
    const int hundred = vertices(100);
    // Without the renderer's vertex-offset flag, 10 000 buttons in one draw list abort here.
    const int many = vertices(10000);
    EXPECT_GT(hundred, ten); // the grid shows more buttons, up to a screenful
    // A grid of 10 000 may cost at most 5 % more than one of 100: if 100 questions take 20 000
    // vertices, the limit is 21 000.
    EXPECT_LE(many, hundred + hundred / 20);
    // The last frame was the exam with 10 000 questions. Its first button is drawn, and its last,
    // far below the visible part, is not even recorded.
    EXPECT_FALSE(ui.shows("10000"));
    EXPECT_TRUE(ui.shows("1"));
}

TEST_F(CbtPlayerTest, ATwoMebibyteQuestionDrawsTheVisibleLinesOfItsMiddle) {
    std::string text;
    int paragraphs = 0;
    // Each line is 48 bytes long, so the loop ends after 43 691 paragraphs, at 2 097 168 bytes.
    // Six digits are enough for that, which keeps all numbers equally wide for the substr() below.
    while (text.size() < (2u << 20)) {
        char line[64];
        std::snprintf(line, sizeof line, "Paragraf %06d: koperasi sekolah menjual buku.\n",
                      paragraphs++);
        text += line;
    }
    api::CbtQuestion q = question(1, "esai");
    q.question_text = text;
    auto s = cbt::CbtSession::open(payload({q}, 3600), start, 1700000000);
    auto draw_frame = [&] { (void)cbt::draw_cbt_player(s, 0); };
    // The scroll range is known from the second frame on.
    (void)ui.rendered_frame(draw_frame);
    (void)ui.rendered_frame(draw_frame);
    ImGuiWindow* area = nullptr;
    // The area is found by part of its name because ImGui builds a child window's name from its
    // parent's. Windows inside the area match too, so the first match is kept.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        // The area itself, not the windows inside it.
        if (area == nullptr &&
            std::string_view(w->Name).find("cbt_question_area") != std::string_view::npos) {
            area = w;
        }
    }
    ASSERT_NE(area, nullptr);
    // A range this large shows that the text's whole height counts for scrolling, though just a
    // part of it is drawn.
    ASSERT_GT(area->ScrollMax.y, 100000.0f);
    // The new position takes effect when the window is next begun, so one frame applies it and the
    // following one is measured.
    ImGui::SetScrollY(area, area->ScrollMax.y / 2);
    (void)ui.rendered_frame(draw_frame);
    const int vertices = ui.rendered_frame(draw_frame);
    EXPECT_LT(vertices, 40000);

    // The lines drawn are consecutive paragraphs from the middle of the text.
    std::vector<int> shown;
    for (const ui::ProbeItem* item : ui.probe().containing("Paragraf ")) {
        // "Paragraf " is 9 characters long and the number takes the next 6: "Paragraf 021845: ..."
        // gives 21845.
        shown.push_back(std::stoi(item->label.substr(9, 6)));
        // One item per line: a label with a line break would mean that a block of text was drawn
        // as a whole.
        EXPECT_EQ(item->label.find('\n'), std::string::npos);
    }
    // Stops here if next to nothing was drawn: the loop below would pass without checking anything
    // and front() needs an element.
    ASSERT_GT(shown.size(), 10u);
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], shown[i - 1] + 1);
    }
    // With 43 691 paragraphs the first line shown must be within 2184 of number 21845. The slack
    // is 5 % of the text, since half the scroll range is not exactly half the paragraphs.
    const int middle = paragraphs / 2;
    const int slack = paragraphs / 20;
    EXPECT_NEAR(shown.front(), middle, slack);
}

// Every kind of content of the question card, with texts long enough to reach its right edge.
std::vector<api::CbtQuestion> questions_of_every_kind() {
    // The same long text serves as stimulus, choice, statement and premise, so each of these has
    // to wrap inside the card.
    const std::string long_text =
        "Bacalah teks berikut dengan saksama, lalu tentukan pernyataan yang sesuai dengan isi teks "
        "tentang koperasi sekolah yang menjual buku tulis, seragam dan alat tulis kepada siswa.";
    api::CbtQuestion pg = question(1, "pg");
    pg.stimulus_text = long_text;
    pg.options.choices = {json::Json{{"key", "A"}, {"text", long_text}},
                          json::Json{{"key", "B"}, {"text", "Pilihan B"}}};
    api::CbtQuestion kat = question(2, "kategori");
    kat.options.statements = {{"a", long_text}, {"b", "Pendek."}};
    api::CbtQuestion match = question(3, "menjodohkan");
    match.options.choices = {json::Json{{"id", 9}, {"text", "Ibu kota provinsi yang panjang"}}};
    match.options.premises = {{"p", long_text}, {"q", "Bandung"}};
    api::CbtQuestion essay = question(4, "uraian");
    // The code stimulus has a line break and an indented line in place of the long text.
    essay.stimulus_text = "for i in range(3):\n    print(i)";
    essay.stimulus_is_code = true;
    api::CbtQuestion isian = question(5, "isian");
    isian.options.unit_hint = "angka saja";
    return {pg, kat, match, essay, isian};
}

// Draws each question at each window size and compares every item inside the card with the card's
// own rectangle. It does not use the fixture because the harness must be built anew with each
// case's display size.
TEST(CbtQuestionCardTest, ContentStaysInsideTheInnerMarginAtEveryWindowSize) {
    TempDir data;
    ScopedEnv env;
    env.set("LOCALAPPDATA", data.str());
    const cbt::Instant start = cbt::Instant{} + std::chrono::hours(1);
    struct Case {
        const char* name;
        ImVec2 display;
    };
    const Case cases[] = {{"1366x768", ImVec2(1366, 768)}, {"narrow 700x560", ImVec2(700, 560)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui(c.display);
        auto s = cbt::CbtSession::open(payload(questions_of_every_kind(), 600), start, 1700000000);
        // Doubts are keyed by question id, so this marks the matching question, at index 2.
        s.toggle_doubt("3"); // the wider "Ditandai" label
        for (std::size_t i = 0; i < s.total_questions(); ++i) {
            SCOPED_TRACE(s.payload().questions[i].question_type);
            s.select_question(i);
            // The first frame measures the scrolling area.
            ui.frame([&] { (void)cbt::draw_cbt_player(s, 0); });
            ui.frame([&] { (void)cbt::draw_cbt_player(s, 0); });
            const ui::ProbeItem* card = ui.find("question_card", ui::WidgetKind::Card);
            ASSERT_NE(card, nullptr);
            // The inner margin is 20 units scaled to pixels; half a pixel is allowed for rounding.
            const float margin = ui::px(20) - 0.5f;
            int inside = 0;
            for (const ui::ProbeItem& item : ui.probe().items) {
                // Keeps the items of the card's window and of the windows nested in it, whose
                // names begin with the card's window name. The card itself is left out, as it
                // cannot lie inside its own margin.
                if (&item == card || !item.window.starts_with(card->window)) {
                    continue;
                }
                SCOPED_TRACE(item.label);
                EXPECT_GE(item.rect.x0, card->rect.x0 + margin);
                EXPECT_LE(item.rect.x1, card->rect.x1 - margin);
                EXPECT_GE(item.rect.y0, card->rect.y0 + margin);
                EXPECT_LE(item.rect.y1, card->rect.y1 - margin);
                ++inside;
            }
            // Without this count a wrong window filter would skip each item and the margin checks
            // would pass unnoticed.
            EXPECT_GT(inside, 8);
            // The card itself fits the area: nothing scrolls sideways.
            EXPECT_LE(card->rect.x1, c.display.x);
        }
    }
}

TEST_F(CbtPlayerTest, ConfirmationNamesUnansweredAndDoubtfulQuestionsAndJumpsToThem) {
    auto s = cbt::CbtSession::open(
        payload({question(1, "pg"), question(2, "pg"), question(3, "pg"), question(4, "pg")}, 600),
        start, 1700000000);
    // Questions 1 and 3 are answered, 2 and 3 doubtful. Question 2 thus belongs in both lists, 4
    // just in the unanswered one and 3 just in the doubtful one.
    s.choose_single(s.payload().questions[0], "A");
    s.choose_single(s.payload().questions[2], "B");
    s.toggle_doubt("2");
    s.toggle_doubt("3");
    s.open_confirm();
    (void)draw(s);
    (void)draw(s);
    // Collects the button labels of one list in drawing order. The window name has to be checked
    // because the navigation grid has buttons with the same numbers.
    const auto numbers_in = [&](std::string_view list) {
        std::vector<std::string> shown;
        for (const ui::ProbeItem& item : ui.probe().items) {
            if (item.kind == ui::WidgetKind::Button &&
                item.window.find(list) != std::string::npos) {
                shown.push_back(item.label);
            }
        }
        return shown;
    };
    EXPECT_TRUE(ui.shows("Belum dijawab:"));
    EXPECT_TRUE(ui.shows("Ditandai ragu-ragu:"));
    EXPECT_EQ(numbers_in("review_unanswered"), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(numbers_in("review_doubtful"), (std::vector<std::string>{"2", "3"}));

    // The last "4" drawn is the dialog's, after the navigation grid's.
    click(s, "4");
    // The jump selects index 3, which is question 4, and closes the dialog in the same step.
    EXPECT_EQ(s.current_index(), 3u);
    EXPECT_FALSE(s.confirm_open());
    (void)draw(s);
    EXPECT_FALSE(ui.shows("Konfirmasi Kirim Ujian"));

    // Nothing to name: neither list is drawn.
    s.choose_single(s.payload().questions[1], "A");
    s.choose_single(s.payload().questions[3], "A");
    // A second toggle takes the mark off again, so both lists are empty.
    s.toggle_doubt("2");
    s.toggle_doubt("3");
    s.open_confirm();
    (void)draw(s);
    EXPECT_TRUE(ui.shows("Anda telah menjawab 4 dari 4 soal."));
    EXPECT_FALSE(ui.shows("Belum dijawab:"));
    EXPECT_FALSE(ui.shows("Ditandai ragu-ragu:"));
    // The dialog is as tall as what it holds: no scrollbar and no resize grip by the buttons.
    (void)draw(s);
    // An empty string means that no problem was found; otherwise the text says what does not fit.
    EXPECT_EQ(window_fit_problem(ui.probe(), "Konfirmasi Kirim Ujian",
                                 {"Ya, Kirim Sekarang", "Periksa Lagi"}),
              "");
    const ImGuiWindow* w = ImGui::FindWindowByName("Konfirmasi Kirim Ujian");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_AlwaysAutoResize);
}

TEST_F(CbtPlayerTest, LongListOfUnansweredQuestionsScrollsInsideTheDialog) {
    std::vector<api::CbtQuestion> many;
    // Sixty unanswered questions are more than the dialog may show at once: its height has to stay
    // below 400 while the list scrolls.
    for (std::int64_t id = 1; id <= 60; ++id) {
        many.push_back(question(id, "pg"));
    }
    auto s = cbt::CbtSession::open(payload(std::move(many), 600), start, 1700000000);
    s.open_confirm();
    (void)draw(s);
    (void)draw(s);
    const ui::ProbeItem* dialog = ui.find("Konfirmasi Kirim Ujian", ui::WidgetKind::Window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_LT(dialog->rect.height(), 400.0f);
    int listed = 0;
    for (const ui::ProbeItem& item : ui.probe().items) {
        if (item.window.find("review_unanswered") != std::string::npos) {
            ++listed;
            // The buttons must wrap within the dialog's width and not run out at its right edge.
            EXPECT_LE(item.rect.x1, dialog->rect.x1) << item.label;
        }
    }
    // The whole list is counted, so buttons scrolled out of sight have to be recorded as well.
    EXPECT_EQ(listed, 60);
    EXPECT_NE(ui.find("Ya, Kirim Sekarang", ui::WidgetKind::FilledButton), nullptr);
}

TEST_F(CbtPlayerTest, ClickOnADoubtfulNumberGoesThere) {
    auto s = cbt::CbtSession::open(payload({question(1, "pg"), question(2, "pg")}, 600), start,
                                   1700000000);
    s.choose_single(s.payload().questions[0], "A");
    s.toggle_doubt("1");
    click(s, "Kumpulkan Jawaban Ujian");
    // Moves to question 2 with the dialog open. Otherwise question 1 would already be current and
    // the jump could not be seen.
    s.select_question(1);
    (void)draw(s);
    click(s, "1"); // the doubtful list's, drawn last
    EXPECT_EQ(s.current_index(), 0u);
    EXPECT_FALSE(s.confirm_open());
}

TEST_F(CbtPlayerTest, TrueFalseChoiceIsFilledWhenSelected) {
    api::CbtQuestion kat = question(1, "kategori");
    // Neither column label is set, so the defaults "Benar" and "Salah" are drawn.
    kat.options.statements = {{"a", "Air mendidih pada 100 derajat."}};
    auto s = cbt::CbtSession::open(payload({kat}, 600), start, 1700000000);
    click(s, "Benar");
    (void)draw(s);
    const ui::ProbeItem* yes = ui.find("Benar", ui::WidgetKind::Button);
    const ui::ProbeItem* no = ui.find("Salah", ui::WidgetKind::Button);
    ASSERT_TRUE(yes != nullptr && no != nullptr);
    EXPECT_EQ(yes->detail, "selected");
    EXPECT_EQ(yes->colour, ui::palette::INDIGO);
    EXPECT_EQ(no->detail, "");
    EXPECT_EQ(no->colour, ui::palette::WHITE);
    // The filled and the outlined button must be equally tall, or the row would shift with each
    // choice.
    EXPECT_EQ(yes->rect.height(), no->rect.height());
}

// Runs the whole application against a server that is gone: the countdown reaches zero and
// submits, the failure is queued, and a second later it submits again.
TEST(CbtCountdownTest, ZeroSubmitsWithoutConfirmationAndAgainAfterAFailure) {
    TempDir data;
    ScopedEnv env;
    env.set("LOCALAPPDATA", data.str());
    env.set("ProgramData", data.file("machine"));
    // Declared before the fixture and the client that use it, so it is destroyed after them.
    auto runtime = std::move(Runtime::start()).value();
    std::string dead;
    {
        // Starts a server just to obtain a port and stops it at the end of the block. Connections
        // to that address are then refused, so the submission fails quickly.
        LocalServer<> gone;
        gone.start();
        dead = gone.origin();
    }
    AppFixture fx(runtime.get());
    UiHarness ui;
    app::ExamApp& app = *fx.app;
    app.api_client = std::make_shared<const api::ApiClient>(
        std::move(api::ApiClient::create(runtime->context(), dead)).value());
    // The loaded exam arrives as a message, as from a finished task, and is handled in the next
    // frame. Although it says 0 seconds are left, the session starts with 15.
    app.task_sender().send(app::CbtExamLoadFinished{payload({question(1, "pg")}, 0), {}});
    ui.frame(app);
    // Points into the app's screen variant and is used to the end, so the app has to stay on the
    // exam screen throughout.
    auto* exam = std::get_if<app::CbtExam>(&app.screen);
    ASSERT_TRUE(exam != nullptr && exam->session);
    EXPECT_EQ(exam->session->remaining_seconds(), 15u);

    // The countdown follows the fixture's clock, so these 15 seconds pass at once and leave 0.
    fx.clock.advance(std::chrono::seconds(15));
    ui.frame(app);
    EXPECT_TRUE(exam->session->submitting());
    EXPECT_EQ(app.busy_message, "Mengirim jawaban CBT ke server...");
    // The network needs real time, unlike the countdown, so the wait is limited by the steady
    // clock. Both waiting loops share this deadline.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (app.pending_submissions == 0 && std::chrono::steady_clock::now() < deadline) {
        ui.frame(app);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(app.pending_submissions, 1u);
    // The flag has to be cleared after the failure, since the next attempt depends on it.
    EXPECT_FALSE(exam->session->submitting());

    // The next whole second at zero sends again; the queue keeps one copy for this participant.
    fx.clock.advance(std::chrono::seconds(1));
    ui.frame(app);
    EXPECT_TRUE(exam->session->submitting());
    while (exam->session->submitting() && std::chrono::steady_clock::now() < deadline) {
        ui.frame(app);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(exam->session->submitting());
    // Two submissions have failed by now, yet the queue holds a single entry.
    EXPECT_EQ(retry::load_queue().size(), 1u);
}

} // namespace
} // namespace tavrosel::testing
