#pragma once

// The pixel kernels of the CPU renderer (ui/soft_renderer.h): ImGui's textured, alpha-blended
// triangles drawn as its OpenGL 3 backend has the GPU draw them, so that both paths show the same
// picture. What OpenGL fixes and these copy:
//   - coverage: a pixel is drawn when its centre lies inside the triangle, on a grid of 1/256
//     pixel (the subpixel precision of Mesa and of the common GPUs); a centre exactly on an edge
//     belongs to one side only, so two triangles sharing an edge never draw a pixel twice. The
//     side is OpenGL's top-left rule in its own window coordinates, whose y axis points up: on
//     this canvas (y down) a centre on a left or a bottom edge is inside, on a right or a top
//     edge outside (measured on Mesa's llvmpipe);
//   - colour and texture coordinates interpolated linearly over the triangle;
//   - the texture read with bilinear filtering (GL_LINEAR) and repeated outside 0..1;
//   - fragment = vertex colour × texel, blended as glBlendFunc(GL_SRC_ALPHA,
//     GL_ONE_MINUS_SRC_ALPHA): straight, not premultiplied, alpha; the canvas stays opaque.
// The rectangle kernels are the same arithmetic for the shapes that dominate ImGui's output
// (solid rectangles, glyphs), without per-pixel interpolation. Every kernel gives each pixel a
// value that depends on the pixel's position only, never on the part of the shape drawn in one
// call, so drawing a shape in pieces (the renderer's changed regions) gives the same pixels.

#include <cstdint>

#include "platform/frame_presenter.h"

namespace tavrosel::ui::raster {

// Pixels [x0, x1) × [y0, y1).
struct Bounds {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

[[nodiscard]] Bounds intersect(const Bounds& a, const Bounds& b);

struct Texture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    // One byte a texel, the alpha of a white texel (ImGui's Alpha8 atlas); else R, G, B, A bytes.
    bool alpha_only = true;
};

// A vertex in canvas pixels (ImDrawVert moved by the display's offset and scale).
struct Vertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    std::uint32_t col = 0; // ImU32: R in the low byte, A in the high byte
};

// Straight-alpha colour, 0..255 a channel.
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

[[nodiscard]] inline Rgba8 unpack(std::uint32_t col) {
    return {static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(col >> 8),
            static_cast<std::uint8_t>(col >> 16), static_cast<std::uint8_t>(col >> 24)};
}

// 0xAARRGGBB canvas pixel of an opaque colour.
[[nodiscard]] inline std::uint32_t opaque_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xff000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The pixels whose centres lie in the axis-aligned rectangle from (x0, y0) to (x1, y1), by the
// coverage rule above (left and bottom edges inside, right and top outside).
[[nodiscard]] Bounds rect_pixels(float x0, float y0, float x1, float y1);

// The pixels a triangle may cover: its bounding box, widened to whole pixels. Empty when the
// triangle has no area or lies beyond the coordinates the kernels take (±4 million pixels).
[[nodiscard]] Bounds triangle_box(const Vertex& a, const Vertex& b, const Vertex& c);

// One triangle, either winding, drawn within `clip` only.
void triangle(const platform::Canvas& canvas, const Vertex& a, const Vertex& b, const Vertex& c,
              const Texture& texture, const Bounds& clip);

// The texel under texture coordinates (u, v), bilinear, components 0..1.
struct Texel {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
};
[[nodiscard]] Texel sample(const Texture& texture, float u, float v);

// `pixels` filled with `colour` blended over them.
void fill_solid(const platform::Canvas& canvas, const Bounds& pixels, Rgba8 colour);

// A glyph: `colour` with its alpha scaled by an alpha-only texture read one texel a pixel, texel
// (x + texel_dx, y + texel_dy) for pixel (x, y). The caller makes sure those texels exist.
void fill_glyph(const platform::Canvas& canvas, const Bounds& pixels, Rgba8 colour,
                const Texture& texture, int texel_dx, int texel_dy);

// A rectangle whose colour and texture coordinates are affine in x and y: the values at the
// corner (x0, y0), (x1, y0) and (x0, y1) of the rectangle the shape spans, `pixels` those it
// covers.
struct AffineRect {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    Vertex top_left;
    Vertex top_right;
    Vertex bottom_left;
};
void fill_affine(const platform::Canvas& canvas, const Bounds& pixels, const AffineRect& rect,
                 const Texture& texture);

} // namespace tavrosel::ui::raster
