// Pictures in questions: the four formats by content, the size limit read from the header before
// anything is decoded, the scale-down, and the size a picture is drawn at.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "ui/picture.h"
#include "ui/picture_shelf.h"

namespace tavrosel::testing {
namespace {

using Pixels = std::vector<std::uint8_t>;

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

// w × h pixels of one colour, the top-left pixel another (so orientation shows).
Pixels pixels(int w, int h, std::uint32_t rgb, std::uint32_t corner) {
    Pixels p;
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t c = i == 0 ? corner : rgb;
        p.insert(p.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c), 255});
    }
    return p;
}

std::string png(int w, int h, const Pixels& p) {
    std::string out;
    stbi_write_png_to_func(append, &out, w, h, 4, p.data(), w * 4);
    return out;
}
std::string bmp(int w, int h, const Pixels& p) {
    std::string out;
    stbi_write_bmp_to_func(append, &out, w, h, 4, p.data());
    return out;
}
std::string jpeg(int w, int h, const Pixels& p) {
    std::string out;
    stbi_write_jpg_to_func(append, &out, w, h, 4, p.data(), 95);
    return out;
}

// A GIF of 2 × 2 pixels with two frames: every pixel of the first is palette entry 1 (red), of
// the second entry 2 (green). Each pixel code is preceded by a clear code, so the LZW codes stay
// 3 bits wide and can be packed by hand.
std::string two_frame_gif() {
    std::string g = "GIF89a";
    g += std::string("\x02\x00\x02\x00", 4);
    g += std::string("\xf1\x00\x00", 3); // global table of 4 colours
    g += std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
    const auto frame = [&g](unsigned index) {
        g += std::string("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);
        g += '\x02'; // minimum code size: clear = 4, end = 5
        std::vector<unsigned> codes;
        for (int i = 0; i < 4; ++i) {
            codes.push_back(4);
            codes.push_back(index);
        }
        codes.push_back(5);
        std::string data;
        unsigned bits = 0, count = 0;
        for (unsigned c : codes) {
            bits |= c << count;
            count += 3;
            while (count >= 8) {
                data += static_cast<char>(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0) {
            data += static_cast<char>(bits & 0xff);
        }
        g += static_cast<char>(data.size());
        g += data;
        g += '\x00';
    };
    frame(1);
    frame(2);
    g += ';';
    return g;
}

// The headers of a 24-bit BMP of w × h pixels without its pixel rows.
std::string bmp_header(std::uint32_t w, std::uint32_t h) {
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string b = "BM" + le32(54) + le32(0) + le32(54);
    b += le32(40) + le32(w) + le32(h) + std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(0) +
         le32(2835) + le32(2835) + le32(0) + le32(0);
    return b;
}

std::uint32_t rgb_at(const ui::Picture& p, int x, int y) {
    const std::uint8_t* q = &p.rgba[static_cast<size_t>(y * p.width + x) * 4];
    return (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance) {
            return false;
        }
    }
    return true;
}

TEST(PictureTest, EachFormatIsRecognisedByItsContentAndDecodedToRgba) {
    const Pixels p = pixels(5, 3, 0x2563eb, 0xffffff);
    struct Case {
        const char* name;
        std::string bytes;
        int tolerance; // JPEG is lossy
    } cases[] = {
        {"png", png(5, 3, p), 0},
        {"bmp", bmp(5, 3, p), 0},
        {"jpeg", jpeg(5, 3, p), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ui::read_picture_size(c.bytes), (ui::PictureSize{5, 3}));
        auto decoded = ui::decode_picture(c.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.message();
        EXPECT_EQ(decoded->size, (ui::PictureSize{5, 3}));
        ASSERT_EQ(decoded->width, 5);
        ASSERT_EQ(decoded->height, 3);
        ASSERT_EQ(decoded->rgba.size(), 5u * 3u * 4u);
        EXPECT_TRUE(near(rgb_at(*decoded, 0, 0), 0xffffff, c.tolerance));
        EXPECT_TRUE(near(rgb_at(*decoded, 4, 2), 0x2563eb, c.tolerance));
    }
}

TEST(PictureTest, AGifShowsItsFirstFrame) {
    const std::string gif = two_frame_gif();
    ASSERT_EQ(ui::read_picture_size(gif), (ui::PictureSize{2, 2}));
    auto decoded = ui::decode_picture(gif);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rgb_at(*decoded, i % 2, i / 2), 0xff0000u) << i;
    }
}

TEST(PictureTest, BrokenOrForeignBytesAreRefused) {
    const std::string good = png(4, 4, pixels(4, 4, 0, 0));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "<html>Halaman login Wi-Fi</html>"},
        {"png cut after its header", good.substr(0, 40)},
        {"psd", "8BPS" + std::string(40, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ui::decode_picture(c.bytes).ok());
    }
}

// The limit is judged on the header: a file that only claims to be huge is refused with the
// short text at once, without the gigabytes its pixels would take.
TEST(PictureTest, PicturesOverSixteenMegapixelsAreRefusedFromTheHeader) {
    EXPECT_EQ(ui::read_picture_size(bmp_header(4096, 4096)), (ui::PictureSize{4096, 4096}));
    EXPECT_LE((ui::PictureSize{4096, 4096}).pixels(), ui::MAX_PICTURE_PIXELS);
    EXPECT_GT((ui::PictureSize{4097, 4096}).pixels(), ui::MAX_PICTURE_PIXELS);

    auto refused = ui::decode_picture(bmp_header(30000, 30000));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "Gambar terlalu besar untuk ditampilkan (30000 × 30000 piksel).");
    EXPECT_EQ(ui::decode_picture(bmp_header(4097, 4096)).message(),
              "Gambar terlalu besar untuk ditampilkan (4097 × 4096 piksel).");
}

TEST(PictureTest, LongPicturesAreScaledDownToTheTextureLimitKeepingTheirSize) {
    // Left half red, right half blue, fully opaque; a transparent column must not darken it.
    Pixels p;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool clear = x == 0;
            const std::uint32_t c = x < 20 ? 0xff0000 : 0x0000ff;
            p.insert(p.end(), {static_cast<std::uint8_t>(clear ? 0 : c >> 16),
                               static_cast<std::uint8_t>(clear ? 0 : c >> 8),
                               static_cast<std::uint8_t>(clear ? 0 : c),
                               static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    }
    auto decoded = ui::decode_picture(png(40, 10, p), 20);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->size, (ui::PictureSize{40, 10}));
    EXPECT_EQ(decoded->width, 20);
    EXPECT_EQ(decoded->height, 5);
    EXPECT_EQ(rgb_at(*decoded, 0, 0), 0xff0000u); // half transparent, colour kept
    EXPECT_EQ(decoded->rgba[3], 128);
    EXPECT_EQ(rgb_at(*decoded, 5, 2), 0xff0000u);
    EXPECT_EQ(rgb_at(*decoded, 15, 2), 0x0000ffu);
}

TEST(PictureTest, APictureFillsTheColumnButIsNeverDrawnBeyondItsSizeTimesTheZoom) {
    struct Case {
        ui::PictureSize size;
        float avail;
        float zoom;
        ImVec2 want;
    } cases[] = {
        {{800, 400}, 600, 1.0f, {600, 300}},  // wider than the column: fits it
        {{200, 100}, 600, 1.0f, {200, 100}},  // narrower: its own size
        {{200, 100}, 600, 1.25f, {250, 125}}, // ... times the zoom
        {{200, 100}, 220, 1.25f, {220, 110}}, // ... within the column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width * 1000 + static_cast<int>(c.avail));
        const ImVec2 got = ui::picture_draw_size(c.size, c.avail, c.zoom);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
    }
}

} // namespace
} // namespace tavrosel::testing
