#pragma once

// The baked fonts: DejaVu Sans and DejaVu Sans Mono with Symbola merged in for the symbols DejaVu
// lacks, one ImFont per text size in use, rasterised by FreeType at size × zoom pixels. Only the
// sizes that some frame asked for are baked: the first bake has those of the home screen, and a
// size asked for later is drawn scaled for one frame and baked before the next (fonts_pending).
// Likewise only the code points of glyph_ranges() are baked at first; those of an exam's texts are
// added when it is loaded (want_glyphs), by one bake before the next frame.

#include <future>
#include <memory>
#include <string_view>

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
// The proportional sizes the first bake has besides the default: those the home screen draws, so
// that its first frame is sharp. Each size costs the bake about 1/22 of the time of all of them.
inline constexpr float START_SIZES[] = {9.5f,  10.0f, 10.5f, 11.0f, 11.5f,
                                        12.0f, 13.5f, 14.0f, 21.0f};

// Rebakes `atlas` for `zoom` pixels per point, with every size asked for so far, and builds its
// RGBA32 texture data, so that the caller can upload it (or, headless, never render). Returns false
// when nothing had to change (this atlas is already baked for this zoom, and no size is pending).
// UI thread, outside NewFrame/Render; or the thread of bake_fonts_async while no ImGui context
// exists.
bool build_fonts(ImFontAtlas& atlas, float zoom);

// Bakes a new atlas for `zoom` (as build_fonts) on a thread of its own, so that the start can make
// the window and its OpenGL context meanwhile. An ImFontAtlas needs no ImGui context; but ImGui's
// allocator counts into the current context, and font() and zoom() below read what the bake
// writes: no ImGui context may be created and neither function called before the result is taken.
// The atlas then goes to ImGui::CreateContext as a shared atlas and must outlive it.
[[nodiscard]] std::future<std::unique_ptr<ImFontAtlas>> bake_fonts_async(float zoom);

// The font of the size nearest to `points` in `face` (of the lists above). A size not baked yet
// gives a stand-in of the same size drawn from another size's pixels, valid until the next bake,
// and becomes pending. The atlas's default font before the first bake. UI thread.
[[nodiscard]] ImFont* font(float points, Face face = Face::Proportional);
// True when a frame asked for a size that is not baked: bake again (build_fonts with the same
// zoom) between frames.
[[nodiscard]] bool fonts_pending();
// Makes the next bake hold every size of the lists (a layout that must not move between frames,
// as a test's clicks need).
void want_every_size();
// Makes the next bake hold the glyphs of `utf8` (UTF-8; invalid bytes are skipped) that the
// faces have and glyph_ranges() lacks, in every size, and marks the fonts pending when that adds
// a code point not asked for before. Cheap for a text whose code points were all asked for
// already. A code point no face has, or beyond U+FFFF, still draws the replacement glyph. UI
// thread.
void want_glyphs(std::string_view utf8);
// Makes the next bake hold only the glyphs of glyph_ranges() again (a test that must see the
// start set). UI thread.
void forget_glyphs();
// Pixels per point of the last bake (1 before it).
[[nodiscard]] float zoom();
[[nodiscard]] inline float px(float points) { return points * zoom(); }

// The code points that every bake holds, the first one only these (zero-terminated pairs,
// ImGui's format).
[[nodiscard]] const ImWchar* glyph_ranges();

} // namespace tavrosel::ui
