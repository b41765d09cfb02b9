/*
 * Gathers the strings of an opened exam or form, of its stored answers and of one frame's typing,
 * and passes each one to ui::want_glyphs. Fixed record fields are named one by one, so a new text
 * field that can be drawn has to be added here too. Parts that hold free-form JSON go through a
 * recursive walk instead. Nothing is returned or changed in the arguments.
 */
#include "app/exam_glyphs.h"

#include <variant>

#include "ui/fonts.h"

namespace tavrosel::app {
namespace {

// Choices and answers are free-form JSON: every string in them may be drawn.
void want_json_glyphs(const json::Json& value) {
    // Numbers, booleans and null fall through both branches. Iterating an object yields its values
    // without its keys, so {"a": ["x", 3]} hands over "x" alone.
    if (value.is_string()) {
        ui::want_glyphs(value.get_ref<const std::string&>());
    } else if (value.is_array() || value.is_object()) {
        for (const json::Json& element : value) {
            want_json_glyphs(element);
        }
    }
}

void want_statement_glyphs(const std::vector<api::CbtStatement>& statements) {
    for (const api::CbtStatement& statement : statements) {
        ui::want_glyphs(statement.text);
    }
}

} // namespace

void want_exam_glyphs(const cbt::CbtSession& session) {
    const api::CbtExamPayload& exam = session.payload();
    // The list holds pointers, so no string is copied; they point into the session's payload,
    // which outlives the loop.
    for (const std::string* text :
         {&exam.bank.title, &exam.bank.subject, &exam.bank.code, &exam.token, &exam.nama,
          &exam.kelas, &exam.nisn, &exam.message}) {
        ui::want_glyphs(*text);
    }
    for (const api::CbtQuestion& question : exam.questions) {
        ui::want_glyphs(question.stimulus_text);
        ui::want_glyphs(question.question_text);
        const api::CbtQuestionOptions& options = question.options;
        for (const json::Json& choice : options.choices) {
            want_json_glyphs(choice);
        }
        ui::want_glyphs(options.col_true);
        ui::want_glyphs(options.col_false);
        ui::want_glyphs(options.unit_hint);
        want_statement_glyphs(options.statements);
        want_statement_glyphs(options.premises);
    }
    // The key only identifies the question, so it is skipped and the answer alone is walked.
    for (const auto& [key, answer] : session.answers()) {
        want_json_glyphs(answer);
    }
}

void want_form_glyphs(const gform::GoogleFormPlayerState& player) {
    const gform::GoogleFormModel& model = player.model;
    ui::want_glyphs(model.title);
    ui::want_glyphs(model.description);
    for (const gform::GoogleFormSection& section : model.sections) {
        ui::want_glyphs(section.title);
        ui::want_glyphs(section.description);
    }
    for (const gform::GoogleFormItem& item : model.items) {
        for (const std::string* text : {&item.title, &item.description, &item.grid_heading,
                                        &item.low_label, &item.high_label}) {
            ui::want_glyphs(*text);
        }
        for (const std::string& option : item.options) {
            ui::want_glyphs(option);
        }
    }
    for (const std::string& warning : model.warnings) {
        ui::want_glyphs(warning);
    }
    for (const gform::GoogleFormPicture& picture : model.pictures) {
        ui::want_glyphs(picture.title);
        ui::want_glyphs(picture.description);
    }
    for (const auto& [entry, answer] : player.answers) {
        want_json_glyphs(answer);
    }
}

void want_typed_glyphs(const cbt::CbtPlayerActions& actions) {
    for (const cbt::CbtPlayerAction& action : actions.taken) {
        // get_if gives null for the other kinds of action, which are passed over.
        if (const auto* typed = std::get_if<cbt::TypeText>(&action)) {
            ui::want_glyphs(typed->text);
        }
    }
}

void want_typed_glyphs(const gform::GoogleFormPlayerActions& actions) {
    for (const gform::GoogleFormAnswerEdit& edit : actions.edits) {
        ui::want_glyphs(edit.value);
    }
}

} // namespace tavrosel::app
