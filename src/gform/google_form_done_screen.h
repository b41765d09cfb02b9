#pragma once

// The card shown after Google recorded the response.

#include <string_view>

namespace tavrosel::gform {

struct GoogleFormDoneActions {
    bool go_home = false; // "Kembali ke Menu Utama"
};

// "{title} — Terkirim" with the success message under a green check. UI thread.
[[nodiscard]] GoogleFormDoneActions draw_google_form_done(std::string_view title,
                                                          std::string_view message);

} // namespace tavrosel::gform
