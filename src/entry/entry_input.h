#pragma once

// Turning an entered or scanned text into something to open: cleaning and Base64 unwrapping,
// address recognition, hub keys, CBT tokens and the classification of an exam address.
// Everything here is pure and may run on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrosel::entry {

// ---- entry targets ----

struct HubSession {
    std::string url;
    bool operator==(const HubSession&) const = default;
};
struct CbtLoginTarget {
    std::string token; // may be empty: the login screen then opens without a preview
    bool operator==(const CbtLoginTarget&) const = default;
};
struct PublicGoogleForm {
    std::string url;
    bool operator==(const PublicGoogleForm&) const = default;
};
struct Unsupported {
    std::string url;
    bool operator==(const Unsupported&) const = default;
};
using EntryTarget = std::variant<HubSession, CbtLoginTarget, PublicGoogleForm, Unsupported>;

// "HubSession", "CbtLoginTarget", "PublicGoogleForm" or "Unsupported".
[[nodiscard]] const char* entry_target_kind(const EntryTarget& target);

// ---- constants ----

constexpr int MAX_DECODE_PASSES = 7;
constexpr size_t MIN_DECODABLE_BYTES = 4; // a text of 3 bytes or fewer is never decoded
constexpr size_t MIN_CODE_LENGTH = 3;
constexpr size_t MAX_CODE_LENGTH = 32;

// Host names (lower case) of the services whose addresses are recognised without a scheme.
constexpr std::string_view GOOGLE_DOCS_HOST = "docs.google.com";
constexpr std::string_view GOOGLE_FORMS_SHORT_HOST = "forms.gle";
constexpr std::string_view MICROSOFT_FORMS_HOST = "forms.office.com";
constexpr std::string_view QUIZIZZ_HOST = "quizizz.com";
constexpr std::string_view WAYGROUND_HOST = "wayground.com";
constexpr std::string_view SHORT_LINK_HOST = "s.id";

// The lower-cased host of the built-in exam server origin; empty when it has none.
[[nodiscard]] const std::string& default_server_host();

// ---- input cleaning ----

// Trims, strips quotes and invisible characters, removes one "enc:"/"tavr-enc:"/"base64:"
// prefix and unwraps up to 7 Base64 layers. A decoding that ends in neither an exam address nor
// a short code (3 to 32 of A-Z a-z 0-9 - _) is discarded: the text before decoding is returned.
[[nodiscard]] std::string normalize_entry_input(std::string_view raw);

// True when the trimmed text begins (ASCII-case-insensitively) with "http://", "https://" or one
// of the recognised hosts followed by "/" (the built-in server's host included).
[[nodiscard]] bool looks_like_exam_url(std::string_view text);

// The segment after the first "choose" or "go" segment of an absolute URL's path, trimmed and in
// its own letter case; nothing for a text that is not an absolute URL or has no such segment.
[[nodiscard]] std::optional<std::string> extract_hub_key(std::string_view text);

// Only A-Z, a-z, 0-9 and "-", upper-cased; may be empty.
[[nodiscard]] std::string normalize_token(std::string_view text);

// Classifies a resolved exam address. A CBT address takes its token from the query ("code" or
// "token"), then from /cbt/<any>/<token>, else `fallback_code` unchanged.
[[nodiscard]] EntryTarget classify_exam_url(std::string_view address,
                                            std::string_view fallback_code);

// ---- resolution helpers ----

// How a resolution proceeds for an entered text, before any server is asked.
struct ResolutionPlan {
    enum class Kind {
        Empty,  // nothing left after cleaning: "Kode token atau URL ujian tidak boleh kosong."
        HubKey, // `code` (the hub key) is resolved at the server
        Direct, // `address` is opened without asking the server, with the code "DIRECT"
        Code,   // `code` (the token, or the working text when no token is left) is resolved
    };
    Kind kind = Kind::Empty;
    std::string working; // normalize_entry_input of the input
    std::string code;
    std::string address;
};
[[nodiscard]] ResolutionPlan plan_resolution(std::string_view input);
[[nodiscard]] const char* resolution_kind_name(ResolutionPlan::Kind kind);

// The address opened directly for a working text: unchanged when it has an http(s) scheme (in any
// letter case), else "https://" + text.
[[nodiscard]] std::string direct_exam_address(std::string_view working);

// The CBT token tried when resolution fails: the trimmed, upper-cased input if it has 1 to 20
// characters, each A-Z, 0-9 or "-"; nothing otherwise.
[[nodiscard]] std::optional<std::string> cbt_fallback_token(std::string_view input);

} // namespace tavrosel::entry
