/*
 * Handles UTF-8 through one decoding routine, utf8_sequence, on which trimming, validation, lossy
 * decoding and UTF-32 conversion rest. for_each_code_point walks a string with it and hands its
 * callback each code point with its byte range, a malformed run arriving as U+FFFD. Full case
 * mapping goes to ICU once the input is valid UTF-8, while the ASCII helpers work byte by byte
 * without decoding. Nothing is kept between calls.
 */
#include "common/text.h"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

namespace tavrosel::text {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid; `bad` then receives the
// length of the maximal subpart to replace (at least 1).
size_t utf8_sequence(std::string_view s, size_t i, char32_t& cp, size_t& bad) {
    // The caller guarantees i < s.size(). cp has a meaning only when the result is not 0.
    const auto b0 = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len = 0;
    // Bounds for the second byte alone; later bytes use 80 to BF. E0 and F0 raise the lower bound
    // to shut out overlong forms, ED lowers the upper one to shut out surrogates, and F4 lowers it
    // to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) {
            // The offending byte is not counted, so decoding resumes on it: E2 82 41 fails at k =
            // 2 with bad = 2, and 41 is then read as "A".
            bad = k;
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return len;
}

// Calls fn(code point, byte offset, byte length). The ranges adjoin and cover s completely, and
// both steps are at least 1, so the loop ends on malformed input too.
template <typename Fn> void for_each_code_point(std::string_view s, Fn&& fn) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        size_t bad = 1;
        const size_t len = utf8_sequence(s, i, cp, bad);
        if (len == 0) {
            fn(char32_t{0xFFFD}, i, bad);
            i += bad;
        } else {
            fn(cp, i, len);
            i += len;
        }
    }
}

std::string icu_case(std::string_view s, bool upper) {
    std::string src = is_valid_utf8(s) ? std::string(s) : decode_utf8_lossy(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) {
        // Without ICU the text comes back with its case unchanged, though already decoded lossily.
        return src;
    }
    std::string out(src.size() * 3 + 16, '\0');
    auto run = [&](std::string& dst) {
        // ICU functions return at once when status already holds a failure, so the second run
        // needs it cleared.
        status = U_ZERO_ERROR;
        const auto cap = static_cast<int32_t>(dst.size());
        const auto len = static_cast<int32_t>(src.size());
        return upper ? ucasemap_utf8ToUpper(map.get(), dst.data(), cap, src.data(), len, &status)
                     : ucasemap_utf8ToLower(map.get(), dst.data(), cap, src.data(), len, &status);
    };
    int32_t n = run(out);
    // On overflow ICU returns the length it needs, so a second run with exactly that size fits.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), '\0');
        n = run(out);
    }
    if (U_FAILURE(status)) {
        return src;
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

// U+200B, the zero-width space, is not in this set, so trim keeps it.
bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string trim(std::string_view s) {
    // These start values make a string without any non-space character end with begin >= end.
    // Malformed bytes count as U+FFFD, which is no space, so they are kept untouched.
    size_t begin = s.size(), end = 0;
    for_each_code_point(s, [&](char32_t cp, size_t at, size_t len) {
        if (!is_unicode_space(cp)) {
            begin = std::min(begin, at);
            end = at + len;
        }
    });
    if (begin >= end) {
        return {};
    }
    return std::string(s.substr(begin, end - begin));
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals_ascii(s.substr(0, prefix.size()), prefix);
}

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap and substr
    // would throw.
    return s.size() >= suffix.size() && iequals_ascii(s.substr(s.size() - suffix.size()), suffix);
}

std::string unicode_upper(std::string_view s) { return icu_case(s, true); }
std::string unicode_lower(std::string_view s) { return icu_case(s, false); }

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    size_t i = 0;
    while (i < bytes.size() && valid) {
        char32_t cp = 0;
        size_t bad = 1;
        const size_t len = utf8_sequence(bytes, i, cp, bad);
        valid = len != 0;
        i += len;
    }
    return valid;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_code_point(bytes, [&](char32_t cp, size_t at, size_t len) {
        if (cp == 0xFFFD && !(len == 3 && bytes.substr(at, 3) == "\xEF\xBF\xBD")) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(at, len));
        }
    });
    return out;
}

// cp must be a Unicode scalar value; it is not checked here. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u32string to_utf32(std::string_view s) {
    std::u32string out;
    for_each_code_point(s, [&](char32_t cp, size_t, size_t) { out.push_back(cp); });
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) {
        append_utf8(out, cp);
    }
    return out;
}

} // namespace tavrosel::text
