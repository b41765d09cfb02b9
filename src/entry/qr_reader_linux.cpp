#include <exception>

#include "entry/qr_reader.h"

// ZXing 1.4 returns UTF-8 from Result::text() only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace tavrosel::entry {

// ZXing's scan order is kept rather than sorted by position, because a small symbol nested
// inside a large one is reported (and meant to be read) first. With setReturnErrors it also
// reports the symbols it found but could not decode.
std::vector<QrSymbol> read_qr_symbols(const GreyPicture& picture) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setReturnErrors(true);
    const ZXing::ImageView view(picture.pixels.data(), picture.width, picture.height,
                                ZXing::ImageFormat::Lum);
    std::vector<QrSymbol> symbols;
    try {
        for (const auto& r : ZXing::ReadBarcodes(view, hints)) {
            QrSymbol s;
            s.valid = r.isValid();
            if (s.valid) {
                s.text = r.text();
            }
            symbols.push_back(std::move(s));
        }
    } catch (const std::exception&) {
        // The reader gave up on this picture (out of memory, for one); whatever it had is lost,
        // and the caller's finder check still tells whether a symbol is there.
        symbols.clear();
    }
    return symbols;
}

} // namespace tavrosel::entry
