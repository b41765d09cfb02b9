#pragma once

// Checks that run before stb_image sees untrusted picture bytes: each refuses a file that would
// make stb write out of bounds or allocate far beyond the file's size. Every decoder of the
// program that hands outside bytes to stb runs both first.

#include <string_view>

namespace tavrosel::picture_guards {

// False for a JPEG with a Huffman table of more than 256 codes (stb's array overflows).
[[nodiscard]] bool jpeg_huffman_tables_fit(std::string_view bytes);
// False for a PNG whose data chunk announces more bytes than the file has left.
[[nodiscard]] bool png_data_chunks_fit(std::string_view bytes);

} // namespace tavrosel::picture_guards
