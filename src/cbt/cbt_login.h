#pragma once

// The data and rules of the CBT participant login screen: the form state, the check of the
// required fields and the autocomplete over the students directory. The screen draws it
// (cbt_login_screen.h); the application starts the login with what `login_request` returns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/cbt_records.h"
#include "api/server_info.h"

namespace tavrosel::cbt {

inline constexpr const char* REQUIRED_FIELDS_MESSAGE =
    "Nama Lengkap, NISN/No. Peserta, dan Kode Token wajib diisi.";
inline constexpr const char* LOGIN_BUSY_TEXT = "Memverifikasi sesi CBT...";
inline constexpr const char* EXAM_LOAD_BUSY_TEXT = "Memuat butir soal CBT...";
inline constexpr size_t MAX_SUGGESTIONS = 6;

// The fields of the login form, as typed. Nothing of it is saved.
struct CbtLoginState {
    std::string token;
    std::string student_class; // chosen or typed class; empty: none
    std::string search;        // the autocomplete text
    std::string name;
    std::string nisn;
    std::string error; // shown under the start button when not empty
    std::optional<api::CbtBankPreview> preview;
    // The preview was asked for and has not come yet: its card's place is kept, so that the form
    // does not move down under the pointer when it arrives.
    bool preview_pending = false;
    // A suggestion was taken: the list stays closed until the search text or the class changes
    // again, instead of opening wide on the rest of the chosen class.
    bool suggestions_closed = false;
};

// The state `open_cbt_login` starts from: the token trimmed and ASCII-upper-cased, all else empty.
[[nodiscard]] CbtLoginState initial_login_state(std::string_view token);

// What the login sends: name, class and NISN trimmed, the token trimmed and ASCII-upper-cased.
struct CbtLoginRequest {
    std::string name;
    std::string student_class;
    std::string nisn;
    std::string token;
};

// Nothing when the name, the NISN or the token is blank (the class may be).
[[nodiscard]] std::optional<CbtLoginRequest> login_request(const CbtLoginState& state);

// The loaded exam with the participant of the login that just succeeded filled in where the
// exam names none: the server's player page carries no name, class or NISN, and without them the
// draft, the queued copy and the submission would not say whose answers they are (two students'
// drafts would share one file). Values the server sent are kept.
[[nodiscard]] api::CbtExamPayload with_login_participant(api::CbtExamPayload payload,
                                                         const CbtLoginRequest& login);

// The number a suggestion shows and fills in: the NISN, or the NIS when the NISN is blank.
[[nodiscard]] const std::string& student_number(const api::StudentRecord& student);
// "{full_name} — {class_name} ({number})".
[[nodiscard]] std::string suggestion_label(const api::StudentRecord& student);

// At most six students in directory order: of `student_class` when it is not empty (compared
// exactly), and whose lower-cased name, NISN or NIS contains the trimmed, lower-cased search
// text (full Unicode lower-casing; an empty search keeps everyone of the class).
[[nodiscard]] std::vector<const api::StudentRecord*>
suggestions(const std::vector<api::StudentRecord>& students, std::string_view student_class,
            std::string_view search);

// A suggestion chosen: name, class and number filled in, the search text emptied, the list closed.
void take_suggestion(CbtLoginState& state, const api::StudentRecord& student);

} // namespace tavrosel::cbt
