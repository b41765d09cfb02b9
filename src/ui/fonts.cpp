#include "ui/fonts.h"

#include <cmath>
#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include <imgui_freetype.h>
#include <imgui_internal.h> // ImTextCharFromUtf8, the decoder ImGui draws text with

#include "platform/environment.h"

// The fonts linked in at build time; the names are the symbols the build's embed step defines.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" const unsigned char tavrosel_font_sans[];
extern "C" const unsigned char tavrosel_font_sans_end[];
extern "C" const unsigned char tavrosel_font_mono[];
extern "C" const unsigned char tavrosel_font_mono_end[];
extern "C" const unsigned char tavrosel_font_symbols[];
extern "C" const unsigned char tavrosel_font_symbols_end[];
// NOLINTEND(readability-identifier-naming)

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

// One text size of the screens: baked once some frame asked for it, until then drawn by a
// stand-in (a baked font of the same face with its glyphs scaled to this size).
struct Slot {
    float points;
    Face face;
    bool wanted = false;
    ImFont* font = nullptr;    // in the atlas; null until baked
    ImFont* standin = nullptr; // in State::standins; null until asked for
};

struct State {
    std::vector<Slot> slots;
    // Code points beyond RANGES that some loaded or typed text holds, one flag per code point of
    // the Basic Multilingual Plane (ImWchar is 16 bits), whether or not a face has them: a code
    // point no face draws is asked for once, not on every frame that shows it.
    std::vector<bool> extra = std::vector<bool>(0x10000, false);
    bool extra_any = false;
    // RANGES plus `extra`, as the configs of the last bake point to it (kept until the next).
    ImVector<ImWchar> ranges;
    std::deque<ImFont> standins; // stable addresses: screens hold ImFont* within a frame
    bool pending = false;        // a wanted size is not baked yet
    const ImFontAtlas* atlas = nullptr;
    float zoom = 1.0f;
};

State make_state() {
    State s;
    // The default font (first added) is the size of texts that name none.
    s.slots.push_back({DEFAULT_TEXT_SIZE, Face::Proportional});
    for (float points : PROPORTIONAL_SIZES) {
        if (points != DEFAULT_TEXT_SIZE) {
            s.slots.push_back({points, Face::Proportional});
        }
    }
    for (float points : MONO_SIZES) {
        s.slots.push_back({points, Face::Mono});
    }
    for (Slot& slot : s.slots) {
        for (float points : START_SIZES) {
            slot.wanted = slot.wanted || (slot.face == Face::Proportional && slot.points == points);
        }
    }
    s.slots.front().wanted = true;
    return s;
}

State& state() {
    static State s = make_state();
    return s;
}

bool in_start_ranges(unsigned int c) {
    for (const ImWchar* r = RANGES; r[0] != 0; r += 2) {
        if (c >= r[0] && c <= r[1]) {
            return true;
        }
    }
    return false;
}

// The code points of this bake: the start set, and the wanted extra ones. The builder skips any
// that a face lacks, so these are only the candidates.
void make_ranges(State& s) {
    s.ranges.clear();
    if (!s.extra_any) {
        for (const ImWchar* r = RANGES; *r != 0; ++r) {
            s.ranges.push_back(*r);
        }
        s.ranges.push_back(0);
        return;
    }
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(RANGES);
    for (std::size_t c = 0; c < s.extra.size(); ++c) {
        if (s.extra[c]) {
            builder.AddChar(static_cast<ImWchar>(c));
        }
    }
    builder.BuildRanges(&s.ranges);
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
    cfg.GlyphRanges = state().ranges.Data;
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

// A copy of `source` whose glyphs are `ratio` times as large: the same atlas pixels drawn
// stretched. Advances, boxes and line metrics scale with them, so text measures (to hinting's
// rounding) as the baked size will, only a little softer until that is baked.
ImFont& scaled_copy(std::deque<ImFont>& into, const ImFont& source, float ratio) {
    ImFont& f = into.emplace_back();
    f.Glyphs = source.Glyphs;
    for (ImFontGlyph& g : f.Glyphs) {
        g.AdvanceX *= ratio;
        g.X0 *= ratio;
        g.Y0 *= ratio;
        g.X1 *= ratio;
        g.Y1 *= ratio;
    }
    f.FontSize = source.FontSize * ratio;
    f.Ascent = source.Ascent * ratio;
    f.Descent = source.Descent * ratio;
    f.FallbackChar = source.FallbackChar;
    f.EllipsisChar = source.EllipsisChar;
    f.DotChar = source.DotChar;
    f.ContainerAtlas = source.ContainerAtlas;
    f.ConfigData = source.ConfigData;
    f.ConfigDataCount = source.ConfigDataCount;
    f.Scale = source.Scale;
    f.BuildLookupTable();
    return f;
}

} // namespace

bool build_fonts(ImFontAtlas& atlas, float zoom) {
    State& s = state();
    if (s.atlas == &atlas && s.zoom == zoom && atlas.IsBuilt() && !s.pending &&
        s.slots.front().font != nullptr) {
        return false;
    }
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
    s.standins.clear();
    make_ranges(s);
    for (Slot& slot : s.slots) {
        slot.standin = nullptr;
        slot.font = slot.wanted ? add_face(atlas, slot.face, slot.points * zoom) : nullptr;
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
    s.pending = false;
    // FreeType has closed the faces: until the next bake nothing reads their bytes, which
    // otherwise stay resident (3.2 MiB, Symbola's 3 MB for a hundred glyphs).
    const auto release = [](const unsigned char* begin, const unsigned char* end) {
        platform::release_read_only_pages(begin, static_cast<std::size_t>(end - begin));
    };
    release(tavrosel_font_sans, tavrosel_font_sans_end);
    release(tavrosel_font_mono, tavrosel_font_mono_end);
    release(tavrosel_font_symbols, tavrosel_font_symbols_end);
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
    State& s = state();
    Slot* slot = nullptr;
    // The baked size nearest to the one asked for, of `face` if it has any baked (a face with
    // none baked yet stands in with the other for one frame).
    Slot* baked = nullptr;
    for (Slot& candidate : s.slots) {
        const float gap = std::fabs(candidate.points - points);
        if (candidate.face == face && (slot == nullptr || gap < std::fabs(slot->points - points))) {
            slot = &candidate;
        }
        if (candidate.font == nullptr) {
            continue;
        }
        const bool better_face = baked != nullptr && baked->face != face && candidate.face == face;
        const bool same_face = baked != nullptr && baked->face == candidate.face;
        if (baked == nullptr || better_face ||
            (same_face && gap < std::fabs(baked->points - points))) {
            baked = &candidate;
        }
    }
    if (slot != nullptr && slot->font != nullptr) {
        return slot->font;
    }
    if (slot == nullptr) {
        return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
    }
    // Asked for the first time: the next bake between frames adds it; until then a stand-in of
    // the right size keeps the layout as it will be.
    slot->wanted = true;
    s.pending = true;
    if (baked == nullptr) {
        // Before the first bake.
        return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
    }
    if (slot->standin == nullptr) {
        slot->standin = &scaled_copy(s.standins, *baked->font, slot->points / baked->points);
    }
    return slot->standin;
}

bool fonts_pending() { return state().pending; }

void want_every_size() {
    State& s = state();
    for (Slot& slot : s.slots) {
        s.pending = s.pending || !slot.wanted;
        slot.wanted = true;
    }
}

void want_glyphs(std::string_view utf8) {
    State& s = state();
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    while (at < end) {
        unsigned int c = 0;
        at += ImTextCharFromUtf8(&c, at, end);
        // Control characters are never drawn; U+001A is where the replacement glyph is filed.
        if (c < 0x20 || c >= s.extra.size() || s.extra[c] || in_start_ranges(c)) {
            continue;
        }
        s.extra[c] = true;
        s.extra_any = true;
        s.pending = true;
    }
}

void forget_glyphs() {
    State& s = state();
    if (s.extra_any) {
        s.extra.assign(s.extra.size(), false);
        s.extra_any = false;
        s.pending = true;
    }
}

float zoom() { return state().zoom; }

const ImWchar* glyph_ranges() { return RANGES; }

} // namespace tavrosel::ui
