#include "gform/google_form_submission.h"

#include <algorithm>

#include "common/text.h"
#include "common/url.h"
#include "gform/google_form_parser.h"

namespace tavrosel::gform {

namespace {

std::string trimmed_text_answer(const GoogleFormAnswers& answers, const std::string& name) {
    auto it = answers.find(name);
    // A missing entry and a value of another type both give the empty string, which the caller
    // treats as unanswered.
    if (it == answers.end() || !it->second.is_string()) {
        return {};
    }
    return text::trim(it->second.get_ref<const std::string&>());
}

std::vector<std::string> ticked_options(const GoogleFormAnswers& answers, const std::string& name) {
    std::vector<std::string> out;
    auto it = answers.find(name);
    if (it == answers.end() || !it->second.is_array()) {
        return out;
    }
    for (const auto& v : it->second) {
        // Odd elements are skipped without failing the whole answer: ["A", " ", 3, " B "] gives
        // "A" and "B".
        if (!v.is_string()) {
            continue;
        }
        std::string s = text::trim(v.get_ref<const std::string&>());
        if (!s.empty()) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

// Lists the section indexes from zero: 3 sections give "0,1,2", while 0 or 1 give "0".
std::string page_history(size_t sections) {
    std::string out = "0";
    for (size_t i = 1; i < sections; ++i) {
        out += "," + std::to_string(i);
    }
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

std::string other_response_name(const std::string& entry_name) {
    return entry_name + ".other_option_response";
}

Result<GoogleFormFields> build_google_form_submission(const GoogleFormModel& model,
                                                      const GoogleFormAnswers& answers) {
    GoogleFormFields fields;
    std::string missing;
    auto note_missing = [&](const GoogleFormItem& item) {
        if (!missing.empty()) {
            missing += ", ";
        }
        missing += item.title;
    };
    for (const GoogleFormItem& item : model.items) {
        if (const auto* unsupported = std::get_if<Unsupported>(&item.kind)) {
            if (item.required) {
                return Error{"Pertanyaan wajib '" + item.title + "' (" + unsupported->label +
                             ") tidak didukung oleh mode Zero-WebView."};
            }
            continue;
        }
        if (required_item_missing(item, answers)) {
            note_missing(item);
        }
        // "Other" counts only on an item that offers it and with its text typed: Google refuses
        // the choice without the text.
        const std::string other_text =
            item.has_other ? trimmed_text_answer(answers, other_response_name(item.entry_name))
                           : std::string();
        if (is_kind<Checkboxes>(item.kind)) {
            auto ticked = ticked_options(answers, item.entry_name);
            std::erase_if(ticked, [&](const std::string& option) {
                return option == OTHER_OPTION && other_text.empty();
            });
            const bool other_ticked =
                std::find(ticked.begin(), ticked.end(), OTHER_OPTION) != ticked.end();
            for (auto& option : ticked) {
                fields.emplace_back(item.entry_name, std::move(option));
            }
            if (other_ticked) {
                fields.emplace_back(other_response_name(item.entry_name), other_text);
            }
            continue;
        }
        std::string answer = trimmed_text_answer(answers, item.entry_name);
        const bool other = answer == OTHER_OPTION;
        if (other && other_text.empty()) {
            answer.clear();
        }
        if (!answer.empty()) {
            fields.emplace_back(item.entry_name, std::move(answer));
            if (other) {
                fields.emplace_back(other_response_name(item.entry_name), other_text);
            }
        }
    }
    if (!missing.empty()) {
        return Error{"Pertanyaan wajib belum diisi: " + missing};
    }
    fields.emplace_back("fvv", "1");
    fields.emplace_back("pageHistory", page_history(model.sections.size()));
    fields.emplace_back("submissionTimestamp", "-1");
    if (model.fbzx && !model.fbzx->empty()) {
        fields.emplace_back("fbzx", *model.fbzx);
    }
    return fields;
}

bool required_item_missing(const GoogleFormItem& item, const GoogleFormAnswers& answers) {
    if (!item.required) {
        return false;
    }
    if (is_kind<Unsupported>(item.kind)) {
        return true;
    }
    const bool other_typed =
        item.has_other &&
        !trimmed_text_answer(answers, other_response_name(item.entry_name)).empty();
    if (is_kind<Checkboxes>(item.kind)) {
        const auto ticked = ticked_options(answers, item.entry_name);
        return std::none_of(ticked.begin(), ticked.end(), [&](const std::string& option) {
            return option != OTHER_OPTION || other_typed;
        });
    }
    const std::string answer = trimmed_text_answer(answers, item.entry_name);
    return answer.empty() || (answer == OTHER_OPTION && !other_typed);
}

std::string encode_form_body(const GoogleFormFields& fields) {
    return url::form_encode_pairs(fields);
}

Result<std::string> classify_google_form_response(long status, std::string_view body) {
    // The search is case-sensitive, so each mark looked for below must be written in lower case.
    const std::string lower = text::ascii_lower(body);
    const std::string rejected = "Google Form menolak kiriman (HTTP " + std::to_string(status) +
                                 "). Periksa kembali isian wajib atau pembatasan formulir.";
    // This and the next two checks come before the status test, so a refusal page delivered with
    // status 200 gets its specific message.
    if (contains(lower, std::string(GOOGLE_SIGN_IN_HOST) + "/servicelogin")) {
        return Error{"Pengiriman ditolak karena Google Form mewajibkan login Google."};
    }
    if (contains(lower, "g-recaptcha") || contains(lower, "recaptcha/api")) {
        return Error{"Pengiriman terhalang CAPTCHA Google."};
    }
    // Google sends the form itself back when it refuses an answer.
    if (contains(lower, "freebirdformviewerviewitemsitemerrormessage") ||
        contains(lower, "fb_public_load_data_")) {
        return Error{"Google Form menolak kiriman karena validasi isian gagal (periksa format "
                     "email/angka/pertanyaan wajib)."};
    }
    if (status < 200 || status > 299) {
        return Error{rejected};
    }
    static constexpr std::string_view CONFIRMATIONS[] = {
        "tanggapan anda telah dicatat",
        "your response has been recorded",
        "freebirdformviewerviewresponseconfirmationmessage",
        "kirim tanggapan lain",
        "submit another response",
        "formresponse",
    };
    // Reached only with a 2xx status and no sign of refusal. A broad mark such as "formresponse"
    // relies on that order, as a page holding both kinds of mark must count as refused.
    for (std::string_view mark : CONFIRMATIONS) {
        if (contains(lower, mark)) {
            return std::string(GOOGLE_FORM_SUBMIT_SUCCESS);
        }
    }
    // A 2xx page without a known confirmation is not taken as recorded; the message then names a
    // status such as HTTP 200.
    return Error{rejected};
}

} // namespace tavrosel::gform
