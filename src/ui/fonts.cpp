#include "ui/fonts.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <imgui_freetype.h>

#include "platform/environment.h"


extern "C" const unsigned char tavrosel_font_sans[];
extern "C" const unsigned char tavrosel_font_sans_end[];
extern "C" const unsigned char tavrosel_font_mono[];
extern "C" const unsigned char tavrosel_font_mono_end[];
extern "C" const unsigned char tavrosel_font_symbols[];
extern "C" const unsigned char tavrosel_font_symbols_end[];

namespace tavrosel::ui {
namespace {

// Latin for Indonesian names and texts, the punctuation of the screens (—, •, …, quotes) and
// the symbol blocks whose signs appear in the screens (arrows, ⌂ ⎋ ⏱, circles, boxes, ⚐ ⚑ ⚠,
// check marks and crosses, ⬅ ➡). Whole symbol blocks would make the atlas several times larger.
const ImWchar RANGES[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1
    0x0100, 0x017F, // Latin Extended-A
    0x2010, 0x2027, // dashes, quotes, bullet, ellipsis
    0x2030, 0x203A, // per mille, guillemets
    0x20AC, 0x20AC, // euro sign
    0x2190, 0x21BB, // arrows incl. ↻
    0x2212, 0x2212, // minus sign
    0x2302, 0x2302, // ⌂
    0x2318, 0x2318, // ⌘
    0x238B, 0x238B, // ⎋
    0x23F0, 0x23F3, // ⏰ ⏱ ⏲ ⏳
    0x25A0, 0x25A1, // squares
    0x25B2, 0x25BC, // triangles
    0x25C6, 0x25CF, // diamonds, circles ○ ●
    0x2605, 0x2606, // stars
    0x2610, 0x2612, // ballot boxes ☐ ☑ ☒
    0x2690, 0x2691, // flags ⚐ ⚑
    0x26A0, 0x26A1, // ⚠
    0x2713, 0x2718, // ✓ ✔ ✕ ✖ ✗ ✘
    0x27A1, 0x27A1, // ➡
    0x2B05, 0x2B07, // ⬅ ⬆ ⬇
    0xFFFD, 0xFFFD, // replacement character (lossy UTF-8)
    0,
};

struct Baked {
    float points;
    Face face;
    ImFont* font;
};

struct State {
    std::vector<Baked> fonts;
    const ImFontAtlas* atlas = nullptr;
    float zoom = 1.0f;
};

State& state() {
    static State s;
    return s;
}

int font_size(const unsigned char* begin, const unsigned char* end) {
    return static_cast<int>(end - begin);
}

// Adds one face at `pixels` without a copy of its data. ImFontAtlas::AddFont copies the data of
// every config whose FontDataOwnedByAtlas is off, which made each bake hold one copy of the faces
// per size (the symbol face alone is 3 MB, so some 90 MB in all). The config goes in as owned, so
// AddFont keeps the pointer, and is marked as not owned at once, so that Clear never frees the
// embedded bytes. Neither builder writes to the data.
ImFont* add_embedded(ImFontAtlas& atlas, ImFontConfig cfg, const unsigned char* begin,
                     const unsigned char* end, float pixels) {
    cfg.FontData = const_cast<unsigned char*>(begin); // ImGui's field is not const; it is only read
    cfg.FontDataSize = font_size(begin, end);
    cfg.FontDataOwnedByAtlas = true;
    cfg.SizePixels = pixels;
    cfg.GlyphRanges = RANGES;
    ImFont* f = atlas.AddFont(&cfg);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return f;
}

ImFont* add_face(ImFontAtlas& atlas, Face face, float pixels) {
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    ImFont* f = face == Face::Mono
                    ? add_embedded(atlas, cfg, tavrosel_font_mono, tavrosel_font_mono_end, pixels)
                    : add_embedded(atlas, cfg, tavrosel_font_sans, tavrosel_font_sans_end, pixels);
    cfg.MergeMode = true;
    if (face == Face::Mono) {
        // DejaVu Sans Mono lacks several arrows and signs that the proportional face has.
        add_embedded(atlas, cfg, tavrosel_font_sans, tavrosel_font_sans_end, pixels);
    }
    // Merged glyphs only fill code points that the faces above do not have.
    add_embedded(atlas, cfg, tavrosel_font_symbols, tavrosel_font_symbols_end, pixels);
    return f;
}

// ImFont's lookup tables have one entry (6 bytes) per code point up to the highest one baked. With
// U+FFFD that is 64 K entries per font, 8.6 MB over all sizes, for one sign; the next highest is
// U+2B07. U+FFFD is also the glyph ImGui draws for any code point a font lacks. So the replacement
// glyph is filed under U+001A (SUBSTITUTE, a control character that no text shows as itself and
// that drew this glyph as a missing sign anyway) and made the fallback glyph: U+FFFD, beyond the
// shorter tables, draws and measures exactly as before.
constexpr ImWchar REPLACEMENT = 0xFFFD;
constexpr ImWchar REPLACEMENT_SLOT = 0x001A;

void shorten_lookup_tables(ImFont& font) {
    for (ImFontGlyph& glyph : font.Glyphs) {
        if (glyph.Codepoint == REPLACEMENT) {
            glyph.Codepoint = REPLACEMENT_SLOT;
            font.FallbackChar = REPLACEMENT_SLOT;
            font.BuildLookupTable();
            return;
        }
    }
}

} // namespace

bool build_fonts(ImFontAtlas& atlas, float zoom) {
    State& s = state();
    if (s.atlas == &atlas && s.zoom == zoom && atlas.IsBuilt() && !s.fonts.empty()) {
        return false;
    }
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
    s.fonts.clear();
    // The default font (first added) is the size of texts that name none.
    s.fonts.push_back({DEFAULT_TEXT_SIZE, Face::Proportional,
                       add_face(atlas, Face::Proportional, DEFAULT_TEXT_SIZE * zoom)});
    for (float points : PROPORTIONAL_SIZES) {
        if (points != DEFAULT_TEXT_SIZE) {
            s.fonts.push_back(
                {points, Face::Proportional, add_face(atlas, Face::Proportional, points * zoom)});
        }
    }
    for (float points : MONO_SIZES) {
        s.fonts.push_back({points, Face::Mono, add_face(atlas, Face::Mono, points * zoom)});
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    for (ImFont* f : atlas.Fonts) {
        shorten_lookup_tables(*f);
    }
    s.atlas = &atlas;
    s.zoom = zoom;
    return true;
}

std::future<std::unique_ptr<ImFontAtlas>> bake_fonts_async(float zoom) {
    return std::async(std::launch::async, [zoom] {
        auto atlas = std::make_unique<ImFontAtlas>();
        build_fonts(*atlas, zoom);
        // The bake's scratch memory (FreeType's faces and bitmaps) stays with this thread's
        // heap, which outlives the thread, unless it is handed back.
        platform::release_free_heap();
        return atlas;
    });
}

ImFont* font(float points, Face face) {
    const State& s = state();
    ImFont* best = nullptr;
    float best_gap = 0.0f;
    for (const Baked& b : s.fonts) {
        if (b.face != face) {
            continue;
        }
        const float gap = std::fabs(b.points - points);
        if (best == nullptr || gap < best_gap) {
            best = b.font;
            best_gap = gap;
        }
    }
    if (best == nullptr && ImGui::GetCurrentContext() != nullptr) {
        return ImGui::GetFont();
    }
    return best;
}

float zoom() { return state().zoom; }

const ImWchar* glyph_ranges() { return RANGES; }

} // namespace tavrosel::ui
