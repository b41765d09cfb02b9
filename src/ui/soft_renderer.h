#pragma once

// Draws ImGui's draw data on the CPU into a canvas (platform/frame_presenter.h), for machines
// whose OpenGL cannot: the picture is that of ImGui's OpenGL 3 backend (ui/soft_raster.h says
// what is copied from it). Between frames the renderer remembers a fingerprint of what covers
// each tile of 32 × 32 pixels and draws again only the tiles whose shapes changed; those are the
// changed regions that the presenter needs to send. UI thread, between ImGui::Render and the
// next NewFrame.

#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

#include "platform/frame_presenter.h"
#include "ui/soft_raster.h"
#include "ui/tile_damage.h"

namespace tavrosel::ui {

struct SoftRendererOptions {
    // The colour behind everything (what the GL path clears its frame to), components 0..1.
    ImVec4 clear_colour = ImVec4(0, 0, 0, 1);
    // Off: every triangle goes through the general triangle kernel, none through the rectangle
    // kernels (the tests compare both).
    bool fast_paths = true;
};

// What the last render did.
struct SoftFrameStats {
    int triangles = 0;        // drawn as triangles
    int solid_rects = 0;      // two triangles recognised as one rectangle of one colour
    int glyph_rects = 0;      // ... as a texture copied one texel a pixel
    int affine_rects = 0;     // ... as a rectangle with interpolated colour or texture
    int skipped_commands = 0; // draw commands naming a texture the renderer was not given
    int tiles = 0;
    int changed_tiles = 0;
    std::int64_t changed_pixels = 0; // area of the changed regions
};

class SoftRenderer {
public:
    explicit SoftRenderer(SoftRendererOptions options = {});

    // Tells ImGui what this renderer can do: it honours ImDrawCmd::VtxOffset, so ImGui may put
    // more than 64 K vertices in one draw list with 16-bit indices. Once, after CreateContext.
    static void install(ImGuiIO& io);

    // Takes the atlas's alpha-only texture (building it when the atlas has none), frees the RGBA
    // copy a bake made (four times the size; ImGui makes it again should a GL renderer ask), and
    // gives the atlas a texture id when it has none. The atlas keeps the pixels; call again after
    // every rebake, which also redraws the whole next frame. False when no texture could be had.
    bool set_font_atlas(ImFontAtlas& atlas);
    // Any other texture: the pixels stay the caller's and must outlive the frames that use them.
    void set_texture(ImTextureID id, const raster::Texture& texture);
    // Drops a texture given with set_texture; its draw commands are skipped from then on.
    void forget_texture(ImTextureID id);

    // The whole canvas is drawn by the next render (after the window system lost the picture).
    void invalidate();

    // Draws `data` into `canvas` and returns the regions whose pixels changed since the last
    // render into this canvas (every pixel when the canvas is fresh, another canvas, or another
    // size). The regions are valid until the next call; empty when nothing changed. The rest of
    // the canvas must still hold the last render's pixels, and the window what was presented:
    // after a present that failed, invalidate().
    std::span<const platform::PixelRect> render(const ImDrawData& data,
                                                const platform::Canvas& canvas);

    [[nodiscard]] const SoftFrameStats& stats() const { return stats_; }

    static constexpr int TILE = TileDamage::TILE;

private:
    enum class Kind : std::uint8_t { Triangle, SolidRect, GlyphRect, AffineRect };

    struct Prim {
        raster::Bounds box; // pixels it may change, within its clip rectangle
        const raster::Texture* texture = nullptr;
        // Triangle: 3 vertices; rectangles: the corners (x0,y0) (x1,y0) (x0,y1) (x1,y1).
        const ImDrawVert* v[4] = {};
        Kind kind = Kind::Triangle;
        int texel_dx = 0; // glyphs: texel = pixel + offset
        int texel_dy = 0;
    };

    struct TextureSlot {
        ImTextureID id = nullptr;
        raster::Texture texture;
    };

    void record(const ImDrawData& data, const raster::Bounds& frame);
    void record_commands(const ImDrawList& list, const raster::Bounds& frame);
    bool record_rect(const ImDrawVert* const tri[6], const raster::Bounds& clip,
                     const raster::Texture& texture);
    void record_triangle(const ImDrawVert* a, const ImDrawVert* b, const ImDrawVert* c,
                         const raster::Bounds& clip, const raster::Texture& texture);
    void add(const Prim& prim);
    void draw(const platform::Canvas& canvas, const raster::Bounds& region) const;
    void draw_prim(const platform::Canvas& canvas, const Prim& prim,
                   const raster::Bounds& region) const;
    [[nodiscard]] raster::Vertex vertex(const ImDrawVert& v) const;
    [[nodiscard]] const raster::Texture* find_texture(ImTextureID id) const;

    SoftRendererOptions options_;
    std::uint32_t clear_pixel_ = 0;
    std::vector<TextureSlot> textures_;
    bool invalidated_ = true;

    // This frame.
    int fb_height_ = 0;   // of the framebuffer the GL backend would draw into
    ImVec2 offset_{0, 0}; // canvas pixel = (position - offset) × scale
    ImVec2 scale_{1, 1};
    std::vector<Prim> prims_;
    SoftFrameStats stats_;

    // Across frames: which tiles changed, and the canvas and projection the last frame was
    // drawn with (another one redraws everything).
    TileDamage damage_;
    std::uint64_t drawn_frame_key_ = 0;
    std::vector<platform::PixelRect> rects_;
};

} // namespace tavrosel::ui
