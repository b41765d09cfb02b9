#include "ui/soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tavrosel::ui::raster {

namespace {

// ---- fixed point ----
// Positions are snapped to 1/256 pixel, as the rasterisers of Mesa (llvmpipe) and common GPUs do:
// the coverage decisions are then exact integer arithmetic. Pixel i's centre is 256 i + 128.
constexpr std::int64_t ONE = 256;
constexpr std::int64_t HALF = 128;
// Beyond this the edge products could overflow 64 bits. ImGui never draws that far out; a
// triangle with a vertex there is not drawn at all (OpenGL would clip it to the visible part).
constexpr float MAX_COORD = 1048576.0f;

// Nearest integer, halves away from zero (as llround, which is a library call).
std::int64_t round_to_int(double v) {
    const auto t = static_cast<std::int64_t>(v); // toward zero
    const double rest = v - static_cast<double>(t);
    return t + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

bool to_fixed(float v, std::int64_t& out) {
    if (!(std::fabs(v) <= MAX_COORD)) { // also false for NaN
        return false;
    }
    out = round_to_int(static_cast<double>(v) * ONE);
    return true;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); } // b > 0

// The first pixel whose centre is at `fixed` or after it (right of it, or below).
std::int64_t first_centre_from(std::int64_t fixed) { return ceil_div(fixed - HALF, ONE); }
// The first pixel whose centre is strictly below `fixed`.
std::int64_t first_centre_after(std::int64_t fixed) { return floor_div(fixed - HALF, ONE) + 1; }

int clamp_to_int(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

bool to_fixed(const Vertex& v, Point& p) { return to_fixed(v.x, p.x) && to_fixed(v.y, p.y); }

std::int64_t cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The pixels whose centres lie in the triangle's bounding box, its edges included: every pixel
// the triangle can cover, whichever way the edge rule breaks a tie.
Bounds box_of(const Point (&p)[3]) {
    const std::int64_t min_x = std::min({p[0].x, p[1].x, p[2].x});
    const std::int64_t max_x = std::max({p[0].x, p[1].x, p[2].x});
    const std::int64_t min_y = std::min({p[0].y, p[1].y, p[2].y});
    const std::int64_t max_y = std::max({p[0].y, p[1].y, p[2].y});
    return {clamp_to_int(first_centre_from(min_x)), clamp_to_int(first_centre_from(min_y)),
            clamp_to_int(floor_div(max_x - HALF, ONE) + 1),
            clamp_to_int(floor_div(max_y - HALF, ONE) + 1)};
}

// ---- blending ----
// In 8 bits, as Mesa's llvmpipe blends an 8-bit framebuffer (measured over every colour and
// alpha): each product rounded as (x·y + 128 + (x·y >> 8)) >> 8, then summed. That is within one
// step of exact rounding, and makes solid shapes and glyphs bit for bit those that the GL path
// draws on a machine without a GPU, which is where the CPU path is used.

std::uint32_t mul8(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y;
    return (t + 128 + (t >> 8)) >> 8;
}

// round(x / 255) for 0 <= x <= 255 * 255, without a division.
std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// mul8 on the two 8-bit values in bits 0-7 and 16-23 of `x` at once: each lane's product stays
// below 2^16, so no lane carries into the other.
std::uint32_t mul8_pair(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y;
    return ((t + 0x00800080u + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// A colour prepared for blending many pixels: its products with its alpha, done once.
struct Blend {
    std::uint32_t src_rb = 0; // mul8(r, a) << 16 | mul8(b, a)
    std::uint32_t src_g = 0;  // mul8(g, a)
    std::uint32_t inv = 0;    // 255 - a
};

Blend prepare(const Rgba8& c) {
    const std::uint32_t a = c.a;
    return {mul8_pair((std::uint32_t{c.r} << 16) | c.b, a), mul8(c.g, a), 255 - a};
}

// The sums never pass 255 (mul8(s, a) + mul8(d, 255 - a) <= 255 for all bytes), so they cannot
// carry into the neighbouring lane.
std::uint32_t blend(std::uint32_t px, const Blend& b) {
    const std::uint32_t rb = b.src_rb + mul8_pair(px & 0x00ff00ffu, b.inv);
    const std::uint32_t g = b.src_g + mul8((px >> 8) & 0xff, b.inv);
    return 0xff000000u | rb | (g << 8);
}

void blend_pixel(std::uint32_t& px, const Rgba8& c) { px = blend(px, prepare(c)); }

// v in 0..1, to the nearest step. Never negative, so a half added and cut off rounds right, and
// this runs per pixel, where lround would be a library call.
std::uint8_t to_unorm8(float v) {
    const float steps = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<std::uint8_t>(steps + 0.5f); // NOLINT(bugprone-incorrect-roundings)
}

// A fragment computed in floating point goes to the framebuffer's 8 bits, then is blended.
void blend_pixel(std::uint32_t& px, float r, float g, float b, float a) {
    const std::uint8_t alpha = to_unorm8(a);
    if (alpha == 0) {
        return;
    }
    blend_pixel(px, Rgba8{to_unorm8(r), to_unorm8(g), to_unorm8(b), alpha});
}

void fill_span(std::uint32_t* row, int x0, int x1, const Rgba8& c) {
    if (c.a == 0) {
        return;
    }
    if (c.a == 255) {
        std::fill(row + x0, row + x1, opaque_pixel(c.r, c.g, c.b));
        return;
    }
    const Blend b = prepare(c);
    for (int x = x0; x < x1; ++x) {
        row[x] = blend(row[x], b);
    }
}

std::uint32_t* row_of(const platform::Canvas& canvas, int y) {
    return canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride;
}

Bounds canvas_bounds(const platform::Canvas& canvas) { return {0, 0, canvas.width, canvas.height}; }

float channel(std::uint32_t col, int shift) {
    return static_cast<float>((col >> shift) & 0xff) * (1.0f / 255.0f);
}

// ---- texture ----

int wrap(std::int64_t i, int size) {
    if (i >= 0 && i < size) { // nearly always: the division below is the slow part
        return static_cast<int>(i);
    }
    const std::int64_t m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

Texel texel_at(const Texture& t, int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                          static_cast<std::size_t>(x);
    if (t.alpha_only) {
        return {1, 1, 1, static_cast<float>(t.pixels[i]) * (1.0f / 255.0f)};
    }
    const std::uint8_t* p = t.pixels + i * 4;
    constexpr float K = 1.0f / 255.0f;
    return {static_cast<float>(p[0]) * K, static_cast<float>(p[1]) * K,
            static_cast<float>(p[2]) * K, static_cast<float>(p[3]) * K};
}

} // namespace

Bounds intersect(const Bounds& a, const Bounds& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Bounds rect_pixels(float x0, float y0, float x1, float y1) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        return {};
    }
    // Clamping an edge that lies far outside changes no pixel that can be seen.
    const auto fixed = [](float v) {
        return round_to_int(static_cast<double>(std::clamp(v, -MAX_COORD, MAX_COORD)) * ONE);
    };
    return {clamp_to_int(first_centre_from(fixed(x0))), clamp_to_int(first_centre_after(fixed(y0))),
            clamp_to_int(first_centre_from(fixed(x1))),
            clamp_to_int(first_centre_after(fixed(y1)))};
}

Bounds triangle_box(const Vertex& a, const Vertex& b, const Vertex& c) {
    Point p[3];
    if (!to_fixed(a, p[0]) || !to_fixed(b, p[1]) || !to_fixed(c, p[2]) ||
        cross(p[0], p[1], p[2]) == 0) {
        return {};
    }
    return box_of(p);
}

Texel sample(const Texture& t, float u, float v) {
    if (t.pixels == nullptr || t.width <= 0 || t.height <= 0) {
        return {};
    }
    // GL_LINEAR: the four texels around the point, texel centres at half-integers.
    const float s = std::clamp(u * static_cast<float>(t.width) - 0.5f, -1e7f, 1e7f);
    const float q = std::clamp(v * static_cast<float>(t.height) - 0.5f, -1e7f, 1e7f);
    if (std::isnan(s) || std::isnan(q)) {
        return texel_at(t, 0, 0);
    }
    const float fs = std::floor(s);
    const float fq = std::floor(q);
    const float ws = s - fs;
    const float wq = q - fq;
    const auto is = static_cast<std::int64_t>(fs);
    const auto iq = static_cast<std::int64_t>(fq);
    const int x0 = wrap(is, t.width);
    const int y0 = wrap(iq, t.height);
    if (ws == 0.0f && wq == 0.0f) {
        return texel_at(t, x0, y0);
    }
    const int x1 = wrap(is + 1, t.width);
    const int y1 = wrap(iq + 1, t.height);
    const Texel t00 = texel_at(t, x0, y0);
    const Texel t10 = texel_at(t, x1, y0);
    const Texel t01 = texel_at(t, x0, y1);
    const Texel t11 = texel_at(t, x1, y1);
    const auto mix = [&](float c00, float c10, float c01, float c11) {
        const float top = c00 + (c10 - c00) * ws;
        const float bottom = c01 + (c11 - c01) * ws;
        return top + (bottom - top) * wq;
    };
    return {mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g),
            mix(t00.b, t10.b, t01.b, t11.b), mix(t00.a, t10.a, t01.a, t11.a)};
}

void triangle(const platform::Canvas& canvas, const Vertex& a, const Vertex& b, const Vertex& c,
              const Texture& texture, const Bounds& clip) {
    Point p[3];
    if (!to_fixed(a, p[0]) || !to_fixed(b, p[1]) || !to_fixed(c, p[2])) {
        return;
    }
    const Vertex* v[3] = {&a, &b, &c};
    std::int64_t area = cross(p[0], p[1], p[2]);
    if (area == 0) {
        return;
    }
    if (area < 0) { // one winding for the edge tests below: clockwise on the screen (y down)
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    const Bounds whole = box_of(p);
    const Bounds box = intersect(intersect(whole, clip), canvas_bounds(canvas));
    if (box.empty()) {
        return;
    }

    // Edge k runs opposite vertex k; its function is zero on the edge and positive inside:
    // E(x, y) = c0(y) + step × x, exactly, in integers, c0 growing by row_step a row. A pixel is
    // inside where E >= bias for all three edges, which makes each edge a bound on x in a row:
    // x >= ceil((bias − c0) / step) for step > 0, x <= floor((c0 − bias) / −step) for step < 0.
    // The bounds are stepped from row to row as quotient and remainder, without a division.
    struct Bound {
        std::int64_t q = 0; // floor(n / d) of the current row's numerator n
        std::int64_t r = 0; // n − q·d, in [0, d)
        std::int64_t d = 1;
        std::int64_t dq = 0; // the numerator's change a row, as quotient and remainder
        std::int64_t dr = 0;
        void start(std::int64_t n, std::int64_t den, std::int64_t dn) {
            d = den;
            q = floor_div(n, d);
            r = n - q * d;
            dq = floor_div(dn, d);
            dr = dn - dq * d;
        }
        void next() {
            q += dq;
            r += dr;
            if (r >= d) {
                r -= d;
                ++q;
            }
        }
    };
    enum class Side { Lower, Upper, Flat };
    struct Edge {
        Side side = Side::Flat;
        Bound bound;
        std::int64_t c0 = 0; // Flat edges: the row's value, inside when >= bias
        std::int64_t row_step = 0;
        std::int64_t bias = 0; // 1 where a centre on the edge is outside (right and top edges)
    };
    Edge edges[3];
    for (int k = 0; k < 3; ++k) {
        const Point& from = p[(k + 1) % 3];
        const Point& to = p[(k + 2) % 3];
        const std::int64_t dx = to.x - from.x;
        const std::int64_t dy = to.y - from.y;
        Edge& e = edges[k];
        // Left edges go up; bottom edges (interior above) go left.
        const bool bottom_or_left = dy < 0 || (dy == 0 && dx < 0);
        e.bias = bottom_or_left ? 0 : 1;
        e.row_step = dx * ONE;
        const std::int64_t step = -dy * ONE;
        // At the centre of pixel (0, box.y0).
        e.c0 = dx * (HALF - from.y) - dy * (HALF - from.x) + e.row_step * box.y0;
        if (step > 0) {
            e.side = Side::Lower; // x >= ceil(n / step), n = bias − c0 = −floor(−n / step)
            e.bound.start(e.c0 - e.bias, step, e.row_step);
        } else if (step < 0) {
            e.side = Side::Upper; // x <= floor(n / −step), n = c0 − bias
            e.bound.start(e.c0 - e.bias, -step, e.row_step);
        }
    }

    // What varies over the triangle decides the per-pixel work. Untextured shapes read the
    // atlas's white texel everywhere; ImGui's anti-aliased fringes vary in alpha only.
    const bool one_texel = a.u == b.u && a.u == c.u && a.v == b.v && a.v == c.v;
    const Texel texel = one_texel ? sample(texture, a.u, a.v) : Texel{};
    const bool white =
        one_texel && texel.r == 1.0f && texel.g == 1.0f && texel.b == 1.0f && texel.a == 1.0f;
    const std::uint32_t rgb = a.col & 0x00ffffffu;
    const bool one_rgb = (b.col & 0x00ffffffu) == rgb && (c.col & 0x00ffffffu) == rgb;
    enum class Mode { Solid, AlphaRamp, Colour, Textured };
    const Mode mode = white && one_rgb && a.col == b.col && a.col == c.col ? Mode::Solid
                      : white && one_rgb                                   ? Mode::AlphaRamp
                      : one_texel                                          ? Mode::Colour
                                                                           : Mode::Textured;

    // Attributes as planes over the triangle, each evaluated at a pixel from that pixel's
    // position alone (relative to the triangle's own corner, not the part being drawn), so a
    // pixel gets the same value whichever region draws it.
    struct Plane {
        double at_origin = 0; // at the centre of pixel (whole.x0, whole.y0)
        double per_x = 0;     // per pixel to the right
        double per_y = 0;     // per pixel down
    };
    const double inv_area = 1.0 / static_cast<double>(area);
    const auto plane = [&](double f0, double f1, double f2) {
        const double d1 = f1 - f0;
        const double d2 = f2 - f0;
        const double gx = (d1 * static_cast<double>(p[2].y - p[0].y) -
                           d2 * static_cast<double>(p[1].y - p[0].y)) *
                          inv_area;
        const double gy = (d2 * static_cast<double>(p[1].x - p[0].x) -
                           d1 * static_cast<double>(p[2].x - p[0].x)) *
                          inv_area;
        const double ox = static_cast<double>(ONE * whole.x0 + HALF - p[0].x);
        const double oy = static_cast<double>(ONE * whole.y0 + HALF - p[0].y);
        return Plane{f0 + gx * ox + gy * oy, gx * ONE, gy * ONE};
    };
    const auto channel_plane = [&](int shift) {
        return plane(channel(v[0]->col, shift), channel(v[1]->col, shift),
                     channel(v[2]->col, shift));
    };
    Plane planes[6]; // r, g, b, a, u, v
    const int planes_used = mode == Mode::Solid       ? 0
                            : mode == Mode::AlphaRamp ? 1
                            : mode == Mode::Colour    ? 4
                                                      : 6;
    if (mode == Mode::AlphaRamp) {
        planes[0] = channel_plane(24);
    } else if (planes_used >= 4) {
        for (int ch = 0; ch < 4; ++ch) {
            planes[ch] = channel_plane(ch * 8);
        }
        if (planes_used == 6) {
            planes[4] = plane(v[0]->u, v[1]->u, v[2]->u);
            planes[5] = plane(v[0]->v, v[1]->v, v[2]->v);
        }
    }
    const Rgba8 solid = unpack(a.col);

    float row_value[6];
    float per_x[6];
    for (int i = 0; i < planes_used; ++i) {
        per_x[i] = static_cast<float>(planes[i].per_x);
    }
    for (int y = box.y0; y < box.y1; ++y) {
        std::int64_t lo = box.x0;
        std::int64_t hi = box.x1;
        for (Edge& e : edges) {
            switch (e.side) {
            case Side::Lower:
                // ceil((bias − c0) / step) = −floor((c0 − bias) / step)
                lo = std::max(lo, -e.bound.q);
                e.bound.next();
                break;
            case Side::Upper:
                hi = std::min(hi, e.bound.q + 1);
                e.bound.next();
                break;
            case Side::Flat:
                if (e.c0 < e.bias) {
                    hi = lo;
                }
                e.c0 += e.row_step;
                break;
            }
        }
        if (lo >= hi) {
            continue;
        }
        std::uint32_t* row = row_of(canvas, y);
        const int x0 = static_cast<int>(lo);
        const int x1 = static_cast<int>(hi);
        if (mode == Mode::Solid) {
            fill_span(row, x0, x1, solid);
            continue;
        }
        const auto dy = static_cast<double>(y - whole.y0);
        for (int i = 0; i < planes_used; ++i) {
            row_value[i] = static_cast<float>(planes[i].at_origin + planes[i].per_y * dy);
        }
        const auto at = [&](int i, int x) {
            return row_value[i] + per_x[i] * static_cast<float>(x - whole.x0);
        };
        switch (mode) {
        case Mode::AlphaRamp:
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t alpha = to_unorm8(at(0, x));
                if (alpha != 0) {
                    blend_pixel(row[x], Rgba8{solid.r, solid.g, solid.b, alpha});
                }
            }
            break;
        case Mode::Colour:
            for (int x = x0; x < x1; ++x) {
                blend_pixel(row[x], at(0, x) * texel.r, at(1, x) * texel.g, at(2, x) * texel.b,
                            at(3, x) * texel.a);
            }
            break;
        default:
            for (int x = x0; x < x1; ++x) {
                const Texel t = sample(texture, at(4, x), at(5, x));
                blend_pixel(row[x], at(0, x) * t.r, at(1, x) * t.g, at(2, x) * t.b, at(3, x) * t.a);
            }
            break;
        }
    }
}

void fill_solid(const platform::Canvas& canvas, const Bounds& pixels, Rgba8 colour) {
    const Bounds b = intersect(pixels, canvas_bounds(canvas));
    if (b.empty() || colour.a == 0) {
        return;
    }
    for (int y = b.y0; y < b.y1; ++y) {
        fill_span(row_of(canvas, y), b.x0, b.x1, colour);
    }
}

void fill_glyph(const platform::Canvas& canvas, const Bounds& pixels, Rgba8 colour,
                const Texture& texture, int texel_dx, int texel_dy) {
    const Bounds b = intersect(pixels, canvas_bounds(canvas));
    if (b.empty() || colour.a == 0) {
        return;
    }
    const std::uint32_t opaque = opaque_pixel(colour.r, colour.g, colour.b);
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint32_t* row = row_of(canvas, y);
        const std::uint8_t* coverage =
            texture.pixels + static_cast<std::ptrdiff_t>(y + texel_dy) * texture.width + texel_dx;
        for (int x = b.x0; x < b.x1; ++x) {
            const std::uint32_t t = coverage[x];
            if (t == 0) {
                continue;
            }
            // The fragment's alpha rounded to 8 bits before the blend, as it leaves the fragment
            // shader for the 8-bit framebuffer.
            const std::uint32_t alpha = div255(colour.a * t);
            if (alpha == 255) {
                row[x] = opaque;
            } else {
                blend_pixel(row[x],
                            Rgba8{colour.r, colour.g, colour.b, static_cast<std::uint8_t>(alpha)});
            }
        }
    }
}

void fill_affine(const platform::Canvas& canvas, const Bounds& pixels, const AffineRect& rect,
                 const Texture& texture) {
    const Bounds b = intersect(pixels, canvas_bounds(canvas));
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    if (b.empty() || width == 0.0f || height == 0.0f) {
        return;
    }
    const Vertex& o = rect.top_left;
    float base[6];
    float ddx[6];
    float ddy[6];
    const auto attributes = [](const Vertex& v, float out[6]) {
        for (int ch = 0; ch < 4; ++ch) {
            out[ch] = channel(v.col, ch * 8);
        }
        out[4] = v.u;
        out[5] = v.v;
    };
    float right[6];
    float below[6];
    attributes(o, base);
    attributes(rect.top_right, right);
    attributes(rect.bottom_left, below);
    for (int i = 0; i < 6; ++i) {
        ddx[i] = (right[i] - base[i]) / width;
        ddy[i] = (below[i] - base[i]) / height;
    }
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint32_t* row = row_of(canvas, y);
        const float dy = static_cast<float>(y) + 0.5f - rect.y0;
        for (int x = b.x0; x < b.x1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - rect.x0;
            float f[6];
            for (int i = 0; i < 6; ++i) {
                f[i] = base[i] + ddx[i] * dx + ddy[i] * dy;
            }
            const Texel t = sample(texture, f[4], f[5]);
            blend_pixel(row[x], f[0] * t.r, f[1] * t.g, f[2] * t.b, f[3] * t.a);
        }
    }
}

} // namespace tavrosel::ui::raster
