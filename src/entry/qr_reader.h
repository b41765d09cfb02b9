#pragma once

// The QR detector and decoder of the system's build: ZXing on Linux (qr_reader_linux.cpp), ZBar
// on Windows (qr_reader_windows.cpp), where no ZXing source is to be had. Both prepare the grey
// picture with their own binarisation; neither is given anything else.

#include <string>
#include <vector>

#include "entry/grey_picture.h"

namespace tavrosel::entry {

struct QrSymbol {
    bool valid = false; // decoded; a symbol found but not decoded is reported invalid
    std::string text;   // the decoded text (UTF-8 as the reader gives it), when valid
};

// Every QR symbol the reader finds in `picture`, in the reader's own order (the same on every run
// for the same picture). A reader that drops undecodable symbols reports only the decoded ones;
// the caller's finder-pattern check tells those cases apart. Never throws.
[[nodiscard]] std::vector<QrSymbol> read_qr_symbols(const GreyPicture& picture);

} // namespace tavrosel::entry
