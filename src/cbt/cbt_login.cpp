/*
 * Holds the login form's rules without drawing anything: it prepares the state, filters the
 * directory for suggestions, copies a chosen student into the form and turns the form into a
 * request. The functions share no state beyond their arguments. Once a login has succeeded, the
 * same request can fill the participant fields that the exam left blank.
 */
#include "cbt/cbt_login.h"

#include "common/text.h"

namespace tavrosel::cbt {

CbtLoginState initial_login_state(std::string_view token) {
    CbtLoginState state;
    state.token = text::ascii_upper(text::trim(token));
    return state;
}

std::optional<CbtLoginRequest> login_request(const CbtLoginState& state) {
    CbtLoginRequest request;
    request.name = text::trim(state.name);
    request.student_class = text::trim(state.student_class);
    request.nisn = text::trim(state.nisn);
    // Normalised again because the token field can be edited after initial_login_state cleaned it.
    request.token = text::ascii_upper(text::trim(state.token));
    if (request.name.empty() || request.nisn.empty() || request.token.empty()) {
        return std::nullopt;
    }
    return request;
}

api::CbtExamPayload with_login_participant(api::CbtExamPayload payload,
                                           const CbtLoginRequest& login) {
    const auto fill = [](std::string& field, const std::string& from_login) {
        // A field of spaces counts as blank and is replaced. The class can still end up empty,
        // since login_request accepts a form without one.
        if (text::is_blank(field)) {
            field = from_login;
        }
    };
    fill(payload.nama, login.name);
    fill(payload.kelas, login.student_class);
    fill(payload.nisn, login.nisn);
    return payload;
}

const std::string& student_number(const api::StudentRecord& student) {
    // Returns a reference into `student`, valid only as long as that record.
    return text::is_blank(student.nisn) ? student.nis : student.nisn;
}

std::string suggestion_label(const api::StudentRecord& student) {
    return student.full_name + " \u2014 " + student.class_name + " (" + student_number(student) +
           ")";
}

std::vector<const api::StudentRecord*> suggestions(const std::vector<api::StudentRecord>& students,
                                                   std::string_view student_class,
                                                   std::string_view search) {
    const std::string q = text::unicode_lower(text::trim(search));
    std::vector<const api::StudentRecord*> kept;
    for (const api::StudentRecord& s : students) {
        // Stops at the limit, so later matches in the directory are not looked at.
        if (kept.size() >= MAX_SUGGESTIONS) {
            break;
        }
        if (!student_class.empty() && s.class_name != student_class) {
            continue;
        }
        const bool matches =
            q.empty() || text::unicode_lower(s.full_name).find(q) != std::string::npos ||
            s.nisn.find(q) != std::string::npos || s.nis.find(q) != std::string::npos;
        if (matches) {
            // The pointers refer to elements of `students` and dangle once that vector is changed
            // or destroyed.
            kept.push_back(&s);
        }
    }
    return kept;
}

void take_suggestion(CbtLoginState& state, const api::StudentRecord& student) {
    state.name = student.full_name;
    state.student_class = student.class_name;
    state.nisn = student_number(student);
    state.search.clear();
    // With the class now set and the search empty, the list would otherwise reopen on that class's
    // first students.
    state.suggestions_closed = true;
}

} // namespace tavrosel::cbt
