/*
 * Feeds JSON texts to the CBT record parsers and checks what they accept, which defaults they fill
 * in and how they describe an error. The shared rule is that missing keys take defaults and
 * unknown keys are skipped, while a duplicate key or a value of the wrong type fails the whole
 * text; `graded`, `bank_preview` and statement ids are more lenient. The later tests cover the
 * helpers that work on parsed data: choice and pair views, type labels with answer forms, and the
 * JSON text of the answers. The tests share no state.
 */
#include <gtest/gtest.h>

#include "api/cbt_records.h"

namespace tavrosel::api {
namespace {

using json::Json;

// No key is required, so a successful parse does not mean an accepted exam: `success` is false
// here and the caller has to look at it separately.
TEST(CbtRecordsTest, EmptyObjectGivesAnAllDefaultExam) {
    auto r = parse_cbt_exam_payload("{}");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_FALSE(r->success);
    EXPECT_TRUE(r->questions.empty());
    EXPECT_EQ(r->remaining_seconds, 0u);
    EXPECT_EQ(r->token, "");
    EXPECT_EQ(r->nama, "");
    EXPECT_EQ(r->message, "");
    EXPECT_EQ(r->bank.id, 0);
    EXPECT_EQ(r->bank.title, "");
}

TEST(CbtRecordsTest, ReadsAFullExamAndSkipsUnknownKeys) {
    // Mixes in what a strict reader might reject: an unknown key with nested values, negative ids,
    // an integer for `points`, and choices that are not objects.
    const char* text = R"({
      "success": true, "extra": {"deep": [1, 2, null]},
      "bank": {"id": -5, "code": "ABC", "title": "Ujian  Akhir ", "duration_minutes": 90,
               "question_count": 2, "show_score_to_student": true},
      "token": "ABC", "nama": "Siti", "kelas": "XII RPL", "nisn": "0012",
      "total_questions": 99, "remaining_seconds": 5400, "message": "",
      "questions": [
        {"id": 7, "number": 1, "question_type": "pg", "question_text": "Dua tambah dua?",
         "stimulus_text": "int x;", "stimulus_is_code": true, "image_url": "http://x/i.png",
         "points": 2.5,
         "options": {"choices": [{"key": "A", "text": "4"}, 3, null], "unit_hint": "cm"}},
        {"id": -1, "number": 2, "question_type": "kategori", "points": 1,
         "options": {"col_true": "Fakta", "statements": [{"id": 12, "text": "Bumi bulat"},
                                                          {"id": "s2", "text": "x"}]}}
      ]})";
    auto r = parse_cbt_exam_payload(text);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->bank.id, -5);
    EXPECT_EQ(r->bank.title, "Ujian  Akhir "); // texts are kept exactly as sent
    EXPECT_EQ(r->bank.duration_minutes, 90u);
    EXPECT_TRUE(r->bank.show_score_to_student);
    // Taken as sent although the list holds two questions; the parser does not reconcile the two.
    EXPECT_EQ(r->total_questions, 99u);
    EXPECT_EQ(r->remaining_seconds, 5400u);
    ASSERT_EQ(r->questions.size(), 2u);
    const auto& q = r->questions[0];
    EXPECT_EQ(q.id, 7);
    EXPECT_TRUE(q.stimulus_is_code);
    EXPECT_EQ(q.image_url, "http://x/i.png");
    EXPECT_DOUBLE_EQ(q.points, 2.5);
    // Choices stay raw JSON, so the 3 and the null count as well. Unusable entries are dropped
    // later, by `cbt_choices`.
    EXPECT_EQ(q.options.choices.size(), 3u);
    EXPECT_EQ(q.options.unit_hint, "cm");
    const auto& k = r->questions[1];
    EXPECT_EQ(k.id, -1);
    EXPECT_DOUBLE_EQ(k.points, 1.0);
    EXPECT_EQ(k.options.col_true, "Fakta");
    // The second question sends only `col_true`; the other column stays empty and gets no label
    // from the parser.
    EXPECT_EQ(k.options.col_false, "");
    ASSERT_EQ(k.options.statements.size(), 2u);
    // A numeric id is turned into text, so ids of both kinds can be compared as strings.
    EXPECT_EQ(k.options.statements[0].id, "12");
    EXPECT_EQ(k.options.statements[1].id, "s2");
}

// One bad value anywhere discards the entire exam; there is no partial result with the readable
// questions.
TEST(CbtRecordsTest, MalformedExamPayloadsFailTheWholeParse) {
    struct Case {
        const char* name;
        const char* text;
        const char* error_part; // a piece of the reader's description
    };
    // The range rows sit just past the limits: 4294967296 is 2^32, one above the largest 32-bit
    // unsigned value, and 9223372036854775808 is 2^63, one above the largest signed 64-bit one.
    // 1e3 is a whole number but is written as floating point, so an integer field refuses it. Null
    // does not count as missing: it fails for texts, flags and objects alike.
    const Case cases[] = {
        {"null image_url", R"({"questions":[{"id":1,"image_url":null}]})", "null"},
        {"duplicate success", R"({"success":true,"success":false})", "duplicate key"},
        {"nested duplicate", R"({"bank":{"id":1,"id":2}})", "duplicate key"},
        {"negative unsigned", R"({"remaining_seconds":-1})", "non-negative"},
        {"fraction for integer", R"({"remaining_seconds":1.5})", "floating point"},
        {"exponent for integer", R"({"total_questions":1e3})", "floating point"},
        {"u32 out of range", R"({"bank":{"duration_minutes":4294967296}})", "up to"},
        {"i64 out of range", R"({"questions":[{"id":9223372036854775808}]})", "up to"},
        {"text as number", R"({"token":5})", "expected a string"},
        {"null flag", R"({"success":null})", "null"},
        {"questions not a list", R"({"questions":{}})", "sequence"},
        {"question not an object", R"({"questions":[1]})", "map"},
        {"options null", R"({"questions":[{"options":null}]})", "null"},
        {"statement not an object", R"({"questions":[{"options":{"statements":["a"]}}]})", "map"},
        {"statement text null", R"({"questions":[{"options":{"premises":[{"text":null}]}}]})",
         "null"},
        {"points as text", R"({"questions":[{"points":"1"}]})", "number"},
        {"root not an object", R"([])", "map"},
        {"trailing garbage", R"({} x)", ""},
        {"not JSON", "<html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_cbt_exam_payload(c.text);
        ASSERT_FALSE(r.ok());
        // An empty `error_part` is found in any string, so the last two rows check only that
        // parsing fails.
        EXPECT_NE(r.message().find(c.error_part), std::string::npos) << r.message();
    }
}

// Lines and columns count from 1. In the third line four spaces, the brace, the 11 characters of
// the quoted key, the colon and a space fill columns 1 to 18, so null begins at 19.
TEST(CbtRecordsTest, ErrorsNameLineAndColumn) {
    auto r = parse_cbt_exam_payload("{\n  \"questions\": [\n    {\"image_url\": null}]}");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("line 3, column 19"), std::string::npos) << r.message();
}

// The preview is one of the fields where null is allowed and means the same as a missing key.
TEST(CbtRecordsTest, IndexPreviewNullOrMissingMeansNone) {
    struct Case {
        const char* name;
        const char* text;
        bool has_preview;
    };
    const Case cases[] = {
        {"null", R"({"success":true,"bank_preview":null})", false},
        {"missing", R"({"success":true,"classes":["X","Y"]})", false},
        {"present", R"({"bank_preview":{"code":"T1","title":"PAS","question_count":40}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_cbt_index_response(c.text);
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(r->bank_preview.has_value(), c.has_preview);
    }
    auto r = parse_cbt_index_response(R"({"bank_preview":{"code":"T1","question_count":40},
                                          "classes":["X","Y"]})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->bank_preview->code, "T1");
    EXPECT_EQ(r->bank_preview->question_count, 40u);
    EXPECT_EQ(r->classes, (std::vector<std::string>{"X", "Y"}));

    // The leniency covers only null for the preview itself: another type fails, and so does a null
    // inside `classes`.
    EXPECT_FALSE(parse_cbt_index_response(R"({"bank_preview":"x"})").ok());
    EXPECT_FALSE(parse_cbt_index_response(R"({"classes":["X",null]})").ok());
}

TEST(CbtRecordsTest, LoginAndSubmitReplies) {
    auto login =
        parse_cbt_login_response(R"({"success":false,"message":"Token salah","bank_id":-3})");
    ASSERT_TRUE(login.ok()) << login.message();
    EXPECT_FALSE(login->success);
    EXPECT_EQ(login->message, "Token salah");
    EXPECT_EQ(login->bank_id, -3);
    // Both values agree, yet the repeated key alone is an error. The client's login then treats
    // such a reply as unreadable.
    EXPECT_FALSE(parse_cbt_login_response(R"({"success":true,"success":true})").ok());

    // A missing `graded` is held as JSON null, the same as an explicit null further down, so
    // callers need a single check before reading a score.
    auto absent = parse_cbt_submit_result(R"({"success":true})");
    ASSERT_TRUE(absent.ok());
    EXPECT_TRUE(absent->graded.is_null());

    auto sub = parse_cbt_submit_result(
        R"({"success":true,"title":"PAS","violations":3,"show_score":true,
            "graded":{"final_score":87.5,"needs_manual_grading":true}})");
    ASSERT_TRUE(sub.ok()) << sub.message();
    EXPECT_EQ(sub->violations, 3u);
    EXPECT_TRUE(sub->show_score);
    ASSERT_TRUE(sub->graded.is_object());
    // Comparing the printed form shows that the score stays a JSON number and comes out again as
    // 87.5, without extra digits.
    EXPECT_EQ(json::dump_compact(sub->graded["final_score"]), "87.5");

    auto null_graded = parse_cbt_submit_result(R"({"graded":null})");
    ASSERT_TRUE(null_graded.ok()); // null is allowed here
    EXPECT_TRUE(null_graded->graded.is_null());
    EXPECT_FALSE(parse_cbt_submit_result(R"({"violations":-1})").ok());
}

// The root must be a list, an id in quotes is not converted to a number, and text after the
// closing bracket is an error. The last rule matters for a list cut out of a page: a cut that runs
// too far fails instead of passing unnoticed.
TEST(CbtRecordsTest, QuestionListFromThePageFallback) {
    auto r = parse_cbt_question_list(R"([{"id":1,"question_type":"isian"},{"id":2}])");
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].question_type, "isian");
    EXPECT_FALSE(parse_cbt_question_list(R"({"id":1})").ok());
    EXPECT_FALSE(parse_cbt_question_list(R"([{"id":"1"}])").ok());
    EXPECT_FALSE(parse_cbt_question_list(R"([{"id":1}] ])").ok());
}

// Statement ids accept any JSON value. Texts are kept unchanged, including a trailing space, null
// becomes empty, and anything else is stored as compact JSON, so [1, "x"] loses its space. The
// number 12 and the text "12" end up as the same id.
TEST(CbtRecordsTest, StatementIdsAreKeptAsText) {
    struct Case {
        const char* id_json;
        const char* expected;
    };
    const Case cases[] = {
        {R"(12)", "12"},
        {R"(-4)", "-4"},
        {R"(1.5)", "1.5"},
        {R"("A ")", "A "},
        {R"("12")", "12"},
        {R"(null)", ""},
        {R"(true)", "true"},
        {R"(false)", "false"},
        {R"([1, "x"])", R"([1,"x"])"},
        {R"({"a": 1})", R"({"a":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id_json);
        // The id is spliced in as raw JSON, so the quotes in a row decide whether the parser sees
        // a text or a number.
        const std::string text = std::string(R"({"questions":[{"options":{"statements":[{"id":)") +
                                 c.id_json + R"(,"text":"t"}]}}]})";
        auto r = parse_cbt_exam_payload(text);
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(r->questions[0].options.statements[0].id, c.expected);
    }
    // `premises` follows the same rule as `statements`, and an entry without an id gives the same
    // empty text as a null one.
    auto missing = parse_cbt_exam_payload(R"({"questions":[{"options":{"premises":[{}]}}]})");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->questions[0].options.premises[0].id, "");
}

// One mixed list is read through both views, which shows that each picks out its own entries and
// passes over the rest without an error.
TEST(CbtRecordsTest, ChoiceAndPairViews) {
    const std::vector<Json> choices = {
        Json::parse(R"({"key":"A","text":"Jakarta"})"),
        Json::parse(R"({"key":1,"text":"angka"})"), // non-text key: skipped for choices
        Json::parse(R"({"key":"B"})"),              // no text: skipped
        Json::parse(R"({"key":"C","text":5})"),     // non-text text becomes ""
        Json::parse(R"("D")"),                      // not an object
        Json::parse(R"({"id":1,"text":"satu"})"),   // a pair option with a number id
        Json::parse(R"({"id":"x","text":null})"),
        Json::parse(R"({"id":[1,2],"text":"daftar"})"),
        Json::parse(R"({"text":"tanpa id"})"),
    };
    // A choice needs a `key` that is text and a `text` that is present. Of the nine entries only A
    // and C qualify; C has the number 5 as its text, so it is kept with an empty one.
    const auto cs = cbt_choices(choices);
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].key, "A");
    EXPECT_EQ(cs[0].text, "Jakarta");
    EXPECT_EQ(cs[1].key, "C");
    EXPECT_EQ(cs[1].text, "");

    // Pair options are selected by `id`, which may be of any of the kinds shown: 1 becomes "1" and
    // [1,2] becomes "[1,2]". Entries with only a `key`, or without an id, are left out, and a null
    // text becomes empty.
    const auto ps = cbt_pair_options(choices);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].id, "1");
    EXPECT_EQ(ps[0].text, "satu");
    EXPECT_EQ(ps[1].id, "x");
    EXPECT_EQ(ps[1].text, "");
    EXPECT_EQ(ps[2].id, "[1,2]");
}

// Label and answer form come from the same code and must agree on which codes are known.
TEST(CbtRecordsTest, TypeLabelsAndAnswerForms) {
    struct Case {
        const char* code;
        const char* label;
        CbtAnswerForm form;
    };
    // An unknown code falls back to its upper-case form as label and to a long text answer, so the
    // question can still be answered. "uraian" is such a code, although its label resembles the
    // one for "esai". The upper-casing handles Unicode and can lengthen the text: "straße" becomes
    // "STRASSE".
    const Case cases[] = {
        {"pg", "Pilihan Ganda", CbtAnswerForm::SingleChoice},
        {"mcma", "PG Kompleks (MCMA)", CbtAnswerForm::MultiChoice},
        {"kategori", "Benar / Salah", CbtAnswerForm::TrueFalse},
        {"menjodohkan", "Menjodohkan", CbtAnswerForm::Matching},
        {"isian", "Isian Singkat", CbtAnswerForm::ShortText},
        {"esai", "Uraian / Esai", CbtAnswerForm::LongText},
        {"uraian", "URAIAN", CbtAnswerForm::LongText},
        {"PG", "PG", CbtAnswerForm::LongText}, // codes are compared exactly
        {"straße", "STRASSE", CbtAnswerForm::LongText},
        {"", "", CbtAnswerForm::LongText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cbt_type_label(c.code), c.label);
        EXPECT_EQ(cbt_answer_form(c.code), c.form);
    }
}

// Key order is by bytes at both levels, whatever the order of insertion, so equal answers give
// equal text.
TEST(CbtRecordsTest, AnswersJsonIsCompactAndByteOrdered) {
    CbtAnswerMap answers;
    answers["9"] = "B";
    answers["10"] = Json::array({"C", "A"}); // list order is the order of choosing, kept
    Json kategori = Json::object();
    // Inserted before "s10" but written after it, because '1' sorts below '2' at the second
    // character.
    kategori["s2"] = "F";
    kategori["s10"] = "T";
    // The minus sign sorts below the digits, so this key comes first in the output, followed by
    // "10", "7" and "9".
    answers["-1"] = kategori;
    answers["7"] = "Jawaban  dengan é\n";
    auto r = cbt_answers_json(answers);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r,
              "{\"-1\":{\"s10\":\"T\",\"s2\":\"F\"},\"10\":[\"C\",\"A\"],\"7\":\"Jawaban  dengan "
              "\xC3\xA9\\n\",\"9\":\"B\"}");

    // Without answers the text is still a valid JSON object, not an empty string.
    EXPECT_EQ(cbt_answers_json({}).value(), "{}");
    CbtAnswerMap bad;
    // The byte 0xFF cannot occur in UTF-8, so no JSON text can be made from it; the failure comes
    // back in the result and not as an exception.
    bad["1"] = std::string("\xFF");
    EXPECT_FALSE(cbt_answers_json(bad).ok());
}

} // namespace
} // namespace tavrosel::api
