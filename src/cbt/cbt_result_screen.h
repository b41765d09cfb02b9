#pragma once

// The score card after an accepted CBT submission.

#include "api/cbt_records.h"

namespace tavrosel::cbt {

struct CbtResultActions {
    bool home = false; // "Kembali ke Menu Utama"
};

CbtResultActions draw_cbt_result(const api::CbtSubmitResult& result);

} // namespace tavrosel::cbt
