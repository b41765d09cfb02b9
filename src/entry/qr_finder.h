#pragma once

// Tells "a QR code is in the picture" apart from "there is none" when the QR reader returns
// nothing: the reader drops a symbol it found but could not decode, so this looks for the
// symbol's finder patterns (the nested squares in three corners) on its own. It never changes
// what is decoded.

#include <cstdint>
#include <vector>

#include "entry/grey_picture.h"

namespace tavrosel::entry {

struct FinderPattern {
    float x = 0; // centre, in pixels
    float y = 0;
    float module_size = 0; // estimated width of one module, in pixels
    int hits = 0;          // scan lines that confirmed it
};

// Black or white per pixel, by a local-average threshold (a global one for pictures under
// 40 pixels on a side). Dark modules on a light background are black; nothing is inverted.
[[nodiscard]] std::vector<std::uint8_t> binarize(const GreyPicture& picture); // 1 = black

// Finder patterns confirmed across rows, columns and a diagonal with the 1:1:3:1:1 run ratio.
[[nodiscard]] std::vector<FinderPattern> find_finder_patterns(const GreyPicture& picture);

// True when at least two confirmed finder patterns of similar size lie a plausible symbol width
// apart (10 to 260 modules). Every whole symbol has three; one cut at an edge keeps two, and it
// is exactly the cut symbol that must be told apart from a picture without any.
[[nodiscard]] bool looks_like_qr_symbol(const std::vector<FinderPattern>& patterns);

} // namespace tavrosel::entry
