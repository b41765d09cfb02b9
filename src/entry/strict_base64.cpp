#include "entry/strict_base64.h"

#include <cstdint>

namespace tavrosel::entry {

namespace {

// The 6-bit value of `c`, or -1 outside the alphabet ("=" is never part of it).
int sextet(char c, Base64Alphabet alphabet) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    const char c62 = alphabet == Base64Alphabet::Standard ? '+' : '-';
    const char c63 = alphabet == Base64Alphabet::Standard ? '/' : '_';
    if (c == c62) {
        return 62;
    }
    if (c == c63) {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text, Base64Alphabet alphabet,
                                         Base64Padding padding) {
    std::string_view data = text;
    if (padding == Base64Padding::Required) {
        if (text.size() % 4 != 0) {
            return std::nullopt;
        }
        size_t pads = 0;
        while (pads < 2 && pads < data.size() && data[data.size() - 1 - pads] == '=') {
            ++pads;
        }
        data = data.substr(0, data.size() - pads);
        // A third "=" (or one anywhere else) falls to the alphabet check below.
    }
    if (data.size() % 4 == 1) {
        return std::nullopt;
    }

    std::string out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : data) {
        const int v = sextet(c, alphabet);
        if (v < 0) {
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFFu));
        }
    }
    // Left-over bits (2 or 4) must be zero: a non-canonical encoding is not accepted.
    if (bits > 0 && (acc & ((1u << bits) - 1u)) != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace tavrosel::entry
