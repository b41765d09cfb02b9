#pragma once

// Reading a Google Form page: refusals (sign-in, closed, CAPTCHA), the response address, the
// hidden fbzx value and the form definition embedded as FB_PUBLIC_LOAD_DATA_.

#include <string_view>

#include "common/result.h"
#include "gform/google_form_model.h"

namespace tavrosel::gform {

// Host of Google's account sign-in service; a form that sends the reader there needs a Google
// login, which this client cannot offer.
inline constexpr std::string_view GOOGLE_SIGN_IN_HOST = "accounts.google.com";

// Builds the model from the page text and the page's address after redirects. Pure. The error is
// one ready-to-show sentence (sign-in required, closed, CAPTCHA, no or broken form definition,
// nothing answerable).
[[nodiscard]] Result<GoogleFormModel> parse_google_form(std::string_view page,
                                                        std::string_view final_url);

// The response address for a form page at `final_url` when the page names none: the query cut
// off and /viewform turned into /formResponse (or /formResponse appended).
[[nodiscard]] std::string derive_action_url(std::string_view final_url);

} // namespace tavrosel::gform
