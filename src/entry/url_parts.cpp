/*
 * Takes a URL apart with libcurl and decodes query strings. The host, query and path segments are
 * returned as libcurl holds them, with percent escapes left in; a query becomes readable only when
 * it goes through the pair splitter, which decodes after splitting.
 */
#include "entry/url_parts.h"

#include <memory>

#include <curl/curl.h>

#include "common/text.h"

namespace tavrosel::entry {

namespace {

// Handles and strings from libcurl must be released by its own functions, so each gets its own
// deleter.
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

// A part that is absent and one that cannot be read both give an empty string.
std::string get_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return {};
    }
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An incomplete or invalid escape is kept as typed, so "100%" stays "100%". UTF-8 is checked only
// once the whole text is joined, because one character may span several escapes, as in "%C3%A9".
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return text::decode_utf8_lossy(out);
}

} // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) {
        return std::nullopt;
    }
    // libcurl needs a terminated string, which a view does not promise.
    const std::string owned(text);
    // Spaces are allowed so that a pasted address with a stray space still yields its parts; the
    // callers trim what they take out of it.
    if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
        // Text without a scheme, such as "host/path", ends here too, as no flag asks libcurl to
        // supply one.
        return std::nullopt;
    }
    UrlParts parts;
    parts.host = get_part(url.get(), CURLUPART_HOST);
    parts.query = get_part(url.get(), CURLUPART_QUERY);
    std::string path = get_part(url.get(), CURLUPART_PATH);
    std::string_view rest(path);
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    // Empty segments are kept and there is at least one: "/a//b/" gives "a", "", "b", "", and "/"
    // gives a single empty one.
    while (true) {
        const size_t slash = rest.find('/');
        parts.segments.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

// Pairs keep their order and duplicates. Splitting comes before decoding, so an escaped "&" or "="
// stays inside its value: "a=1&&b&c=x=y" gives a = "1", b = "" and c = "x=y".
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(form_decode(piece), std::string());
            } else {
                pairs.emplace_back(form_decode(piece.substr(0, eq)),
                                   form_decode(piece.substr(eq + 1)));
            }
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return pairs;
}

} // namespace tavrosel::entry
