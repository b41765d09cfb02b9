/*
 * Draws an exam picture by looking up its address in the shelf set for the frame. The entry's
 * state decides between the texture, a framed placeholder and a line of text. Image and
 * placeholder get their size from the same function, so the text below need not move when a
 * picture of known size arrives.
 */
#include "ui/picture_shelf.h"

#include <algorithm>

#include "ui/fonts.h"
#include "ui/probe.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::ui {

namespace {

// Not owned: the shelf must stay alive until it is replaced or reset to nullptr.
const PictureShelf* g_shelf = nullptr;

constexpr float LINK_POINTS = 11.5f;
// A placeholder of a picture whose size is not known yet: one line of text in a frame.
constexpr float UNKNOWN_PLACEHOLDER_HEIGHT = 44.0f;
const char* const LOADING_TEXT = "Memuat gambar...";

// Reads ImGui's last item, so it has to follow the Image or Dummy directly.
void record_picture(std::string_view url, const char* detail) {
    Probe* p = probe();
    if (p == nullptr) {
        return;
    }
    ProbeItem item;
    item.kind = WidgetKind::Picture;
    item.label = std::string(url);
    item.detail = detail;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    item.rect = ProbeRect{min.x, min.y, max.x, max.y};
    item.hovered = ImGui::IsItemHovered();
    p->items.push_back(std::move(item));
}

// The cursor position is saved first because Dummy advances it. Dummy reserves the space, and the
// frame and text are then painted over it through the draw list.
void placeholder(std::string_view url, ImVec2 size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    record_picture(url, "placeholder");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    dl->AddRectFilled(at, end, palette::LIGHT_FILL, px(8));
    dl->AddRect(at, end, palette::BORDER_GREY, px(8), 0, px(1));
    paint_text_centered(dl, ImVec2(at.x + size.x / 2, at.y + size.y / 2), LOADING_TEXT, LINK_POINTS,
                        palette::BLUE_GREY);
}

} // namespace

void set_picture_shelf(const PictureShelf* shelf) { g_shelf = shelf; }

// For 800 × 600 at zoom 1.25 the width is at most 1000 pixels: a column of 500 gives 500 × 375,
// one of 1200 gives 1000 × 750. A column without room still yields a width of 1, while an unknown
// size yields 0 × 0.
ImVec2 picture_draw_size(PictureSize size, float avail_width, float zoom) {
    if (size.width <= 0 || size.height <= 0) {
        return ImVec2(0, 0);
    }
    const float width =
        std::max(1.0f, std::min(avail_width, static_cast<float>(size.width) * zoom));
    return ImVec2(width, width * static_cast<float>(size.height) / static_cast<float>(size.width));
}

void picture(std::string_view url, std::string_view link_text, std::optional<PictureSize> hint) {
    const PictureEntry* entry = g_shelf != nullptr ? g_shelf->find(url) : nullptr;
    const float avail = ImGui::GetContentRegionAvail().x;
    // No shelf, an address not on it and a failed load all end as the link text.
    if (entry == nullptr || entry->state == PictureState::Failed) {
        text_wrapped(link_text, LINK_POINTS, palette::BLUE_GREY);
        return;
    }
    // A size the page lays the picture out at (a Google Form's) is the author's choice and wins
    // over the file's own, unless the file is smaller: a picture is never blown up.
    std::optional<PictureSize> size = hint ? hint : entry->size;
    // Only widths are compared: a hint of 600 × 400 gives way to a file of 300 × 200.
    if (hint && entry->size && entry->size->width < hint->width) {
        size = entry->size;
    }
    switch (entry->state) {
    case PictureState::Ready:
        // A Ready entry still lacking its size or texture falls through to the placeholder.
        if (size && entry->texture != nullptr) {
            ImGui::Image(entry->texture, picture_draw_size(*size, avail, zoom()));
            record_picture(url, "picture");
            return;
        }
        break;
    case PictureState::TooLarge:
        text_wrapped(too_large_text(size.value_or(PictureSize{})), LINK_POINTS, palette::BLUE_GREY);
        return;
    case PictureState::Loading:
    case PictureState::Failed:
        break;
    }
    if (size) {
        placeholder(url, picture_draw_size(*size, avail, zoom()));
    } else {
        // At zoom 1 this is 360 × 44 pixels, or narrower in a narrower column.
        placeholder(url, ImVec2(std::min(avail, px(360)), px(UNKNOWN_PLACEHOLDER_HEIGHT)));
    }
}

} // namespace tavrosel::ui
