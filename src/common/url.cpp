/*
 * Encodes and decodes form data and path segments, and takes URLs apart or extends them through
 * libcurl's URL API. The encoders work byte by byte, so each byte of a non-ASCII character gets
 * its own escape. parse_handle creates the curl handle for parse_url and append_query, and
 * get_part copies parts out of it; the smart pointers release what curl allocated on every return
 * path. Path and query come out still percent-encoded, and query_pairs holds the decoded form.
 */
#include "common/url.h"

#include <memory>

#include <curl/curl.h>

#include "common/text.h"

namespace tavrosel::url {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

// c must be unsigned, or the shift could give a negative index for bytes from 80 up. "/" is 2F and
// becomes %2F.
void append_escape(std::string& out, unsigned char c) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 0x0F];
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

// Reads one part; nothing when the URL has no such part.
std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
    char* raw = nullptr;
    // Flags of 0 ask for no decoding, so an escaped slash in a path stays %2F and is not taken for
    // a separator.
    if (curl_url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    // Takes ownership before the copy is made, so the curl string is freed even if the copy
    // throws.
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

Result<UrlHandle> parse_handle(std::string_view text, unsigned int extra_flags = 0) {
    UrlHandle u(curl_url());
    if (!u) {
        return Error{"Out of memory"};
    }
    // curl needs a terminated string, which a string_view does not promise.
    const std::string owned(text);
    // Any scheme is taken apart; which schemes a caller accepts is the caller's decision.
    const CURLUcode rc =
        curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME | extra_flags);
    if (rc != CURLUE_OK) {
        return Error{curl_url_strerror(rc)};
    }
    return u;
}

} // namespace

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Form rules, not path rules: a space becomes + and a real + is escaped, so "a b+c" gives
        // "a+b%2Bc".
        if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

std::string form_encode_pairs(const Pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of two empty strings adds "=", so out is empty before the first pair alone
        // and no separator gets lost.
        if (!out.empty()) {
            out += '&';
        }
        out += form_encode(name);
        out += '=';
        out += form_encode(value);
    }
    return out;
}

std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // An escape counts only with two hex digits after it; otherwise the % is kept as it
            // is, so "%41+b%" gives "A b%".
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // UTF-8 is decoded after all escapes are resolved, because one character can span several:
    // %C3%A9 is a single letter. The name before :: is looked up among namespaces and types, so
    // the parameter text does not hide the namespace.
    return text::decode_utf8_lossy(bytes);
}

Pairs form_decode_pairs(std::string_view text) {
    Pairs out;
    size_t start = 0;
    // Splitting comes before decoding, so an escaped %26 or %3D stays part of its name or value.
    // Empty pieces, as in "a=1&&b", are skipped, and b gets an empty value. At the last piece end
    // is the text size, so start passes it and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // The first = separates, so "a=b=c" gives the name a and the value "b=c".
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(form_decode(piece), std::string());
            } else {
                out.emplace_back(form_decode(piece.substr(0, eq)),
                                 form_decode(piece.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return out;
}

std::string encode_path_segment(std::string_view segment) {
    // "." and ".." are dot-segments that a server or proxy resolves away; encoded, they are data.
    const bool only_dots =
        !segment.empty() && segment.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(segment.size());
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        // ".." becomes %2E%2E while "a.b" stays as it is. Unlike in form_encode, a space becomes
        // %20, since + is an ordinary character in a path.
        if (is_alnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && !only_dots)) {
            out += ch;
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

std::uint16_t ParsedUrl::port_or_default() const {
    if (port) {
        return *port;
    }
    // The comparison is case-sensitive and relies on parse_url having lower-cased the scheme. A
    // result of 0 means that no default is known.
    if (scheme == "http") {
        return 80;
    }
    if (scheme == "https") {
        return 443;
    }
    return 0;
}

Result<ParsedUrl> parse_url(std::string_view text, Spaces spaces) {
    auto handle = parse_handle(text, spaces == Spaces::Allow ? CURLU_ALLOW_SPACE : 0u);
    if (!handle) {
        return handle.error();
    }
    CURLU* u = handle->get();
    ParsedUrl out;
    out.scheme = text::ascii_lower(get_part(u, CURLUPART_SCHEME).value_or(""));
    out.host = text::ascii_lower(get_part(u, CURLUPART_HOST).value_or(""));
    if (const auto port = get_part(u, CURLUPART_PORT)) {
        // The parser has already checked the range 0..65535.
        out.port = static_cast<std::uint16_t>(std::stoul(*port));
    }
    out.path = get_part(u, CURLUPART_PATH).value_or("");
    // rest points into out.path, which must not change while the loop runs. The leading slash is
    // dropped so that it makes no empty first segment: "/a//b/" gives "a", "", "b" and "", and "/"
    // gives one empty segment.
    std::string_view rest(out.path);
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    size_t start = 0;
    while (true) {
        const size_t slash = rest.find('/', start);
        if (slash == std::string_view::npos) {
            out.path_segments.emplace_back(rest.substr(start));
            break;
        }
        out.path_segments.emplace_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    out.query = get_part(u, CURLUPART_QUERY);
    if (out.query) {
        out.query_pairs = form_decode_pairs(*out.query);
    }
    out.fragment = get_part(u, CURLUPART_FRAGMENT);
    return out;
}

Result<std::string> append_query(std::string_view url, const Pairs& pairs) {
    auto handle = parse_handle(url);
    if (!handle) {
        return handle.error();
    }
    for (const auto& [name, value] : pairs) {
        // The piece is already encoded, so curl is not asked to encode it again. curl puts in the
        // & itself: adding q = "a b" to a query of x=1 gives x=1&q=a+b.
        const std::string piece = form_encode(name) + "=" + form_encode(value);
        const CURLUcode rc =
            curl_url_set(handle->get(), CURLUPART_QUERY, piece.c_str(), CURLU_APPENDQUERY);
        if (rc != CURLUE_OK) {
            return Error{curl_url_strerror(rc)};
        }
    }
    // The result is written anew from the parsed parts, even when pairs is empty.
    auto full = get_part(handle->get(), CURLUPART_URL);
    if (!full) {
        return Error{"Malformed input to a URL function"};
    }
    return *full;
}

} // namespace tavrosel::url
