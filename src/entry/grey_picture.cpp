#include "entry/grey_picture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

// A private build of stb_image that knows only the three accepted formats, so a GIF, PSD or TGA
// is refused by the decoder itself rather than decoded by accident. STB_IMAGE_STATIC keeps every
// symbol inside this file, apart from the shared libstb that other code may link.
// GCC at -O3 inlines stb's buffer refill into decode_grey_picture and then cannot see that the
// callback fields it warns about are never read for a decode from memory.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

namespace {

// stb builds each JPEG Huffman table into a 257-entry array without checking that the table's
// sixteen code counts add up to at most 256, so a crafted DHT segment writes past the array. This
// walks the markers the way stb reads them and refuses such a table before stb sees it; anything
// else, broken files included, is left to stb.
bool jpeg_huffman_tables_fit(std::string_view bytes) {
    const auto at = [&](size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i])
                                : 0u; // stb reads 0 past the end
    };
    // Like stb, any number of fill bytes may stand before the start-of-image marker.
    size_t pos = 0;
    while (pos < bytes.size() && at(pos) == 0xFF) {
        ++pos;
    }
    if (pos == 0 || at(pos) != 0xD8) {
        return true;
    }
    ++pos;
    while (pos < bytes.size()) {
        if (at(pos) != 0xFF) {
            ++pos; // entropy-coded data
            continue;
        }
        while (pos < bytes.size() && at(pos) == 0xFF) {
            ++pos;
        }
        const unsigned marker = at(pos++);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue; // stuffed byte, restart marker or a marker without a segment
        }
        if (marker == 0xD9) {
            return true;
        }
        const size_t length = (at(pos) << 8) | at(pos + 1);
        if (marker != 0xC4) {
            pos += length;
            continue;
        }
        pos += 2;
        long remaining = static_cast<long>(length) - 2;
        while (remaining > 0 && pos < bytes.size()) {
            ++pos; // table class and number
            size_t codes = 0;
            for (size_t i = 0; i < 16; ++i) {
                codes += at(pos++);
            }
            if (codes > 256) {
                return false;
            }
            pos += codes;
            remaining -= 17 + static_cast<long>(codes);
        }
    }
    return true;
}

// stb grows its buffer to a PNG data chunk's announced length before it reads the chunk, so a
// small file announcing chunks of 2 GiB makes it allocate that much only to fail for lack of data.
// A data chunk longer than what is left of the file is refused first, with stb's own reason.
bool png_data_chunks_fit(std::string_view bytes) {
    constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.starts_with(SIGNATURE)) {
        return true;
    }
    size_t pos = SIGNATURE.size();
    while (bytes.size() - pos >= 8) {
        size_t length = 0;
        for (size_t i = 0; i < 4; ++i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[pos + i]);
        }
        const std::string_view type = bytes.substr(pos + 4, 4);
        if (type == "IEND") {
            return true;
        }
        const size_t left = bytes.size() - pos - 8;
        if (length > left) {
            return type != "IDAT";
        }
        pos += 8 + length + std::min<size_t>(4, left - length); // the CRC
    }
    return true;
}

} // namespace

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
