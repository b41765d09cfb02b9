#pragma once

// What a browser would post for a Google Form: the field list built from the answers, its form
// encoding, and the reading of the page Google answers with.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"
#include "gform/google_form_model.h"

namespace tavrosel::gform {

// entry_name -> a JSON string (text and single-choice kinds) or an array of strings (checkboxes).
// A missing entry or a value of another JSON type is unanswered.
using GoogleFormAnswers = std::map<std::string, json::Json>;

// (name, value) pairs in posting order; a name repeats once per ticked checkbox option. This is
// also what the retry queue stores and posts again.
using GoogleFormFields = std::vector<std::pair<std::string, std::string>>;

// "Other" as Google posts it: the choice {entry_name}=__other_option__ (the stored single choice,
// or one tick of a checkbox item) and the typed text as {entry_name}.other_option_response. The
// answer map keeps the text under that second name too, so a draft keeps it.
inline constexpr const char* OTHER_OPTION = "__other_option__";
[[nodiscard]] std::string other_response_name(const std::string& entry_name);

inline constexpr const char* GOOGLE_FORM_SUBMIT_SUCCESS =
    "Jawaban Google Form berhasil dikirim dan dicatat!";

// The answer pairs in item order followed by fvv, pageHistory, submissionTimestamp and (when
// present) fbzx. Answers are trimmed and empty ones left out; "Other" without its text counts as
// not chosen. Refuses when a required item cannot be answered here or required items are
// unanswered (in any section). Pure.
[[nodiscard]] Result<GoogleFormFields>
build_google_form_submission(const GoogleFormModel& model, const GoogleFormAnswers& answers);

// Whether the refusal above counts `item` against the student: a required item that cannot be
// answered here, or a required one left unanswered by the same reading. Pure.
[[nodiscard]] bool required_item_missing(const GoogleFormItem& item,
                                         const GoogleFormAnswers& answers);

// name=value pairs joined by "&", in list order, in the form encoding of common/url.h.
[[nodiscard]] std::string encode_form_body(const GoogleFormFields& fields);

// Decides from the HTTP status and the body of Google's answer page whether the response was
// recorded: the success message, or the error sentence for the user. Pure.
[[nodiscard]] Result<std::string> classify_google_form_response(long status, std::string_view body);

} // namespace tavrosel::gform
