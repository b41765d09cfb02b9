// The QR dialog's decoding on pictures made in the test. Linux build only: the pictures come
// from ZXing's writer, which the Windows build lacks (no ZXing and no QR encoder among Debian's
// sources here); the Windows build reads the shared samples and the fixture files instead.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "entry/qr_decoder.h"

// ZXing 1.4 returns UTF-8 from Result::text() only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "entry/qr_finder.h"
#include "qr_pictures.h"
#include "testing/scoped_env.h"

namespace tavrosel::entry {
namespace {

using namespace tavrosel::entry::testing;
namespace fs = std::filesystem;

const std::string ADDRESS = "https://ujian.sekolah.example/cbt/exam/XYZ9";

fs::path fixture(const char* name) { return fs::path(TAVROSEL_FIXTURES_DIR) / "qr" / name; }

TEST(QrDecoderTest, AcceptedFormatsByContent) {
    const GreyPicture code = qr_picture(ADDRESS);
    struct Case {
        const char* name;
        FileKind kind;
    };
    const Case cases[] = {
        {"grey PNG", FileKind::Png},
        {"RGBA PNG, alpha dropped", FileKind::PngRgba},
        {"JPEG", FileKind::Jpeg},
        {"BMP", FileKind::Bmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read_qr_bytes(encode_picture(code, c.kind));
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(result.value(), ADDRESS);
    }
}

TEST(QrDecoderTest, FilesAreRecognisedByContentNotName) {
    // A PNG saved under a .jpg name.
    const auto png = read_qr_file(fixture("png_named.jpg").string());
    ASSERT_TRUE(png.ok()) << png.message();
    EXPECT_EQ(png.value(), ADDRESS);

    // A real GIF of the same symbol is refused with the decoder's own description.
    const auto gif = read_qr_file(fixture("token.gif").string());
    ASSERT_FALSE(gif.ok());
    EXPECT_EQ(gif.message(), std::string(QR_BAD_FORMAT_PREFIX) + "unknown image type");
}

TEST(QrDecoderTest, FileAndFormatErrors) {
    const auto missing =
        read_qr_file((fs::path(TAVROSEL_FIXTURES_DIR) / "qr" / "tidak-ada.png").string());
    EXPECT_EQ(missing.message(), std::string(QR_READ_FAILED_PREFIX) + "No such file or directory");

    const auto folder = read_qr_file(fixture("").string());
    EXPECT_EQ(folder.message(), std::string(QR_READ_FAILED_PREFIX) + "Is a directory");

    for (const std::string& bytes : {std::string(), std::string("bukan gambar"),
                                     std::string("\x89PNG\r\n\x1a\n", 8) + "terpotong"}) {
        SCOPED_TRACE(bytes);
        const auto r = read_qr_bytes(bytes);
        ASSERT_FALSE(r.ok());
        const std::string& message = r.message();
        ASSERT_TRUE(message.starts_with(QR_BAD_FORMAT_PREFIX)) << message;
        EXPECT_GT(message.size(), std::string(QR_BAD_FORMAT_PREFIX).size());
    }
}

// A 1x1 grey PNG (pixel 0x80) whose pixel data follows an empty IDAT chunk; PNG allows empty
// IDAT chunks, and the decoder once copied the empty one into a buffer it had not allocated yet.
TEST(QrDecoderTest, PngWithEmptyDataChunkDecodes) {
    const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
        0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54, 0x35,
        0xaf, 0x06, 0x1e, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63,
        0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xcd, 0x72, 0xb6, 0x00, 0x00, 0x00,
        0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const auto picture =
        decode_grey_picture(std::string_view(reinterpret_cast<const char*>(png), sizeof png));
    ASSERT_TRUE(picture.ok()) << picture.message();
    EXPECT_EQ(picture->width, 1);
    EXPECT_EQ(picture->height, 1);
    EXPECT_EQ(picture->pixels, std::vector<std::uint8_t>{0x80});
    EXPECT_EQ(
        read_qr_bytes(std::string_view(reinterpret_cast<const char*>(png), sizeof png)).message(),
        QR_NOT_FOUND);
}

// A JPEG Huffman table holds at most 256 codes; one announcing 16 * 255 once overran the decoder's
// table. Such a file is refused like any other broken picture.
TEST(QrDecoderTest, JpegWithOversizedHuffmanTableIsRefused) {
    std::string table("\xFF\xC4\x00\x13\x00", 5);
    table += std::string(16, '\xFF') + std::string(64, '\0');
    // The decoder also takes fill bytes before the start-of-image marker.
    for (const std::string& soi : {std::string("\xFF\xD8"), std::string("\xFF\xFF\xFF\xD8")}) {
        SCOPED_TRACE(soi.size());
        EXPECT_EQ(read_qr_bytes(soi + table).message(),
                  std::string(QR_BAD_FORMAT_PREFIX) + "bad DHT header");
    }
}

// A data chunk announcing 1 GiB in a file of a few bytes: the decoder once reserved the whole
// announced size before it found the data missing. Refused with the decoder's own reason.
TEST(QrDecoderTest, PngDataChunkLongerThanFileIsRefused) {
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    png += std::string("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00", 13);
    png += std::string("\x3a\x7e\x9b\x55\x40\x00\x00\x00IDAT\x78\x9c", 14);
    EXPECT_EQ(read_qr_bytes(png).message(), std::string(QR_BAD_FORMAT_PREFIX) + "outofdata");
}

// ---- decompression bombs ----

std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void put_chunk(std::string& png, const char* type, std::string_view data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + std::string(data);
    png += body;
    put_be32(png, crc32_of(body));
}

// A zlib stream of `count` zero bytes in a few megabytes: one literal zero, then copies of 258
// bytes at distance 1 (fixed Huffman codes, RFC 1951 3.2.6), the rest as literals.
std::string zlib_zeros(std::uint64_t count) {
    std::string out("\x78\x01", 2);
    std::uint32_t bits = 0;
    int used = 0;
    const auto put = [&](std::uint32_t value, int n) { // LSB first
        bits |= value << used;
        used += n;
        while (used >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            used -= 8;
        }
    };
    const auto put_code = [&](std::uint32_t code, int n) { // Huffman codes go MSB first
        for (int i = n - 1; i >= 0; --i) {
            put((code >> i) & 1u, 1);
        }
    };
    put(1, 1);         // final block
    put(1, 2);         // fixed Huffman
    put_code(0x30, 8); // literal 0
    std::uint64_t left = count - 1;
    for (; left >= 258; left -= 258) {
        put_code(0xC5, 8); // length 258 (code 285)
        put_code(0, 5);    // distance 1
    }
    for (; left > 0; --left) {
        put_code(0x30, 8);
    }
    put_code(0, 7); // end of block
    if (used > 0) {
        out += static_cast<char>(bits & 0xFF);
    }
    const std::uint32_t b = static_cast<std::uint32_t>(count % 65521);
    put_be32(out, (b << 16) | 1u); // Adler-32 of zeros
    return out;
}

// A complete, valid 8-bit grey PNG of `width` x `height` black pixels; `data` false leaves the
// image data out (the header alone).
std::string black_png(std::uint32_t width, std::uint32_t height, bool data = true) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);
    put_chunk(png, "IHDR", header);
    if (data) {
        put_chunk(png, "IDAT", zlib_zeros(static_cast<std::uint64_t>(height) * (width + 1)));
    }
    put_chunk(png, "IEND", "");
    return png;
}

TEST(QrDecoderTest, PictureOverThePixelLimitIsRefusedFromItsHeader) {
    // The bomb: 900 million pixels in under 6 MB, a valid PNG that would decode.
    const std::string bomb = black_png(30'000, 30'000);
    ASSERT_LT(bomb.size(), 6'000'000u);
    ASSERT_EQ(read_qr_bytes(black_png(64, 48)).message(), QR_NOT_FOUND); // the maker is sound

    const std::string too_large =
        "Gambar terlalu besar untuk dipindai (30000 \xC3\x97 30000 piksel, "
        "maksimal 40 juta piksel). Pilih gambar yang lebih kecil atau "
        "potong bagian QR Code-nya.";
    EXPECT_EQ(read_qr_bytes(bomb).message(), too_large);
    tavrosel::testing::TempDir dir;
    { std::ofstream(dir.file("bom.png"), std::ios::binary) << bomb; }
    EXPECT_EQ(read_qr_file(dir.file("bom.png")).message(), too_large);
    EXPECT_EQ(decode_grey_picture(bomb).message(), "picture too large");

    // The same declared size in a JPEG and a BMP header.
    std::string jpeg = encode_picture(blank_picture(16, 8), FileKind::Jpeg);
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, std::string("\x75\x30\x75\x30", 4));
    EXPECT_EQ(read_qr_bytes(jpeg).message(), too_large);
    std::string bmp = encode_picture(blank_picture(16, 8), FileKind::Bmp);
    bmp.replace(18, 8, std::string("\x30\x75\x00\x00\x30\x75\x00\x00", 8));
    EXPECT_EQ(read_qr_bytes(bmp).message(), too_large);

    // The limit itself is decoded (here it finds no data); one column more is not.
    EXPECT_EQ(read_qr_bytes(black_png(8000, 5000, false)).message().rfind(QR_BAD_FORMAT_PREFIX, 0),
              0u);
    EXPECT_EQ(
        read_qr_bytes(black_png(8001, 5000, false)).message().rfind("Gambar terlalu besar", 0), 0u);
}

TEST(QrDecoderTest, TextIsTrimmed) {
    const auto r = read_qr_picture(qr_picture("  UJIAN-2024 \r\n"));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.value(), "UJIAN-2024");
}

TEST(QrDecoderTest, BlankFirstSymbolIsSkipped) {
    GreyPicture canvas = blank_picture(400, 200);
    paste(canvas, qr_picture("   ", 5), 0, 0);
    paste(canvas, qr_picture("KODE-B", 5), 200, 40);
    // Precondition: the reader reports the blank symbol first.
    const auto found =
        ZXing::ReadBarcodes(ZXing::ImageView(canvas.pixels.data(), canvas.width, canvas.height,
                                             ZXing::ImageFormat::Lum),
                            ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(found[0].text(), "   ");

    const auto r = read_qr_bytes(encode_picture(canvas, FileKind::Png));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.value(), "KODE-B");
}

TEST(QrDecoderTest, FoundButUnreadable) {
    const GreyPicture code = qr_picture(ADDRESS + "?token=ABCDEFGHIJKLMNOPQRSTUVWXYZ", 6);
    const int modules = code.width / 6; // symbol plus quiet zone
    struct Case {
        const char* name;
        GreyPicture picture;
    };
    GreyPicture smudged = code;
    // A blot over the middle, more than the error correction can repair; finders untouched.
    fill(smudged, code.width * 3 / 10, code.height * 3 / 10, code.width * 4 / 10,
         code.height * 4 / 10, 0);
    GreyPicture scratched = code;
    fill(scratched, code.width * 4 / 10, 0, code.width / 5, code.height, 255);
    // Cut at the bottom through the lower finder: two finders are left.
    const GreyPicture cropped = crop(code, 0, 0, code.width, code.height - 6 * (4 + 4));
    Case cases[] = {
        {"blot in the middle", smudged},
        {"white band through the symbol", scratched},
        {"cropped through a finder", cropped},
        {"only blanks", qr_picture("    ")},
    };
    ASSERT_GT(modules, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_qr_bytes(encode_picture(c.picture, FileKind::Png));
        ASSERT_FALSE(r.ok()) << r.value();
        EXPECT_EQ(r.message(), QR_UNREADABLE);
    }
}

TEST(QrDecoderTest, NoSymbol) {
    GreyPicture lines = blank_picture(300, 200);
    // Text-like strokes and a checkerboard: dark-light runs, but no nested squares.
    for (int row = 0; row < 8; ++row) {
        for (int word = 0; word < 12; ++word) {
            fill(lines, 10 + word * 24 + (row * 7) % 9, 12 + row * 22, 4 + (word * 5 + row) % 14, 9,
                 30);
        }
    }
    GreyPicture board = blank_picture(240, 240);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            if ((x + y) % 2 == 0) {
                fill(board, x * 20, y * 20, 20, 20, 0);
            }
        }
    }
    // A lone finder pattern (7x7 modules) is not a symbol.
    GreyPicture finder = blank_picture(120, 120);
    fill(finder, 30, 30, 56, 56, 0);
    fill(finder, 38, 38, 40, 40, 255);
    fill(finder, 46, 46, 24, 24, 0);
    struct Case {
        const char* name;
        GreyPicture picture;
    };
    const Case cases[] = {
        {"white", blank_picture(200, 150)},
        {"black", blank_picture(64, 64, 0)},
        {"tiny", blank_picture(1, 1, 90)},
        {"text-like strokes", lines},
        {"checkerboard", board},
        {"one finder pattern", finder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_qr_bytes(encode_picture(c.picture, FileKind::Png));
        ASSERT_FALSE(r.ok()) << r.value();
        EXPECT_EQ(r.message(), QR_NOT_FOUND);
    }
}

} // namespace
} // namespace tavrosel::entry
