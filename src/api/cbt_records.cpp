#include "api/cbt_records.h"

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace tavrosel::api {

namespace {

using json::Document;
using json::Json;
using json::ObjectReader;

// Shared by the login preview and the exam payload, so a key added here is read in both replies.
void read_bank_preview(ObjectReader& rd, CbtBankPreview& p) {
    rd.integer("id", p.id);
    rd.text("code", p.code);
    rd.text("title", p.title);
    rd.text("subject", p.subject);
    rd.integer("duration_minutes", p.duration_minutes);
    rd.integer("question_count", p.question_count);
    rd.boolean("show_score_to_student", p.show_score_to_student);
}

void read_statement(ObjectReader& rd, CbtStatement& s) {
    // Looked up by hand because the id may be of any JSON type, which a typed read would not
    // accept. A missing key leaves the id empty, the same result as an explicit null.
    if (const Json* id = rd.find("id")) {
        s.id = statement_id_text(*id);
    }
    rd.text("text", s.text);
}

void read_statements(ObjectReader& rd, const char* key, std::vector<CbtStatement>& out) {
    rd.object_list(key, out, read_statement);
}

void read_options(ObjectReader& rd, CbtQuestionOptions& o) {
    // The elements are copied unread because their shape depends on the question type: lettered
    // choices carry a key, matching options an id. An odd element therefore does not fail the
    // record here; the views skip it later.
    rd.array("choices", [&](size_t, const Json& el) { o.choices.push_back(el); });
    rd.text("col_true", o.col_true);
    rd.text("col_false", o.col_false);
    read_statements(rd, "statements", o.statements);
    read_statements(rd, "premises", o.premises);
    rd.text("unit_hint", o.unit_hint);
}

void read_question(ObjectReader& rd, CbtQuestion& q) {
    rd.integer("id", q.id);
    rd.integer("number", q.number);
    rd.text("question_type", q.question_type);
    rd.text("stimulus_text", q.stimulus_text);
    rd.boolean("stimulus_is_code", q.stimulus_is_code);
    rd.text("question_text", q.question_text);
    rd.text("image_url", q.image_url);
    rd.object("options", [&](ObjectReader& in) { read_options(in, q.options); });
    rd.number("points", q.points);
}

void read_questions(ObjectReader& rd, const char* key, std::vector<CbtQuestion>& out) {
    rd.object_list(key, out, read_question);
}

// A copy whose objects, at every depth, hold their members in ascending byte order.
Json sorted_copy(const Json& v) {
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& el : v) {
            out.push_back(sorted_copy(el));
        }
        return out;
    }
    if (!v.is_object()) {
        return v;
    }
    // Pointers to the values avoid copying whole subtrees just to sort them; they stay valid
    // because the source is not changed during the call.
    std::vector<std::pair<std::string, const Json*>> members;
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) {
        members.emplace_back(it.key(), &it.value());
    }
    // std::string compares as unsigned bytes, which is the order the server expects.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto& [key, value] : members) {
        // Inserting in sorted order gives ascending members even if the object type keeps
        // insertion order. For example, {"b":1,"a":{"d":2,"c":3}} becomes
        // {"a":{"c":3,"d":2},"b":1}. Array elements keep their positions, since their order
        // carries meaning.
        out[key] = sorted_copy(*value);
    }
    return out;
}

} // namespace

std::string statement_id_text(const Json& id) {
    // Strings are taken first because dumping one would wrap it in quotes. As a result the number
    // 7 and the text "7" end up as the same id.
    if (id.is_string()) {
        return id.get<std::string>();
    }
    if (id.is_null()) {
        return "";
    }
    return json::dump_compact(id);
}

Result<CbtIndexResponse> parse_cbt_index_response(std::string_view text) {
    return json::read_record<CbtIndexResponse>(text, [](ObjectReader& rd, CbtIndexResponse& r) {
        rd.boolean("success", r.success);
        rd.text("preset_code", r.preset_code);
        // The null test comes before the object read so that null leaves the preview unset. An
        // empty object still counts as a preview, with every field at its default.
        if (const Json* p = rd.find("bank_preview"); p != nullptr && !p->is_null()) {
            CbtBankPreview preview;
            rd.object("bank_preview", [&](ObjectReader& in) { read_bank_preview(in, preview); });
            r.bank_preview = std::move(preview);
        }
        rd.text_list("classes", r.classes);
    });
}

Result<CbtLoginResponse> parse_cbt_login_response(std::string_view text) {
    return json::read_record<CbtLoginResponse>(text, [](ObjectReader& rd, CbtLoginResponse& r) {
        // The flag is stored, not judged: a reply that says false still parses as a record, so the
        // caller has to check it and the message.
        rd.boolean("success", r.success);
        rd.text("token", r.token);
        rd.integer("bank_id", r.bank_id);
        rd.text("exam_url", r.exam_url);
        rd.text("message", r.message);
    });
}

Result<CbtExamPayload> parse_cbt_exam_payload(std::string_view text) {
    return json::read_record<CbtExamPayload>(text, [](ObjectReader& rd, CbtExamPayload& r) {
        rd.boolean("success", r.success);
        rd.object("bank", [&](ObjectReader& in) { read_bank_preview(in, r.bank); });
        rd.text("token", r.token);
        rd.text("nama", r.nama);
        rd.text("kelas", r.kelas);
        rd.text("nisn", r.nisn);
        read_questions(rd, "questions", r.questions);
        // Taken from the reply as sent and not compared with the length of the question list, so
        // the two may differ.
        rd.integer("total_questions", r.total_questions);
        rd.integer("remaining_seconds", r.remaining_seconds);
        rd.text("message", r.message);
    });
}

Result<std::vector<CbtQuestion>> parse_cbt_question_list(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) {
        return doc.error();
    }
    const Json& root = doc->root();
    if (!root.is_array()) {
        return Error{json::type_error(*doc, root, "a sequence")};
    }
    std::vector<CbtQuestion> questions;
    questions.reserve(root.size());
    for (const auto& el : root) {
        CbtQuestion q;
        ObjectReader rd(*doc, el);
        // Fields are read only when the element was accepted as an object; finish() is still
        // called afterwards, since it delivers the error in either case. The first bad question
        // ends the call, so no partial list is returned. An empty list gives an empty result.
        if (rd.ok()) {
            read_question(rd, q);
        }
        if (auto st = rd.finish(); !st) {
            return st.error();
        }
        questions.push_back(std::move(q));
    }
    return questions;
}

Result<CbtSubmitResult> parse_cbt_submit_result(std::string_view text) {
    return json::read_record<CbtSubmitResult>(text, [](ObjectReader& rd, CbtSubmitResult& r) {
        rd.boolean("success", r.success);
        rd.text("title", r.title);
        rd.text("token", r.token);
        rd.text("nama", r.nama);
        rd.text("kelas", r.kelas);
        rd.text("nisn", r.nisn);
        rd.integer("violations", r.violations);
        rd.boolean("show_score", r.show_score);
        // Kept as raw JSON of any shape. A missing key and an explicit null both leave null here.
        if (const Json* g = rd.find("graded")) {
            r.graded = *g;
        }
        rd.text("message", r.message);
    });
}

std::vector<CbtChoice> cbt_choices(const std::vector<Json>& choices) {
    std::vector<CbtChoice> out;
    for (const auto& el : choices) {
        if (!el.is_object()) {
            continue;
        }
        const auto key = el.find("key");
        const auto txt = el.find("text");
        if (key == el.end() || !key->is_string() || txt == el.end()) {
            continue;
        }
        CbtChoice choice{key->get<std::string>(),
                         txt->is_string() ? txt->get<std::string>() : std::string(), ""};
        // A picture with the choice (a diagram, a graph); any other value counts as none.
        if (const auto image = el.find("image_url"); image != el.end() && image->is_string()) {
            choice.image_url = image->get<std::string>();
        }
        out.push_back(std::move(choice));
    }
    return out;
}

std::vector<CbtPairOption> cbt_pair_options(const std::vector<Json>& choices) {
    std::vector<CbtPairOption> out;
    for (const auto& el : choices) {
        if (!el.is_object()) {
            continue;
        }
        const auto id = el.find("id");
        const auto txt = el.find("text");
        if (id == el.end() || txt == el.end()) {
            continue;
        }
        out.push_back(
            CbtPairOption{id->is_string() ? id->get<std::string>() : json::dump_compact(*id),
                          txt->is_string() ? txt->get<std::string>() : std::string()});
    }
    return out;
}

CbtAnswerForm cbt_answer_form(std::string_view question_type) {
    if (question_type == "pg") {
        return CbtAnswerForm::SingleChoice;
    }
    if (question_type == "mcma") {
        return CbtAnswerForm::MultiChoice;
    }
    if (question_type == "kategori") {
        return CbtAnswerForm::TrueFalse;
    }
    if (question_type == "menjodohkan") {
        return CbtAnswerForm::Matching;
    }
    if (question_type == "isian") {
        return CbtAnswerForm::ShortText;
    }
    // Matching is exact, so "PG" also lands here. A new type code needs a branch both here and in
    // the label function, or it is answered as long text.
    return CbtAnswerForm::LongText;
}

std::string cbt_type_label(std::string_view question_type) {
    if (question_type == "pg") {
        return "Pilihan Ganda";
    }
    if (question_type == "mcma") {
        return "PG Kompleks (MCMA)";
    }
    if (question_type == "kategori") {
        return "Benar / Salah";
    }
    if (question_type == "menjodohkan") {
        return "Menjodohkan";
    }
    if (question_type == "isian") {
        return "Isian Singkat";
    }
    // Listed although its answer form is the fallback, because otherwise the label would read
    // "ESAI".
    if (question_type == "esai") {
        return "Uraian / Esai";
    }
    return text::unicode_upper(question_type);
}

Result<std::string> cbt_answers_json(const CbtAnswerMap& answers) {
    Json obj = Json::object();
    for (const auto& [key, value] : answers) {
        // The map already orders the top-level keys, so only the values need sorting. Keys compare
        // as text: questions 9 and 10 come out as "10", then "9".
        obj[key] = sorted_copy(value);
    }
    try {
        // An indent of -1 writes everything on one line, and false leaves non-ASCII characters
        // unescaped. The strict handler throws on invalid UTF-8 instead of replacing or dropping
        // bytes, so damaged answers become an error and are not silently altered.
        return obj.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& ex) {
        std::string what = ex.what();
        // nlohmann prefixes "[json.exception.type_error.316] "; the rest is the description.
        if (const auto close = what.find("] ");
            !what.empty() && what.front() == '[' && close != std::string::npos) {
            // The bracket closes at index 30 in the prefix above, so 32 characters go, including
            // the space.
            what.erase(0, close + 2);
        }
        return Error{what};
    }
}

} // namespace tavrosel::api
