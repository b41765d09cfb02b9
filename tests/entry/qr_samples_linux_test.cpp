// Real QR pictures from the shared sample folder (photos, rotations, BMP, several codes in one
// picture). Skipped when the folder is not there.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

// ZXing 1.4 returns UTF-8 from Result::text() only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "common/text.h"
#include "entry/grey_picture.h"
#include "entry/qr_decoder.h"

namespace tavrosel::entry {
namespace {

namespace fs = std::filesystem;

fs::path samples_dir() { return fs::path(TAVROSEL_SHARED_DIR) / "qr-samples"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// 38 holds a small symbol nested inside a large one, and its text file names only the inner
// symbol. The reader reports the outer symbol first, and the first readable symbol is the one
// submitted, so the outer symbol's text is what comes out.
const std::string OUTER_OF_38 =
    "[\xE5\xA4\x96\xE5\x81\xB4QR\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x89]\r\n"
    " \r\n*\xEF\xBE\x80\xEF\xBE\x9E\xEF\xBE\x8C\xEF\xBE\x9E\xEF\xBE\x99QR*\r\n"
    "http://d-qr.net/ex/";

// Pictures that the reader cannot decode without preprocessing of our own. Inverted symbols
// (light modules on dark) are not found at all, since nothing is inverted; the others (circular
// modules, no quiet zone, strong warping, a very dense symbol on curved paper) are found.
const std::map<std::string, std::string> UNREADABLE = {
    {"16", QR_NOT_FOUND},  {"22", QR_NOT_FOUND},  {"20", QR_UNREADABLE}, {"41", QR_UNREADABLE},
    {"44", QR_UNREADABLE}, {"50", QR_UNREADABLE}, {"55", QR_UNREADABLE}, {"56", QR_UNREADABLE},
    {"61", QR_UNREADABLE}, {"62", QR_UNREADABLE},
};

std::vector<fs::path> sample_pictures() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(samples_dir())) {
        const std::string ext = entry.path().extension().string();
        if ((ext == ".png" || ext == ".jpg" || ext == ".bmp") &&
            fs::exists(entry.path().parent_path() / (entry.path().stem().string() + ".txt"))) {
            out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(QrSamplesTest, DecodeToTheirText) {
    if (!fs::is_directory(samples_dir())) {
        GTEST_SKIP() << "no shared QR samples";
    }
    int decoded = 0;
    for (const fs::path& path : sample_pictures()) {
        const std::string stem = path.stem().string();
        const fs::path txt = path.parent_path() / (stem + ".txt");
        SCOPED_TRACE(path.filename().string());
        const auto result = read_qr_file(path.string());
        if (const auto u = UNREADABLE.find(stem); u != UNREADABLE.end()) {
            ASSERT_FALSE(result.ok()) << result.value();
            EXPECT_EQ(result.message(), u->second);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.message();
        // The dialog trims what it submits; the files hold the symbols' exact bytes.
        EXPECT_EQ(result.value(), stem == "38" ? OUTER_OF_38 : text::trim(slurp(txt)));
        ++decoded;
    }
    EXPECT_GT(decoded, 0);
}

// The same photos with every readable symbol painted over in mid grey: hands, text, stickers
// and backgrounds must not pass for a QR code.
TEST(QrSamplesTest, PhotosWithoutTheirSymbolHaveNone) {
    if (!fs::is_directory(samples_dir())) {
        GTEST_SKIP() << "no shared QR samples";
    }
    int painted = 0;
    for (const fs::path& path : sample_pictures()) {
        const auto picture = decode_grey_picture(slurp(path));
        ASSERT_TRUE(picture.ok()) << path;
        GreyPicture p = picture.value();
        const auto symbols = ZXing::ReadBarcodes(
            ZXing::ImageView(p.pixels.data(), p.width, p.height, ZXing::ImageFormat::Lum),
            ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        if (symbols.empty()) {
            continue;
        }
        SCOPED_TRACE(path.filename().string());
        for (const auto& s : symbols) {
            int x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
            for (const auto& pt : s.position()) {
                x0 = std::min(x0, pt.x);
                y0 = std::min(y0, pt.y);
                x1 = std::max(x1, pt.x);
                y1 = std::max(y1, pt.y);
            }
            const int margin = (x1 - x0) / 4 + 4; // the corners lie on the finders' outer edge
            for (int y = std::max(0, y0 - margin); y <= std::min(p.height - 1, y1 + margin); ++y) {
                for (int x = std::max(0, x0 - margin); x <= std::min(p.width - 1, x1 + margin);
                     ++x) {
                    p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                             static_cast<size_t>(x)] = 128;
                }
            }
        }
        const auto result = read_qr_picture(p);
        ASSERT_FALSE(result.ok()) << result.value();
        EXPECT_EQ(result.message(), QR_NOT_FOUND);
        ++painted;
    }
    EXPECT_GT(painted, 30);
}

} // namespace
} // namespace tavrosel::entry
