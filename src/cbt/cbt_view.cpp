/*
 * Turns the session and the server's result into the texts and index lists that the exam player,
 * the confirmation dialog and the result card show. The functions keep no state between calls and
 * change nothing they are given, so they can run in any order. Only the review lists need a live
 * session; the rest work from plain records or a number.
 */
#include "cbt/cbt_view.h"

#include <cstdio>

#include "common/strict_json.h"
#include "common/text.h"

namespace tavrosel::cbt {

std::string timer_text(std::uint64_t remaining_seconds) {
    const std::uint64_t h = remaining_seconds / 3600;
    const std::uint64_t m = (remaining_seconds % 3600) / 60;
    const std::uint64_t s = remaining_seconds % 60;
    char buf[48];
    // The hour field appears from 3600 on: 3599 gives "59:59", 3600 gives "01:00:00". Two digits
    // are a minimum width, so 100 hours or more print in full.
    if (remaining_seconds > 3599) {
        std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
    } else {
        std::snprintf(buf, sizeof buf, "%02llu:%02llu", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(s));
    }
    return buf;
}

std::string exam_title(const api::CbtExamPayload& payload) {
    return text::is_blank(payload.bank.title) ? payload.token : payload.bank.title;
}

std::string participant_line(const api::CbtExamPayload& payload) {
    std::string line;
    for (const std::string* part : {&payload.nama, &payload.kelas, &payload.nisn}) {
        if (text::is_blank(*part)) {
            continue;
        }
        // Testing the built line rather than the position keeps a blank first part from leaving a
        // leading separator.
        if (!line.empty()) {
            line += " \u2022 ";
        }
        line += *part;
    }
    return line;
}

ReviewLists review_lists(const CbtSession& session) {
    ReviewLists lists;
    const auto& questions = session.payload().questions;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!session.is_answered(questions[i])) {
            lists.unanswered.push_back(i);
        }
        // Tested apart from the answer, so one question can stand in both lists.
        if (session.is_doubtful(question_key(questions[i].id))) {
            lists.doubtful.push_back(i);
        }
    }
    return lists;
}

ResultCard result_card(const api::CbtSubmitResult& r) {
    ResultCard card;
    card.lines.push_back(r.title + " (Token: " + r.token + ")");
    card.lines.push_back("Peserta: " + r.nama + " \u2022 " + r.kelas + " \u2022 " + r.nisn);
    // Withheld or non-object grading ends the card here, with two lines and no score; the key
    // lookups below rely on an object.
    if (!r.show_score || !r.graded.is_object()) {
        return card;
    }
    const json::Json& g = r.graded;
    // Values are shown as their compact JSON text: 85, 87.5, "85" with its quotation marks.
    if (g.contains("answered_count") && g.contains("total_questions")) {
        card.lines.push_back("Terjawab: " + json::dump_compact(g["answered_count"]) + " / " +
                             json::dump_compact(g["total_questions"]) + " soal");
    }
    // The type test comes first, so a 1 or "true" adds no note.
    if (g.contains("needs_manual_grading") && g["needs_manual_grading"].is_boolean() &&
        g["needs_manual_grading"].get<bool>()) {
        card.lines.push_back("Catatan: Nilai soal esai menunggu koreksi Guru.");
    }
    // The key's presence decides, so score is used only when final_score is absent.
    if (g.contains("final_score")) {
        card.score = "Nilai: " + json::dump_compact(g["final_score"]);
    } else if (g.contains("score")) {
        card.score = "Nilai: " + json::dump_compact(g["score"]);
    }
    return card;
}

} // namespace tavrosel::cbt
