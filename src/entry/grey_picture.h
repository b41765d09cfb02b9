#pragma once

// Pictures for QR reading: PNG, JPEG and BMP recognised by their content, as 8-bit grey.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::entry {

// The most pixels a picture may have to be decoded: a 40-megapixel photo. Decoding holds the
// picture several times over (the decoder's colour buffer, the grey copy, the reader's own), so a
// small compressed file declaring 30000 x 30000 would take gigabytes and freeze the window.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 40'000'000;

struct PictureSize {
    int width = 0;
    int height = 0;
    [[nodiscard]] std::uint64_t pixels() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
};

// The size a PNG, JPEG or BMP file declares in its header, read without decoding anything;
// nothing when the header is not one of those.
[[nodiscard]] std::optional<PictureSize> picture_size(std::string_view bytes);

struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row-major, width * height bytes, 0 = black
};

// Decodes PNG, JPEG or BMP bytes (the format from the signature, never a file name) and converts
// them to grey with the decoder's own luma conversion; alpha is dropped. Any other format, GIF
// included, fails. The error is the image decoder's description ("unknown image type", ...); a
// picture declaring more than MAX_PICTURE_PIXELS is refused before decoding ("picture too large").
[[nodiscard]] Result<GreyPicture> decode_grey_picture(std::string_view bytes);

} // namespace tavrosel::entry
