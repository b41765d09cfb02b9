#pragma once

// The pictures of the exam on screen, by address, and the widget that draws one. The shelf is
// filled by the application's picture loader; the screens only name an address and the text to
// show when the picture cannot be had.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/picture.h"

namespace tavrosel::ui {

enum class PictureState {
    Loading,  // queued, downloading or decoding
    Ready,    // `texture` holds it
    Failed,   // unreachable, not a picture, broken: the link text stands in its place
    TooLarge, // over MAX_PICTURE_PIXELS: a short text stands in its place
};

struct PictureEntry {
    PictureState state = PictureState::Loading;
    std::optional<PictureSize> size; // from the file's header, once it has arrived
    ImTextureID texture = nullptr;
};

struct PictureShelf {
    std::map<std::string, PictureEntry, std::less<>> entries;
    [[nodiscard]] const PictureEntry* find(std::string_view url) const {
        const auto it = entries.find(url);
        return it == entries.end() ? nullptr : &it->second;
    }
};

// The shelf that picture() reads; nullptr (the default) draws every picture as its link text.
// The frame sets it around the screens. UI thread.
void set_picture_shelf(const PictureShelf* shelf);

// Draws the picture of `url` at the cursor: scaled to the available width, never beyond its size ×
// the zoom, its size being `hint` when given (the layout size a page names) unless the file is
// smaller, else the file's; while it loads, a placeholder of its final height when that size is
// known; when it cannot be had, `link_text` in 11.5 points, grey; over the size limit, the short
// text of too_large_text. A picture is followed by no extra space.
void picture(std::string_view url, std::string_view link_text,
             std::optional<PictureSize> hint = std::nullopt);

// The size at which a picture of `size` is drawn in `avail_width` pixels at `zoom`: the width of
// the column at most, its own size × zoom at most, the aspect kept.
[[nodiscard]] ImVec2 picture_draw_size(PictureSize size, float avail_width, float zoom);

} // namespace tavrosel::ui
