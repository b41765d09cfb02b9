#pragma once

// The client's one light look, installed into the toolkit once, and the palette the shared widgets
// and screens use.

#include <cstdint>

#include <imgui.h>

namespace tavrosel::ui {

// #rrggbb with an alpha 0..255 (not premultiplied), as ImGui's packed colour.
[[nodiscard]] constexpr ImU32 rgb(std::uint32_t hex, std::uint32_t alpha = 255) {
    const std::uint32_t r = (hex >> 16) & 0xFF;
    const std::uint32_t g = (hex >> 8) & 0xFF;
    const std::uint32_t b = hex & 0xFF;
    return (alpha << 24) | (b << 16) | (g << 8) | r;
}
[[nodiscard]] ImVec4 to_vec4(ImU32 colour);

namespace palette {
inline constexpr ImU32 NAVY = rgb(0x0f1e36);
inline constexpr ImU32 NAVY_HOVER = rgb(0x1a3154);
inline constexpr ImU32 SLATE = rgb(0x1e293b);
inline constexpr ImU32 INDIGO = rgb(0x4f46e5);
inline constexpr ImU32 INDIGO_TINT = rgb(0xeef2ff);
inline constexpr ImU32 LIGHT_FILL = rgb(0xf1f5f9);
inline constexpr ImU32 BORDER_GREY = rgb(0xe2e8f0);
inline constexpr ImU32 BLUE_GREY = rgb(0x78909c);
inline constexpr ImU32 MUTED_TEXT = rgb(0x607d8b);
inline constexpr ImU32 INDIGO_BORDER = rgb(0xc7d2fe);
inline constexpr ImU32 LIGHT_BLUE_GREY = rgb(0xb0bec5);
inline constexpr ImU32 GREEN = rgb(0x16a34a);
inline constexpr ImU32 RED = rgb(0xdc2626);
inline constexpr ImU32 RED_TINT = rgb(0xfee2e2);
inline constexpr ImU32 RED_BORDER = rgb(0xfecaca);
inline constexpr ImU32 BLUE = rgb(0x2563eb);
inline constexpr ImU32 WHITE = rgb(0xffffff);
inline constexpr ImU32 PANEL = rgb(0xf3f5f9);
inline constexpr ImU32 IDLE_BORDER = rgb(0xcfd8dc);
inline constexpr ImU32 FAINT = rgb(0xf8fafc);
inline constexpr ImU32 BLUE_TINT = rgb(0xeff6ff);
inline constexpr ImU32 BLUE_BORDER = rgb(0xbfdbfe);
inline constexpr ImU32 GREEN_TINT = rgb(0xdcfce7);
// The amber of notices (no active link, answers waiting to be sent).
inline constexpr ImU32 AMBER_TINT = rgb(0xfef3c7);
inline constexpr ImU32 AMBER_BORDER = rgb(0xf59e0b);
inline constexpr ImU32 AMBER_TEXT = rgb(0x92400e);
inline constexpr ImU32 AMBER_DARK = rgb(0xb45309);
// The amber of a doubtful question and of the question badge's number.
inline constexpr ImU32 AMBER = rgb(0xfbbf24);
inline constexpr ImU32 AMBER_LIGHT = rgb(0xfcd34d);
// Dark panels (the QR dialog's box, code in a question) and the texts on them.
inline constexpr ImU32 INK = rgb(0x0f172a);
inline constexpr ImU32 INK_TEXT = rgb(0xcbd5e1);
inline constexpr ImU32 CODE_TEXT = rgb(0x6ee7b7);
inline constexpr ImU32 FOOTER_TEXT = rgb(0x94a3b8);
// The home screen's two round header buttons: the debugger (rose) and the update check (sky).
inline constexpr ImU32 ROSE_TINT = rgb(0xffebee);
inline constexpr ImU32 ROSE_BORDER = rgb(0xef9a9a);
inline constexpr ImU32 ROSE = rgb(0xd32f2f);
inline constexpr ImU32 SKY_TINT = rgb(0xe3f2fd);
inline constexpr ImU32 SKY_BORDER = rgb(0x90caf9);
inline constexpr ImU32 SKY = rgb(0x1976d2);
// The top bar's signals on navy: a low battery, a battery otherwise and the exit lock, and the
// text of the red exit button.
inline constexpr ImU32 SIGNAL_RED = rgb(0xff5252);
inline constexpr ImU32 SIGNAL_AMBER = rgb(0xffd740);
inline constexpr ImU32 RED_PALE = rgb(0xffcdd2);
} // namespace palette

// `colour` with its alpha replaced by `alpha` (0..255).
[[nodiscard]] constexpr ImU32 with_alpha(ImU32 colour, std::uint32_t alpha) {
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// The looks of an interactive widget by state (the toolkit's weak fill, border and expansion).
struct StateLook {
    ImU32 weak_fill;
    ImU32 border;
    float border_width;
    float expansion;
};
inline constexpr StateLook IDLE_LOOK{rgb(0xe6e6e6), palette::IDLE_BORDER, 1.0f, 0.0f};
inline constexpr StateLook HOVERED_LOOK{rgb(0xdcdcdc), palette::NAVY, 1.2f, 1.0f};
inline constexpr StateLook PRESSED_LOOK{rgb(0xa5a5a5), palette::NAVY, 1.5f, 1.0f};
// An open drop-down.
inline constexpr StateLook OPEN_LOOK{rgb(0xdcdcdc), rgb(0xa0a0a0), 1.0f, 0.0f};
inline constexpr float WIDGET_ROUNDING = 10.0f;

// A soft shadow under a window: the window's shape moved by the offset and faded out over `blur`
// points around its edge, black at `alpha` (0..255) where it is full. Points.
struct ShadowLook {
    float offset_x;
    float offset_y;
    float blur;
    std::uint32_t alpha;
};
inline constexpr ShadowLook WINDOW_SHADOW{10.0f, 20.0f, 15.0f, 25};
inline constexpr ShadowLook POPUP_SHADOW{6.0f, 10.0f, 8.0f, 25};
inline constexpr float SELECTION_STROKE_WIDTH = 1.2f;

// Installs the style on the current context at the zoom of the last font bake (sizes in points ×
// zoom). Called once, on the first frame.
void apply_visual_style();
// Rescales the installed style for a new zoom (after the fonts were rebaked). Does nothing before
// apply_visual_style.
void rescale_visual_style(float zoom);
[[nodiscard]] bool visual_style_installed();

} // namespace tavrosel::ui
