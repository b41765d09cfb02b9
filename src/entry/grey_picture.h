#pragma once

// Pictures for QR reading: PNG, JPEG and BMP recognised by their content, as 8-bit grey.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::entry {

struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row-major, width * height bytes, 0 = black
};

// Decodes PNG, JPEG or BMP bytes (the format from the signature, never a file name) and converts
// them to grey with the decoder's own luma conversion; alpha is dropped. Any other format, GIF
// included, fails. The error is the image decoder's description ("unknown image type", ...).
[[nodiscard]] Result<GreyPicture> decode_grey_picture(std::string_view bytes);

} // namespace tavrosel::entry
