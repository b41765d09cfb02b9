#pragma once

// Pictures in questions: PNG, JPEG, GIF (its first frame) and BMP recognised by their content,
// decoded to RGBA for a texture. Pure code, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavrosel::ui {

// The most pixels a picture of a question may have: 4096 × 4096. The decoded picture alone takes
// four bytes a pixel, and an exam carries many pictures; a teacher's photo straight from a camera
// is refused with a short text rather than taking hundreds of megabytes on a lab PC.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 16ull * 1024 * 1024;
// Longer pictures are scaled down to this many pixels on their longer side before they become a
// texture: more than a question column ever shows, and within every GPU's texture limit.
inline constexpr int MAX_TEXTURE_SIDE = 2048;

struct PictureSize {
    int width = 0;
    int height = 0;
    [[nodiscard]] std::uint64_t pixels() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    bool operator==(const PictureSize&) const = default;
};

struct Picture {
    PictureSize size; // as the file declares it: what the picture is drawn at, at most
    int width = 0;    // of `rgba`; smaller than `size` when the picture was scaled down
    int height = 0;
    std::vector<std::uint8_t> rgba; // row-major, R, G, B, A bytes, not premultiplied
};

// The size in the header of a PNG, JPEG, GIF or BMP, read without decoding the pixels; nothing
// when the bytes are none of those (or a header that would mislead the decoder).
[[nodiscard]] std::optional<PictureSize> read_picture_size(std::string_view bytes);

// "Gambar terlalu besar untuk ditampilkan (6000 × 4000 piksel)."
[[nodiscard]] std::string too_large_text(PictureSize size);

// Decodes the bytes, refusing a picture over MAX_PICTURE_PIXELS before anything is allocated for
// it, and scales it down (area average) to at most `max_side` pixels on its longer side. The error
// is a short Indonesian text for the log; the screens show the picture's link instead.
[[nodiscard]] Result<Picture> decode_picture(std::string_view bytes,
                                             int max_side = MAX_TEXTURE_SIDE);

} // namespace tavrosel::ui
