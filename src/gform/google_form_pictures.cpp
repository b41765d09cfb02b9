/*
 * Finds the address and size of a picture belonging to a form item by joining two sources: the
 * definition holds the size, and the page's HTML holds the address. The item's id links them. Both
 * public functions go through picture_with and differ only in where the definition keeps the media
 * block.
 */
#include "gform/google_form_pictures.h"

#include <cstdint>
#include <string>

namespace tavrosel::gform {

namespace {

using json::Json;

const Json* at(const Json* a, size_t i) {
    return (a != nullptr && a->is_array() && a->size() > i) ? &(*a)[i] : nullptr;
}

std::optional<std::uint64_t> item_id(const Json& x) {
    const Json* id = at(&x, 0);
    if (id == nullptr || !id->is_number_integer()) {
        return std::nullopt;
    }
    // An unsigned id above the int64 range turns negative here and is refused with the negative
    // ones.
    const auto value = id->get<std::int64_t>();
    return value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value))
                      : std::nullopt;
}

int dimension(const Json* v) {
    if (v == nullptr || !v->is_number_integer()) {
        return 0;
    }
    const auto n = v->get<std::int64_t>();
    // The upper bound also keeps the cast to int in range; 0 stands for unknown.
    return (n > 0 && n <= 100'000) ? static_cast<int>(n) : 0;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

// The `src` of the first <img> within the page's list entry of the item: the entry starts at the
// item's id (as `data-item-id="ID"` or as the first number of its `data-params`) and ends where
// the next list entry begins.
std::optional<std::string> page_image_url(std::string_view page, std::uint64_t id) {
    const std::string ids = std::to_string(id);
    // The closing quote here, and the comma in the second form, stop id 12 from matching an entry
    // with id 123.
    size_t start = page.find("data-item-id=\"" + ids + "\"");
    if (start == std::string_view::npos) {
        start = page.find("data-params=\"%.@.[" + ids + ",");
    }
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    // Ending at the next list item keeps a question without a picture from taking the picture of
    // the one after it. The last entry runs to the end of the page.
    const size_t end = page.find("role=\"listitem\"", start);
    const std::string_view entry =
        page.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t img = entry.find("<img");
    if (img == std::string_view::npos) {
        return std::nullopt;
    }
    constexpr std::string_view SRC = "src=\"";
    const size_t src = entry.find(SRC, img);
    const size_t tag_end = entry.find('>', img);
    // A src found after the tag's ">" belongs to a later element.
    if (src == std::string_view::npos || (tag_end != std::string_view::npos && src > tag_end)) {
        return std::nullopt;
    }
    const size_t close = entry.find('"', src + SRC.size());
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string url = replace_all(
        std::string(entry.substr(src + SRC.size(), close - src - SRC.size())), "&amp;", "&");
    // Web addresses only (Google's are HTTPS; a test page on loopback may be plain HTTP).
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return std::nullopt;
    }
    return url;
}

std::optional<GoogleFormImage> picture_with(const Json& x, const Json* media,
                                            std::string_view page) {
    const auto id = item_id(x);
    // The media block decides whether there is a picture at all; the page is searched only when it
    // is an array.
    if (!id || media == nullptr || !media->is_array()) {
        return std::nullopt;
    }
    auto url = page_image_url(page, *id);
    if (!url) {
        return std::nullopt;
    }
    GoogleFormImage image;
    image.url = std::move(*url);
    // The size is media[2] as [width, height].
    const Json* size = at(media, 2);
    image.width = dimension(at(size, 0));
    image.height = dimension(at(size, 1));
    // Half a size is no use for layout, so [640, 0] is stored as 0 by 0, meaning none given.
    if (image.width == 0 || image.height == 0) {
        image.width = image.height = 0;
    }
    return image;
}

} // namespace

std::optional<GoogleFormImage> image_item_picture(const Json& x, std::string_view page) {
    // An image item keeps its media block at X[6].
    return picture_with(x, at(&x, 6), page);
}

std::optional<GoogleFormImage> question_picture(const Json& x, std::string_view page) {
    // A picture added to a question is the first element of X[9]; without one the lookup gives
    // null and the result is empty.
    return picture_with(x, at(at(&x, 9), 0), page);
}

} // namespace tavrosel::gform
