#pragma once

// Two pictures of the same frame compared pixel by pixel, within the noise that two correct
// rasterisers leave along anti-aliased fringes (the CPU renderer against ImGui's OpenGL 3 backend
// on Mesa: one step off on a fraction of a percent of the pixels, a handful two, none more).
//
// A pixel matches when no colour channel differs by more than PIXEL_TOLERANCE steps (of 255), and
// at most MAX_OUTLIERS pixels of a picture may differ more. MAX_OUTLIERS leaves room for a driver
// that breaks a tie at an edge the other way on a few single pixels; a wrong blend, a lost or
// shifted clip rectangle, a glyph one pixel off or a missing shape of a few pixels differ by far
// more, on far more pixels.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tavrosel::testing {

inline constexpr int PIXEL_TOLERANCE = 2;
inline constexpr std::int64_t MAX_OUTLIERS = 16;

using Picture =
    std::vector<std::uint32_t>; // 0x..RRGGBB (the top byte is ignored), rows from the top

struct Comparison {
    std::int64_t outliers = 0;  // pixels beyond PIXEL_TOLERANCE
    std::int64_t differing = 0; // pixels not equal at all
    int max_channel = 0;
    int first_x = -1; // of the first outlier
    int first_y = -1;

    [[nodiscard]] bool within_noise() const { return outliers <= MAX_OUTLIERS; }
};

// `a` and `b` hold the same number of pixels, `width` a row.
inline Comparison compare_pictures(const Picture& a, const Picture& b, int width) {
    Comparison c;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int da = static_cast<int>((a[i] >> shift) & 0xff);
            const int db = static_cast<int>((b[i] >> shift) & 0xff);
            worst = std::max(worst, std::abs(da - db));
        }
        if (worst > 0) {
            ++c.differing;
        }
        if (worst > PIXEL_TOLERANCE) {
            if (c.outliers == 0) {
                c.first_x = static_cast<int>(i % static_cast<std::size_t>(width));
                c.first_y = static_cast<int>(i / static_cast<std::size_t>(width));
            }
            ++c.outliers;
        }
        c.max_channel = std::max(c.max_channel, worst);
    }
    return c;
}

} // namespace tavrosel::testing
