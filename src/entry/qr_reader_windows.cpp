#include <memory>

#include <zbar.h>

#include "entry/qr_reader.h"

namespace tavrosel::entry {

namespace {

// In C++, zbar.h declares its C interface inside namespace zbar.
using namespace zbar;

struct ScannerFree {
    void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct ImageFree {
    void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

} // namespace

// ZBar reports only the symbols it decoded (no "found but unreadable" result), in its own scan
// order; the caller's finder check covers the rest. ZBar has turned the symbol's bytes into UTF-8
// by the character set the symbol names, or by its own guess (UTF-8, then Shift JIS, Latin-1).
std::vector<QrSymbol> read_qr_symbols(const GreyPicture& picture) {
    using namespace zbar;
    std::vector<QrSymbol> symbols;
    std::unique_ptr<zbar_image_scanner_t, ScannerFree> scanner(zbar_image_scanner_create());
    std::unique_ptr<zbar_image_t, ImageFree> image(zbar_image_create());
    if (!scanner || !image) {
        return symbols;
    }
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), static_cast<unsigned>(picture.width),
                        static_cast<unsigned>(picture.height));
    // ZBar only reads the pixels; the picture outlives the image, which frees nothing of it.
    zbar_image_set_data(image.get(), picture.pixels.data(),
                        static_cast<unsigned long>(picture.pixels.size()), nullptr);
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return symbols;
    }
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image.get()); s != nullptr;
         s = zbar_symbol_next(s)) {
        if (zbar_symbol_get_type(s) != ZBAR_QRCODE) {
            continue;
        }
        QrSymbol symbol;
        symbol.valid = true;
        symbol.text.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

} // namespace tavrosel::entry
