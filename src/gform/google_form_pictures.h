#pragma once

// The pictures of a Google Form. The form definition names a picture only by Google's media id and
// the size it is laid out at; its address is in the page's own markup of the item, as the `src`
// of the first <img> inside the item's list entry (found by the item id).

#include <optional>
#include <string_view>

#include "common/strict_json.h"
#include "gform/google_form_model.h"

namespace tavrosel::gform {

// An image item (type 11): the size at X[6][2], the address from the page. Nothing when the page
// holds no picture for the item.
[[nodiscard]] std::optional<GoogleFormImage> image_item_picture(const json::Json& x,
                                                                std::string_view page);
// The picture added to a question: the size at X[9][0][2], the address from the page.
[[nodiscard]] std::optional<GoogleFormImage> question_picture(const json::Json& x,
                                                              std::string_view page);

} // namespace tavrosel::gform
