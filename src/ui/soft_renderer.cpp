#include "ui/soft_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tavrosel::ui {

namespace {

constexpr std::uint64_t SEED = 0x9e3779b97f4a7c15ULL;

// Vertices are fingerprinted as their bytes, which must hold no padding.
static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32));

// A GL implementation-defined bound would do too; this only keeps the casts defined.
int truncate(float v) { return static_cast<int>(std::clamp(v, -1e9f, 1e9f)); }

std::uint8_t unorm8(float c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

bool same_position(const raster::Vertex& v, float x, float y) { return v.x == x && v.y == y; }

} // namespace

SoftRenderer::SoftRenderer(SoftRendererOptions options) : options_(options) {
    const ImVec4& c = options_.clear_colour;
    clear_pixel_ = raster::opaque_pixel(unorm8(c.x), unorm8(c.y), unorm8(c.z));
}

void SoftRenderer::install(ImGuiIO& io) {
    io.BackendRendererName = "tavrosel_soft";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

bool SoftRenderer::set_font_atlas(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // The renderer reads only the alpha; the RGBA copy that a bake may have made is four times
    // its size. ImGui makes it again from the alpha if a GL renderer asks for it.
    if (atlas.TexPixelsRGBA32 != nullptr) {
        ImGui::MemFree(atlas.TexPixelsRGBA32);
        atlas.TexPixelsRGBA32 = nullptr;
    }
    if (atlas.TexID == nullptr) {
        // Any id but null: ImGui cannot tell a draw list that lost its texture from null.
        atlas.SetTexID(reinterpret_cast<ImTextureID>(&textures_));
    }
    set_texture(atlas.TexID, raster::Texture{pixels, width, height, true});
    return true;
}

void SoftRenderer::set_texture(ImTextureID id, const raster::Texture& texture) {
    invalidated_ = true;
    for (TextureSlot& slot : textures_) {
        if (slot.id == id) {
            slot.texture = texture;
            return;
        }
    }
    textures_.push_back({id, texture});
}

void SoftRenderer::forget_texture(ImTextureID id) {
    invalidated_ = true;
    std::erase_if(textures_, [id](const TextureSlot& slot) { return slot.id == id; });
}

void SoftRenderer::invalidate() { invalidated_ = true; }

const raster::Texture* SoftRenderer::find_texture(ImTextureID id) const {
    for (const TextureSlot& slot : textures_) {
        if (slot.id == id) {
            return &slot.texture;
        }
    }
    return nullptr;
}

raster::Vertex SoftRenderer::vertex(const ImDrawVert& v) const {
    return {(v.pos.x - offset_.x) * scale_.x, (v.pos.y - offset_.y) * scale_.y, v.uv.x, v.uv.y,
            v.col};
}

// ---- recording: the frame's shapes, their boxes and the tiles' fingerprints ----

std::span<const platform::PixelRect> SoftRenderer::render(const ImDrawData& data,
                                                          const platform::Canvas& canvas) {
    rects_.clear();
    stats_ = {};
    if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0) {
        return {};
    }
    // The framebuffer the GL backend would draw into, and its projection of the display.
    const int fb_width = truncate(data.DisplaySize.x * data.FramebufferScale.x);
    const int fb_height = truncate(data.DisplaySize.y * data.FramebufferScale.y);
    fb_height_ = fb_height;
    offset_ = data.DisplayPos;
    scale_ =
        ImVec2(data.DisplaySize.x > 0 ? static_cast<float>(fb_width) / data.DisplaySize.x : 1,
               data.DisplaySize.y > 0 ? static_cast<float>(fb_height) / data.DisplaySize.y : 1);
    const raster::Bounds frame{0, 0, std::min(fb_width, canvas.width),
                               std::min(fb_height, canvas.height)};

    damage_.begin(canvas.width, canvas.height);
    prims_.clear();
    if (!frame.empty()) {
        record(data, frame);
    }

    // Words, not a struct: a struct's padding bytes would make the fingerprint random.
    const auto word = [](float f) {
        return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f));
    };
    const std::uint64_t key[] = {
        reinterpret_cast<std::uintptr_t>(canvas.pixels),
        static_cast<std::uint64_t>(canvas.width) << 32 | static_cast<std::uint32_t>(canvas.height),
        static_cast<std::uint64_t>(canvas.stride) << 32 | clear_pixel_,
        static_cast<std::uint64_t>(fb_width) << 32 | static_cast<std::uint32_t>(fb_height),
        word(offset_.x) << 32 | word(offset_.y),
        word(scale_.x) << 32 | word(scale_.y),
    };
    const std::uint64_t frame_key = fingerprint(key, sizeof key, SEED);
    const bool everything = invalidated_ || canvas.fresh || frame_key != drawn_frame_key_;
    for (const raster::Bounds& r : damage_.finish(everything)) {
        draw(canvas, r);
        rects_.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        stats_.changed_pixels += static_cast<std::int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
    }
    stats_.tiles = damage_.tiles();
    stats_.changed_tiles = damage_.changed_tiles();
    drawn_frame_key_ = frame_key;
    invalidated_ = false;
    return rects_;
}

void SoftRenderer::record(const ImDrawData& data, const raster::Bounds& frame) {
    for (int n = 0; n < data.CmdListsCount; ++n) {
        if (data.CmdLists[n] != nullptr) {
            record_commands(*data.CmdLists[n], frame);
        }
    }
}

void SoftRenderer::record_commands(const ImDrawList& list, const raster::Bounds& frame) {
    const int fb_height = fb_height_;
    const auto vertices = static_cast<unsigned>(list.VtxBuffer.Size);
    const auto indices = static_cast<unsigned>(list.IdxBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) {
            // As the GL backend: a reset has nothing to reset here; other callbacks run in the
            // order of the lists, but while the frame is read, before anything is drawn (nothing
            // of the client uses them to draw).
            if (cmd.UserCallback != ImDrawCallback_ResetRenderState) {
                cmd.UserCallback(&list, &cmd);
            }
            continue;
        }
        // The GL backend's scissor box, truncated to whole pixels exactly as it does, with the
        // y axis turned from OpenGL's bottom-up rows to the canvas's top-down ones.
        const ImVec2 min((cmd.ClipRect.x - offset_.x) * scale_.x,
                         (cmd.ClipRect.y - offset_.y) * scale_.y);
        const ImVec2 max((cmd.ClipRect.z - offset_.x) * scale_.x,
                         (cmd.ClipRect.w - offset_.y) * scale_.y);
        if (max.x <= min.x || max.y <= min.y) {
            continue;
        }
        const int sx = truncate(min.x);
        const int sw = truncate(max.x - min.x);
        const int sy = truncate(static_cast<float>(fb_height) - max.y);
        const int sh = truncate(max.y - min.y);
        const raster::Bounds clip =
            raster::intersect({sx, fb_height - (sy + sh), sx + sw, fb_height - sy}, frame);
        if (clip.empty()) {
            continue;
        }
        const raster::Texture* texture = find_texture(cmd.GetTexID());
        if (texture == nullptr || cmd.IdxOffset + cmd.ElemCount > indices ||
            cmd.VtxOffset >= vertices) {
            ++stats_.skipped_commands;
            continue;
        }
        const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
        const ImDrawVert* base = list.VtxBuffer.Data + cmd.VtxOffset;
        const unsigned available = vertices - cmd.VtxOffset;
        const auto load = [&](unsigned from, unsigned count, const ImDrawVert** out) {
            for (unsigned i = 0; i < count; ++i) {
                const unsigned k = idx[from + i];
                if (k >= available) {
                    return false;
                }
                out[i] = base + k;
            }
            return true;
        };
        unsigned k = 0;
        while (k + 3 <= cmd.ElemCount) {
            const ImDrawVert* tri[6];
            if (options_.fast_paths && k + 6 <= cmd.ElemCount && load(k, 6, tri) &&
                record_rect(tri, clip, *texture)) {
                k += 6;
                continue;
            }
            if (load(k, 3, tri)) {
                record_triangle(tri[0], tri[1], tri[2], clip, *texture);
            }
            k += 3;
        }
    }
}

// Two triangles that share a diagonal of an axis-aligned rectangle, with colours and texture
// coordinates affine over it (the same plane in both triangles), draw exactly what one rectangle
// kernel draws. ImGui's rectangles, glyphs and straight lines come this way.
bool SoftRenderer::record_rect(const ImDrawVert* const tri[6], const raster::Bounds& clip,
                               const raster::Texture& texture) {
    const auto in_second = [&](const ImDrawVert* v) {
        return v == tri[3] || v == tri[4] || v == tri[5];
    };
    const auto in_first = [&](const ImDrawVert* v) {
        return v == tri[0] || v == tri[1] || v == tri[2];
    };
    const ImDrawVert* own_first = nullptr;
    const ImDrawVert* own_second = nullptr;
    const ImDrawVert* shared[2] = {};
    int shared_count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!in_second(tri[i])) {
            if (own_first != nullptr) {
                return false;
            }
            own_first = tri[i];
        } else if (shared_count < 2) {
            shared[shared_count++] = tri[i];
        }
        if (!in_first(tri[3 + i])) {
            if (own_second != nullptr) {
                return false;
            }
            own_second = tri[3 + i];
        }
    }
    if (own_first == nullptr || own_second == nullptr || shared_count != 2 ||
        shared[0] == shared[1]) {
        return false;
    }
    const raster::Vertex p = vertex(*own_first);
    const raster::Vertex q = vertex(*own_second);
    const raster::Vertex s0 = vertex(*shared[0]);
    const raster::Vertex s1 = vertex(*shared[1]);
    // p and q opposite corners, the shared ones the other two.
    if (p.x == q.x || p.y == q.y) {
        return false;
    }
    const bool corners = (same_position(s0, p.x, q.y) && same_position(s1, q.x, p.y)) ||
                         (same_position(s0, q.x, p.y) && same_position(s1, p.x, q.y));
    if (!corners) {
        return false;
    }
    const float x0 = std::min(p.x, q.x);
    const float x1 = std::max(p.x, q.x);
    const float y0 = std::min(p.y, q.y);
    const float y1 = std::max(p.y, q.y);
    const ImDrawVert* by_corner[4] = {}; // (x0,y0) (x1,y0) (x0,y1) (x1,y1)
    for (const ImDrawVert* v : {own_first, own_second, shared[0], shared[1]}) {
        const raster::Vertex t = vertex(*v);
        by_corner[(t.x == x1 ? 1 : 0) + (t.y == y1 ? 2 : 0)] = v;
    }
    const ImDrawVert& tl = *by_corner[0];
    const ImDrawVert& tr = *by_corner[1];
    const ImDrawVert& bl = *by_corner[2];
    const ImDrawVert& br = *by_corner[3];
    for (int shift = 0; shift < 32; shift += 8) {
        const auto ch = [shift](const ImDrawVert& v) {
            return static_cast<int>((v.col >> shift) & 0xff);
        };
        if (ch(tl) + ch(br) != ch(tr) + ch(bl)) {
            return false;
        }
    }
    if (tl.uv.x + br.uv.x != tr.uv.x + bl.uv.x || tl.uv.y + br.uv.y != tr.uv.y + bl.uv.y) {
        return false;
    }

    Prim prim;
    prim.box = raster::intersect(raster::rect_pixels(x0, y0, x1, y1), clip);
    if (prim.box.empty()) {
        return true; // nothing of it shows
    }
    prim.texture = &texture;
    prim.v[0] = &tl;
    prim.v[1] = &tr;
    prim.v[2] = &bl;
    prim.v[3] = &br;
    prim.kind = Kind::AffineRect;
    const bool one_colour = tl.col == tr.col && tl.col == bl.col && tl.col == br.col;
    const bool one_texel =
        tl.uv.x == tr.uv.x && tl.uv.x == bl.uv.x && tl.uv.y == tr.uv.y && tl.uv.y == bl.uv.y;
    if (one_colour && one_texel) {
        const raster::Texel t = raster::sample(texture, tl.uv.x, tl.uv.y);
        if (t.r == 1.0f && t.g == 1.0f && t.b == 1.0f && t.a == 1.0f) {
            prim.kind = Kind::SolidRect;
        }
    } else if (one_colour && texture.alpha_only && tl.uv.x == bl.uv.x && tl.uv.y == tr.uv.y) {
        // A glyph: one texel a pixel, texel centres on pixel centres, so GL_LINEAR reads exactly
        // one texel. The atlas's power-of-two size makes these sums exact in floating point.
        const double tw = texture.width;
        const double th = texture.height;
        const double du = (static_cast<double>(tr.uv.x) - tl.uv.x) * tw;
        const double dv = (static_cast<double>(bl.uv.y) - tl.uv.y) * th;
        const double ox = static_cast<double>(tl.uv.x) * tw - x0;
        const double oy = static_cast<double>(tl.uv.y) * th - y0;
        if (du == static_cast<double>(x1 - x0) && dv == static_cast<double>(y1 - y0) &&
            ox == std::floor(ox) && oy == std::floor(oy) && std::fabs(ox) < 1e6 &&
            std::fabs(oy) < 1e6) {
            const int dx = static_cast<int>(ox);
            const int dy = static_cast<int>(oy);
            if (prim.box.x0 + dx >= 0 && prim.box.x1 + dx <= texture.width &&
                prim.box.y0 + dy >= 0 && prim.box.y1 + dy <= texture.height) {
                prim.kind = Kind::GlyphRect;
                prim.texel_dx = dx;
                prim.texel_dy = dy;
            }
        }
    }
    switch (prim.kind) {
    case Kind::SolidRect:
        ++stats_.solid_rects;
        break;
    case Kind::GlyphRect:
        ++stats_.glyph_rects;
        break;
    default:
        ++stats_.affine_rects;
        break;
    }
    add(prim);
    return true;
}

void SoftRenderer::record_triangle(const ImDrawVert* a, const ImDrawVert* b, const ImDrawVert* c,
                                   const raster::Bounds& clip, const raster::Texture& texture) {
    Prim prim;
    prim.box = raster::intersect(raster::triangle_box(vertex(*a), vertex(*b), vertex(*c)), clip);
    if (prim.box.empty()) {
        return;
    }
    prim.texture = &texture;
    prim.v[0] = a;
    prim.v[1] = b;
    prim.v[2] = c;
    ++stats_.triangles;
    add(prim);
}

void SoftRenderer::add(const Prim& prim) {
    // The fingerprint: its vertices, and where it is cut off, what it reads and how it is drawn.
    constexpr std::size_t VERTEX = sizeof(ImDrawVert);
    unsigned char bytes[4 * VERTEX + 3 * sizeof(std::uint64_t)];
    const int vertices = prim.kind == Kind::Triangle ? 3 : 4;
    std::size_t size = 0;
    for (int i = 0; i < vertices; ++i) {
        std::memcpy(bytes + size, prim.v[i], VERTEX);
        size += VERTEX;
    }
    const std::uint64_t extra[] = {
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(prim.box.x0)) << 32 |
            static_cast<std::uint32_t>(prim.box.y0),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(prim.box.x1)) << 32 |
            static_cast<std::uint32_t>(prim.box.y1),
        reinterpret_cast<std::uintptr_t>(prim.texture) ^ static_cast<std::uint64_t>(prim.kind),
    };
    std::memcpy(bytes + size, extra, sizeof extra);
    size += sizeof extra;
    damage_.add(prim.box, fingerprint(bytes, size, SEED));
    prims_.push_back(prim);
}

// ---- drawing ----

void SoftRenderer::draw(const platform::Canvas& canvas, const raster::Bounds& region) const {
    const raster::Bounds r = raster::intersect(region, {0, 0, canvas.width, canvas.height});
    if (r.empty()) {
        return;
    }
    // The clear colour, unless the first shape drawn here covers the region opaquely anyway (the
    // background of a full-screen window does: a whole frame's worth of writes saved).
    const Prim* first = nullptr;
    for (const Prim& prim : prims_) {
        if (!raster::intersect(prim.box, r).empty()) {
            first = &prim;
            break;
        }
    }
    const bool covered = first != nullptr && first->kind == Kind::SolidRect &&
                         (first->v[0]->col >> 24) == 0xff && raster::intersect(first->box, r) == r;
    if (!covered) {
        for (int y = r.y0; y < r.y1; ++y) {
            std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride;
            std::fill(row + r.x0, row + r.x1, clear_pixel_);
        }
    }
    for (const Prim& prim : prims_) {
        const raster::Bounds b = raster::intersect(prim.box, r);
        if (!b.empty()) {
            draw_prim(canvas, prim, b);
        }
    }
}

void SoftRenderer::draw_prim(const platform::Canvas& canvas, const Prim& prim,
                             const raster::Bounds& region) const {
    switch (prim.kind) {
    case Kind::Triangle:
        raster::triangle(canvas, vertex(*prim.v[0]), vertex(*prim.v[1]), vertex(*prim.v[2]),
                         *prim.texture, region);
        break;
    case Kind::SolidRect:
        raster::fill_solid(canvas, region, raster::unpack(prim.v[0]->col));
        break;
    case Kind::GlyphRect:
        raster::fill_glyph(canvas, region, raster::unpack(prim.v[0]->col), *prim.texture,
                           prim.texel_dx, prim.texel_dy);
        break;
    case Kind::AffineRect: {
        raster::AffineRect rect;
        rect.top_left = vertex(*prim.v[0]);
        rect.top_right = vertex(*prim.v[1]);
        rect.bottom_left = vertex(*prim.v[2]);
        rect.x0 = rect.top_left.x;
        rect.y0 = rect.top_left.y;
        rect.x1 = rect.top_right.x;
        rect.y1 = rect.bottom_left.y;
        raster::fill_affine(canvas, region, rect, *prim.texture);
        break;
    }
    }
}

} // namespace tavrosel::ui
