// The shared QR samples through the Windows build's reader (ZBar): every picture that ZBar alone
// reads gives the same text through the QR dialog's decoding, and nothing is lost on the way.
// ZXing reads more of them (the Linux build's sample test); the count here guards against a
// regression of the ZBar build itself.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <zbar.h>

#include "common/text.h"
#include "entry/grey_picture.h"
#include "entry/qr_decoder.h"
#include "platform/files.h"

namespace tavrosel::entry {
namespace {

namespace fs = std::filesystem;

fs::path samples_dir() { return platform::fs_path(TAVROSEL_SHARED_DIR) / "qr-samples"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The first QR text ZBar itself reports for the grey picture, untouched; empty when none.
std::string zbar_alone(const GreyPicture& p) {
    using namespace zbar;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height));
    zbar_image_set_data(image, p.pixels.data(), static_cast<unsigned long>(p.pixels.size()),
                        nullptr);
    std::string text;
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s != nullptr;
             s = zbar_symbol_next(s)) {
            std::string t(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
            if (!text::trim(t).empty()) {
                text = t;
                break;
            }
        }
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return text;
}

TEST(QrSamplesWindowsTest, EverySampleZBarReadsComesThroughTheDialogUnchanged) {
    if (!fs::is_directory(samples_dir())) {
        GTEST_SKIP() << "no shared QR samples";
    }
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(samples_dir())) {
        const auto ext = entry.path().extension();
        if (ext == ".png" || ext == ".jpg" || ext == ".bmp") {
            pictures.push_back(entry.path());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    int read = 0;
    int matching_text_file = 0;
    for (const fs::path& path : pictures) {
        SCOPED_TRACE(platform::utf8_string(path.filename()));
        const auto picture = decode_grey_picture(slurp(path));
        ASSERT_TRUE(picture.ok()) << picture.message();
        const std::string alone = zbar_alone(*picture);
        const auto dialog = read_qr_file(platform::utf8_string(path));
        if (alone.empty()) {
            // Not read: one of the dialog's two messages, never a text ZBar did not give.
            ASSERT_FALSE(dialog.ok()) << dialog.value();
            EXPECT_TRUE(dialog.message() == QR_NOT_FOUND || dialog.message() == QR_UNREADABLE)
                << dialog.message();
            continue;
        }
        ASSERT_TRUE(dialog.ok()) << dialog.message();
        EXPECT_EQ(*dialog, text::trim(alone));
        ++read;
        fs::path txt = path;
        txt.replace_extension(".txt");
        if (fs::exists(txt) && text::trim(slurp(txt)) == *dialog) {
            ++matching_text_file;
        }
    }
    // Measured with this ZBar build on the 54 samples: 41 read, 39 of them exactly as their text
    // files say (ZXing on Linux: 44).
    std::printf("read %d, as their text files %d\n", read, matching_text_file);
    EXPECT_GE(read, 41);
    EXPECT_GE(matching_text_file, 39);
}

} // namespace
} // namespace tavrosel::entry
