// The pictures of the demo exams, drawn here and served as PNG: a right triangle for a question
// and a 3 × 5 array of squares for a choice (15 is not prime: it is 3 rows of 5).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "demo_server.h"

namespace tavrosel::demo {

namespace {

// Draws two pictures into RGBA memory, encodes them as PNG and serves the bytes. The drawing calls
// build on each other: lines are made of small rectangles and rectangles of single dots, so
// clipping and colour order are handled in one place. Registration renders both pictures once, and
// the handlers then send the same stored strings for each request.
struct Canvas {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;
    // Filling all four channels with 255 starts the canvas as opaque white.
    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h) * 4, 255) {}
    void dot(int x, int y, std::uint32_t rgb) {
        // Dots outside the canvas are dropped, so shapes may run over an edge.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        // Rows are stored one after another, 4 bytes a pixel: on a 480 wide canvas the dot (2, 1)
        // starts at byte (480 + 2) * 4 = 1928.
        std::uint8_t* p =
            &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                  4];
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
        p[3] = 255;
    }
    // x1 and y1 are exclusive, so an end at or before its start draws nothing.
    void rect(int x0, int y0, int x1, int y1, std::uint32_t rgb) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                dot(x, y, rgb);
            }
        }
    }
    void line(double x0, double y0, double x1, double y1, double thickness, std::uint32_t rgb) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // About two steps per pixel leave no gaps. The added 1 keeps the divisor below from being
        // zero when both ends coincide.
        const int steps = static_cast<int>(length * 2) + 1;
        // Stamps are 2r + 1 pixels wide: thickness 1 gives 1 pixel, 3 gives 3 and 5 gives 5.
        const int r = static_cast<int>(thickness / 2);
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const int cx = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const int cy = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            rect(cx - r, cy - r, cx + r + 1, cy + r + 1, rgb);
        }
    }
};

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

constexpr std::uint32_t INK = 0x1e3a8a;
constexpr std::uint32_t FILL = 0xdbeafe;
constexpr std::uint32_t ACCENT = 0xdc2626;

// A right triangle, legs 3 and 4 units on a light grid: the picture of "Benar atau Salah".
Canvas triangle_picture() {
    Canvas c(480, 300);
    for (int x = 40; x <= 440; x += 40) {
        c.line(x, 20, x, 280, 1, 0xe2e8f0);
    }
    for (int y = 20; y <= 280; y += 40) {
        c.line(40, y, 440, y, 1, 0xe2e8f0);
    }
    // Legs of 3 and 4 squares of 60 pixels, the right angle at the bottom left.
    const double ax = 80, ay = 260, bx = 80 + 4 * 80, by = 260, cx = 80, cy = 260 - 3 * 80;
    // Fills row by row, widening from the top corner: at y = 140, t is 120 / 240 = 0.5 and the row
    // runs from x = 80 to 240.
    for (int y = static_cast<int>(cy); y <= static_cast<int>(ay); ++y) {
        const double t = (y - cy) / (ay - cy);
        c.rect(static_cast<int>(ax), y, static_cast<int>(ax + (bx - ax) * t), y + 1, FILL);
    }
    // The outline comes after the fill, so that it covers the fill's stepped edge.
    c.line(ax, ay, bx, by, 5, INK);
    c.line(ax, ay, cx, cy, 5, INK);
    c.line(bx, by, cx, cy, 5, INK);
    c.line(ax + 24, ay, ax + 24, ay - 24, 3, ACCENT);
    c.line(ax, ay - 24, ax + 24, ay - 24, 3, ACCENT);
    return c;
}

// Fifteen squares as 3 rows of 5.
Canvas array_picture() {
    Canvas c(260, 160);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            // A pitch of 48 by 46 leaves gaps of 8 pixels between squares of 40 by 38. The last
            // one ends at (247, 145), inside the canvas.
            const int x = 15 + col * 48;
            const int y = 15 + row * 46;
            c.rect(x, y, x + 40, y + 38, INK);
            // Inset by 4 pixels on each side, which leaves the darker square showing as a border.
            c.rect(x + 4, y + 4, x + 36, y + 34, FILL);
        }
    }
    return c;
}

} // namespace

// Expects width * height * 4 bytes in rows without padding. If encoding fails, the result is an
// empty string.
std::string png_picture(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(append_bytes, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

void register_media_routes(httplib::Server& server) {
    // Static storage lets the handlers use the strings without capturing them, long after this
    // function has returned.
    static const std::string TRIANGLE_PNG = [] {
        const Canvas c = triangle_picture();
        return png_picture(c.width, c.height, c.rgba);
    }();
    static const std::string ARRAY_PNG = [] {
        const Canvas c = array_picture();
        return png_picture(c.width, c.height, c.rgba);
    }();
    server.Get(TRIANGLE_PICTURE_PATH, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(TRIANGLE_PNG, "image/png");
    });
    server.Get(ARRAY_PICTURE_PATH, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ARRAY_PNG, "image/png");
    });
}

} // namespace tavrosel::demo
