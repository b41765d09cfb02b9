#pragma once

// The baked fonts: DejaVu Sans and DejaVu Sans Mono with Symbola merged in for the symbols DejaVu
// lacks, one ImFont per text size in use, rasterised by FreeType at size × zoom pixels.

#include <future>
#include <memory>

#include <imgui.h>

namespace tavrosel::ui {

enum class Face { Proportional, Mono };

// Text sizes in points that screens ask for; another size gets the nearest baked one.
inline constexpr float PROPORTIONAL_SIZES[] = {9.5f,  10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f,
                                               13.0f, 13.5f, 14.0f, 14.5f, 15.0f, 16.0f, 18.0f,
                                               20.0f, 21.0f, 22.0f, 24.0f, 28.0f};
inline constexpr float MONO_SIZES[] = {12.0f, 13.0f, 14.0f};
// Texts that name no size of their own (plain labels, buttons of the toolkit).
inline constexpr float DEFAULT_TEXT_SIZE = 13.0f;

// Rebakes `atlas` for `zoom` pixels per point and builds its RGBA32 texture data, so that the
// caller can upload it (or, headless, never render). Returns false when nothing had to change (this
// atlas is already baked for this zoom). UI thread, outside NewFrame/Render; or the thread of
// bake_fonts_async while no ImGui context exists.
bool build_fonts(ImFontAtlas& atlas, float zoom);

// Bakes a new atlas for `zoom` (as build_fonts) on a thread of its own, so that the start can make
// the window and its OpenGL context meanwhile. An ImFontAtlas needs no ImGui context; but ImGui's
// allocator counts into the current context, and font() and zoom() below read what the bake
// writes: no ImGui context may be created and neither function called before the result is taken.
// The atlas then goes to ImGui::CreateContext as a shared atlas and must outlive it.
[[nodiscard]] std::future<std::unique_ptr<ImFontAtlas>> bake_fonts_async(float zoom);

// The baked font nearest to `points` in `face`; the atlas's default font before the first bake.
[[nodiscard]] ImFont* font(float points, Face face = Face::Proportional);
// Pixels per point of the last bake (1 before it).
[[nodiscard]] float zoom();
[[nodiscard]] inline float px(float points) { return points * zoom(); }

// The code points baked into every font (zero-terminated pairs, ImGui's format).
[[nodiscard]] const ImWchar* glyph_ranges();

} // namespace tavrosel::ui
