#include "common/picture_guards.h"

#include <algorithm>
#include <cstddef>

namespace tavrosel::picture_guards {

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

} // namespace tavrosel::picture_guards
