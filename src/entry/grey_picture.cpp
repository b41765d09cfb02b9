#include "entry/grey_picture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "common/picture_guards.h"

// A private build of stb_image that knows only the three accepted formats, so a GIF, PSD or TGA
// is refused by the decoder itself rather than decoded by accident. STB_IMAGE_STATIC keeps every
// symbol inside this file, apart from the shared libstb that other code may link.
// GCC at -O3 inlines stb's buffer refill into decode_grey_picture and then cannot see that the
// callback fields it warns about are never read for a decode from memory.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
// stb copies a PNG's zero-length IDAT chunk with memcpy(nullptr, src, 0) before it has a buffer,
// which is undefined behaviour; a zero-length copy is routed around memcpy here.
namespace {
inline void* stbi_safe_memcpy(void* dst, const void* src, size_t n) {
    return n == 0 ? dst : std::memcpy(dst, src, n);
}
} // namespace
#define memcpy stbi_safe_memcpy
#include <stb_image.h>
#undef memcpy

namespace tavrosel::entry {

using picture_guards::jpeg_huffman_tables_fit;
using picture_guards::png_data_chunks_fit;

std::optional<PictureSize> picture_size(std::string_view bytes) {
    // stb reads a JPEG's Huffman tables on its way to the frame header, so the header read has
    // the same hole as the decoder; such a file has no size to tell.
    if (bytes.size() > static_cast<size_t>(INT_MAX) || !jpeg_huffman_tables_fit(bytes)) {
        return std::nullopt;
    }
    PictureSize size;
    int channels = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &size.width, &size.height,
                              &channels) == 0) {
        return std::nullopt;
    }
    return size;
}

Result<GreyPicture> decode_grey_picture(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        return Error{"file terlalu besar"};
    }
    if (const auto size = picture_size(bytes); size && size->pixels() > MAX_PICTURE_PIXELS) {
        return Error{"picture too large"};
    }
    if (!jpeg_huffman_tables_fit(bytes)) {
        return Error{"bad DHT header"};
    }
    if (!png_data_chunks_fit(bytes)) {
        return Error{"outofdata"};
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(bytes.size()), &width, &height, &channels, 1),
        &stbi_image_free);
    if (!data) {
        const char* reason = stbi_failure_reason();
        return Error{reason != nullptr ? reason : "unknown image type"};
    }
    GreyPicture picture;
    picture.width = width;
    picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    picture.pixels.assign(data.get(), data.get() + count);
    return picture;
}

} // namespace tavrosel::entry
