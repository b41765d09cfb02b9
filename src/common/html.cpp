/*
 * Reduces HTML fragments to plain text and cuts out the part between two markers, by scanning
 * characters instead of building a tree. html_to_text works in three passes whose order matters:
 * tags go first, then entities are decoded, then white space is collapsed. Decoding after the tag
 * pass keeps "&lt;b&gt;" as the visible text "<b>", and collapsing last also catches the spaces
 * left by tags and "&nbsp;".
 */
#include "common/html.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace tavrosel::html {

namespace {

// Builds a new string and goes on after each hit, so inserted text is not searched again in the
// same call: "&amp;amp;" becomes "&amp;". `from` must not be empty, or `pos` would stop advancing
// and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (true) {
        const size_t hit = s.find(from, pos);
        if (hit == std::string::npos) {
            break;
        }
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

// Length of the White_Space character at `i` (UTF-8), or 0.
size_t space_length(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return text::is_unicode_space(b0) ? 1 : 0;
    }
    size_t len = 0;
    // The lead byte gives the sequence length: C2 A0 (no-break space) is 2 bytes, E3 80 80
    // (ideographic space) is 3.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
    } else {
        return 0; // no white space needs four bytes
    }
    // A sequence cut off by the end of the text is no space; its bytes are then copied as they
    // are.
    if (i + len > s.size()) {
        return 0;
    }
    const std::string_view seq = s.substr(i, len);
    if (!text::is_valid_utf8(seq)) {
        return 0;
    }
    const std::u32string cp = text::to_utf32(seq);
    return cp.size() == 1 && text::is_unicode_space(cp[0]) ? len : 0;
}

std::string collapse_white_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    size_t i = 0;
    while (i < s.size()) {
        const size_t sp = space_length(s, i);
        if (sp > 0) {
            // A run of spaces is only remembered here and written before the next visible byte.
            // Leading runs are dropped because `out` is still empty, trailing ones because nothing
            // follows: " a \n b " gives "a b".
            pending_space = !out.empty();
            i += sp;
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out.push_back(s[i]);
        ++i;
    }
    return out;
}

size_t find_ascii_ci(std::string_view haystack, std::string_view needle, size_t from) {
    if (needle.empty()) {
        return from <= haystack.size() ? from : std::string_view::npos;
    }
    if (haystack.size() < needle.size()) {
        return std::string_view::npos;
    }
    // Adding to `i` instead of subtracting sizes avoids unsigned wrap-around; a `from` at or past
    // the end finds nothing.
    for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (text::iequals_ascii(haystack.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string html_to_text(std::string_view fragment) {
    std::string plain;
    plain.reserve(fragment.size());
    bool in_tag = false;
    for (const char c : fragment) {
        if (in_tag) {
            in_tag = c != '>';
        } else if (c == '<') {
            plain.push_back(' ');
            in_tag = true;
        } else if (c != '>') {
            plain.push_back(c);
        }
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ENTITIES = {{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#039;", "'"},
        {"&nbsp;", " "},
    }};
    for (const auto& [entity, replacement] : ENTITIES) {
        replace_all(plain, entity, replacement);
    }
    return collapse_white_space(plain);
}

std::optional<std::string> extract_between(std::string_view text, std::string_view start_marker,
                                           std::string_view end_marker) {
    const size_t start = find_ascii_ci(text, start_marker, 0);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    // The search starts at the marker itself, so a marker that contains ">" ends the tag there.
    const size_t tag_end = text.find('>', start);
    if (tag_end == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t end = find_ascii_ci(text, end_marker, tag_end + 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // For "<b>x</b>" with "<b" and "</b", tag_end is 2 and end is 4, giving "x". Markers with
    // nothing between them give an empty string, not nullopt.
    return std::string(text.substr(tag_end + 1, end - tag_end - 1));
}

} // namespace tavrosel::html
