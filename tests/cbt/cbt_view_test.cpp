/*
 * Pins the exact strings of the CBT views: the countdown with its urgency flag, the exam title and
 * participant line, and the lines and score of the result card. The title test fills one payload
 * in two stages, so the same calls are seen with blank and with filled parts. The card test
 * overlays a small JSON grading object on a shared base result and compares lines and score
 * separately. A change of wording, separator or order therefore fails here.
 */
#include <gtest/gtest.h>

#include "cbt/cbt_view.h"

namespace tavrosel::cbt {
namespace {

TEST(CbtViewTest, TimerText) {
    struct Case {
        std::uint64_t seconds;
        const char* text;
        bool urgent;
    };
    // 300 and 301 bracket the urgency limit: five minutes left is still urgent, one second more is
    // not. 3599 and 3600 bracket the switch from two fields to three, and 360000 s (100 h) shows
    // that hours neither wrap at a day nor get cut to two digits.
    const Case cases[] = {{0, "00:00", true},          {300, "05:00", true},
                          {301, "05:01", false},       {3599, "59:59", false},
                          {3600, "01:00:00", false},   {5400, "01:30:00", false},
                          {360000, "100:00:00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timer_text(c.seconds), c.text);
        EXPECT_EQ(timer_urgent(c.seconds), c.urgent);
    }
}

TEST(CbtViewTest, TitleFallsBackToTheTokenAndBlankPartsLeaveTheIdentityLine) {
    api::CbtExamPayload p;
    p.token = "UTS-IPA-10";
    p.nama = "Adi Nugroho";
    p.nisn = "0091200101";
    EXPECT_EQ(exam_title(p), "UTS-IPA-10");
    EXPECT_EQ(participant_line(p), "Adi Nugroho \u2022 0091200101");
    p.bank.title = "UTS IPA";
    p.kelas = "X TKJ 1";
    EXPECT_EQ(exam_title(p), "UTS IPA");
    EXPECT_EQ(participant_line(p), "Adi Nugroho \u2022 X TKJ 1 \u2022 0091200101");
    EXPECT_EQ(participant_line(api::CbtExamPayload{}), "");
}

TEST(CbtViewTest, ResultCardLines) {
    api::CbtSubmitResult base;
    base.title = "UTS Matematika";
    base.token = "UTS-MTK-10";
    base.nama = "Adi";
    base.kelas = "X TKJ 1";
    base.nisn = "0091";
    struct Case {
        const char* name;
        bool show_score;
        const char* graded;
        std::vector<std::string> extra_lines;
        std::optional<std::string> score;
    };
    // In the first case show_score is false, and that drops the counts as well as the score. A
    // count line needs both numbers, and the manual note needs the JSON boolean true, not the text
    // "true".
    const Case cases[] = {
        {"score hidden",
         false,
         R"({"final_score":90,"answered_count":1,"total_questions":2})",
         {},
         std::nullopt},
        {"score without final", true, R"({"score":85})", {}, "Nilai: 85"},
        {"final wins, as JSON text",
         true,
         R"({"score":85,"final_score":"85"})",
         {},
         "Nilai: \"85\""},
        {"fraction", true, R"({"final_score":87.5})", {}, "Nilai: 87.5"},
        {"counts and manual note",
         true,
         R"({"answered_count":5,"total_questions":6,"needs_manual_grading":true})",
         {"Terjawab: 5 / 6 soal", "Catatan: Nilai soal esai menunggu koreksi Guru."},
         std::nullopt},
        {"one count only, note as text",
         true,
         R"({"answered_count":5,"needs_manual_grading":"true"})",
         {},
         std::nullopt},
        {"graded not an object", true, R"(85)", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one case's grading from leaking into the next.
        api::CbtSubmitResult r = base;
        r.show_score = c.show_score;
        r.graded = json::Json::parse(c.graded);
        const ResultCard card = result_card(r);
        std::vector<std::string> expected{"UTS Matematika (Token: UTS-MTK-10)",
                                          "Peserta: Adi \u2022 X TKJ 1 \u2022 0091"};
        expected.insert(expected.end(), c.extra_lines.begin(), c.extra_lines.end());
        EXPECT_EQ(card.lines, expected);
        EXPECT_EQ(card.score, c.score);
    }
}

} // namespace
} // namespace tavrosel::cbt
