// Entered and scanned texts: cleaning and Base64 unwrapping, address recognition, hub keys,
// tokens and the classification of an exam address. Besides never crashing, the outputs keep
// the promises callers rely on (tokens and path segments carry only their own alphabet).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/url.h"
#include "entry/entry_input.h"
#include "entry/strict_base64.h"

namespace {

using namespace tavrosel::entry;

// Feeds one arbitrary byte string to each of the entry parsers and aborts when an output breaks
// its promise. Calls cast to void are there only to expose crashes, while tokens and path segments
// are also checked character by character. Some parsers get both the raw text and its normalised
// form, so they also meet input that the cleaning step would have changed. The checks call abort
// rather than assert, so they stay active in builds that define NDEBUG.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool token_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// Accepts a percent sign on its own; that two hex digits follow it is not checked.
bool unreserved_or_escape(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view can be empty, hold zero bytes and lack a terminator, so the length is the only
    // valid bound.
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string working = normalize_entry_input(text);
    (void)looks_like_exam_url(working);
    (void)extract_hub_key(text);
    (void)extract_hub_key(working);
    (void)entry_target_kind(classify_exam_url(text, "FALLBACK"));
    (void)entry_target_kind(classify_exam_url(working, ""));

    const auto plan = plan_resolution(text);
    (void)resolution_kind_name(plan.kind);
    (void)direct_exam_address(plan.working);

    for (char c : normalize_token(text)) {
        require(token_char(c));
    }
    // No token is a valid outcome; a returned one must have 1 to 20 characters.
    if (const auto fallback = cbt_fallback_token(text)) {
        require(!fallback->empty() && fallback->size() <= 20);
        for (char c : *fallback) {
            require(token_char(c));
        }
    }
    const std::string segment = tavrosel::url::encode_path_segment(text);
    // Both strings pass the character check below, yet as path segments they mean the current and
    // the parent directory, so they need a test of their own.
    require(segment != "." && segment != "..");
    for (char c : segment) {
        require(unreserved_or_escape(c));
    }

    // Tries all four pairs of alphabet and padding, since each may accept or refuse the same text
    // differently.
    for (auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::UrlSafe}) {
        for (auto padding : {Base64Padding::Required, Base64Padding::Absent}) {
            (void)decode_base64(text, alphabet, padding);
        }
    }
    for (auto spaces : {tavrosel::url::Spaces::Refuse, tavrosel::url::Spaces::Allow}) {
        (void)tavrosel::url::parse_url(text, spaces);
    }
    return 0;
}
