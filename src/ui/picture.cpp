/*
 * Turns the bytes of an image file into RGBA pixels small enough for a texture, using a private
 * stb_image. The bytes pass the guards first, then the header gives the size, and the pixels are
 * decoded when that size is within the limit. A picture with too long a side is then averaged
 * down, while its declared size is kept beside the pixels for layout. No state is shared between
 * calls.
 */
#include "ui/picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/picture_guards.h"

// A private build of stb_image with the four formats a question's picture may have; the QR reader
// has its own build without GIF. STB_IMAGE_STATIC keeps every symbol inside this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
// stb copies a PNG's zero-length IDAT chunk with memcpy(nullptr, src, 0): undefined behaviour.
namespace {
// A zero length returns before std::memcpy is reached, so null pointers are harmless there.
inline void* stbi_safe_memcpy(void* dst, const void* src, size_t n) {
    return n == 0 ? dst : std::memcpy(dst, src, n);
}
} // namespace
// The macro redirects the calls inside stb_image. <cstring> has to be included before it, or the
// library's own declaration of memcpy would be renamed as well.
#define memcpy stbi_safe_memcpy
#include <stb_image.h>
#undef memcpy

namespace tavrosel::ui {

namespace {

// stb_image takes the length as an int, so the casts in read_picture_size and decode_picture rely
// on the INT_MAX test here.
bool guards_pass(std::string_view bytes) {
    return bytes.size() <= static_cast<size_t>(INT_MAX) &&
           picture_guards::jpeg_huffman_tables_fit(bytes) &&
           picture_guards::png_data_chunks_fit(bytes);
}

// Area average with alpha weighting, so that the colour of transparent pixels does not bleed
// into the visible edge.
std::vector<std::uint8_t> scale_down(const std::uint8_t* src, int sw, int sh, int tw, int th) {
    // Each target pixel averages a block of source pixels with half-open bounds, so neighbouring
    // blocks neither overlap nor leave gaps when shrinking: 5 columns to 2 gives 0..2 and 2..5.
    // The products are 64-bit because index times side can exceed an int.
    std::vector<std::uint8_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4);
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(ty) * sh / th);
        // At least one row is taken, which keeps n above zero for the division below.
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(ty + 1) * sh / th));
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(tx) * sw / tw);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(tx + 1) * sw / tw));
            std::uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = src + (static_cast<size_t>(y) * static_cast<size_t>(sw) +
                                               static_cast<size_t>(x0)) *
                                                  4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    r += std::uint64_t{p[0]} * p[3];
                    g += std::uint64_t{p[1]} * p[3];
                    b += std::uint64_t{p[2]} * p[3];
                    a += p[3];
                    ++n;
                }
            }
            std::uint8_t* q =
                out.data() +
                (static_cast<size_t>(ty) * static_cast<size_t>(tw) + static_cast<size_t>(tx)) * 4;
            // Dividing by the alpha sum undoes the weighting; a / 2 rounds to nearest. Opaque red
            // beside a fully transparent pixel gives red 65025 / 255 = 255 and alpha (255 + 1) / 2
            // = 128. With no alpha at all the colour stays at the vector's zeros.
            if (a > 0) {
                q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
                q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
                q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
            }
            q[3] = static_cast<std::uint8_t>((a + n / 2) / n);
        }
    }
    return out;
}

} // namespace

std::optional<PictureSize> read_picture_size(std::string_view bytes) {
    if (!guards_pass(bytes)) {
        return std::nullopt;
    }
    PictureSize size;
    int channels = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &size.width, &size.height,
                              &channels) == 0 ||
        size.width <= 0 || size.height <= 0) {
        return std::nullopt;
    }
    return size;
}

// Serves as decode_picture's error and as the text picture() draws, so a rewording changes both.
std::string too_large_text(PictureSize size) {
    return "Gambar terlalu besar untuk ditampilkan (" + std::to_string(size.width) + " × " +
           std::to_string(size.height) + " piksel).";
}

Result<Picture> decode_picture(std::string_view bytes, int max_side) {
    const auto size = read_picture_size(bytes);
    if (!size) {
        return Error{"format gambar tidak dikenali"};
    }
    // Tested on the header's size, before stb_image allocates the frame.
    if (size->pixels() > MAX_PICTURE_PIXELS) {
        return Error{too_large_text(*size)};
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Four channels are requested whatever the file holds; `channels` receives the file's own
    // count and is not used. The buffer belongs to stb_image, hence its own deleter.
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 4),
        &stbi_image_free);
    // The header and the decoded frame must agree: the size was checked on the header.
    if (!data || width != size->width || height != size->height) {
        return Error{"gambar rusak atau terpotong"};
    }
    Picture picture;
    picture.size = *size;
    const int side = std::max(width, height);
    // A max_side of zero or less turns scaling off. 4000 × 3000 with 2048 gives k = 0.512 and 2048
    // × 1536; 8000 × 1 would round to a height of 0, so each side is held at 1 or more.
    if (max_side > 0 && side > max_side) {
        const double k = static_cast<double>(max_side) / side;
        picture.width = std::max(1, static_cast<int>(std::lround(width * k)));
        picture.height = std::max(1, static_cast<int>(std::lround(height * k)));
        picture.rgba = scale_down(data.get(), width, height, picture.width, picture.height);
    } else {
        picture.width = width;
        picture.height = height;
        picture.rgba.assign(data.get(), data.get() + static_cast<size_t>(width) *
                                                         static_cast<size_t>(height) * 4);
    }
    return picture;
}

} // namespace tavrosel::ui
