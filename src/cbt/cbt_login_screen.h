#pragma once

// The CBT participant login screen: preview card, error line, token, class (drop-down from the
// students directory, or free text without one), autocomplete over the directory, name, NISN and
// the start button. Typing edits the state directly; the start is returned to the caller, which
// checks the fields and starts the login.

#include <string>
#include <vector>

#include "api/server_info.h"
#include "cbt/cbt_login.h"

namespace tavrosel::cbt {

struct CbtLoginActions {
    bool start = false; // "MULAI MENGERJAKAN UJIAN" pressed
};

// `classes` and `students` are the students directory as last received (possibly empty).
CbtLoginActions draw_cbt_login(CbtLoginState& state, const std::vector<std::string>& classes,
                               const std::vector<api::StudentRecord>& students);

} // namespace tavrosel::cbt
