/*
 * Turns what a user typed, pasted or scanned into a plan for opening an exam. plan_resolution
 * first cleans the input with normalize_entry_input, which strips wrappers and one prefix and
 * peels off base64 layers, then tries a hub key, a direct address and a plain code in that order.
 * classify_exam_url separately sorts an address into one of the entry targets, taking a CBT token
 * from it where it can. The default server's host is the only state kept; it is computed once and
 * lets addresses on that server be recognised without a scheme.
 */
#include "entry/entry_input.h"

#include <array>

#include "api/server_requests.h"
#include "common/text.h"
#include "common/url.h"
#include "entry/strict_base64.h"
#include "storage/deployment.h"

namespace tavrosel::entry {

// Each host followed by "/" must have the length the recognised prefixes are known by.
static_assert(GOOGLE_DOCS_HOST.size() + 1 == 16);
static_assert(GOOGLE_FORMS_SHORT_HOST.size() + 1 == 10);
static_assert(MICROSOFT_FORMS_HOST.size() + 1 == 17);
static_assert(QUIZIZZ_HOST.size() + 1 == 12);
static_assert(WAYGROUND_HOST.size() + 1 == 14);
static_assert(SHORT_LINK_HOST.size() + 1 == 5);
static_assert(GOOGLE_DOCS_HOST.size() + std::string_view("/forms").size() == 21);

namespace {

// ---- helpers ----

bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_short_code(std::string_view s) {
    if (s.size() < MIN_CODE_LENGTH || s.size() > MAX_CODE_LENGTH) {
        return false;
    }
    for (const char c : s) {
        if (!is_ascii_alnum(c) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// Works whether char is signed or not: a byte from 0x80 up is either negative, and so below the
// space, or above "~".
bool is_printable_ascii(std::string_view s) {
    for (const char c : s) {
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Quote characters and invisible marks that copying a code out of a chat or a document leaves
// around it.
constexpr std::array<std::string_view, 5> WRAPPERS = {
    "\"",           "'", "`",
    "\xEF\xBB\xBF", // U+FEFF byte-order mark
    "\xE2\x80\x8B", // U+200B zero-width space
};

// Repeats until a full round removes nothing, because wrappers can nest in any order: '"AB12"'
// loses the single quotes in the first round and the double quotes in the second. The result is a
// view into the caller's text, which must outlive it.
std::string_view strip_wrappers(std::string_view s) {
    bool changed = true;
    while (changed && !s.empty()) {
        changed = false;
        for (const auto w : WRAPPERS) {
            if (s.starts_with(w)) {
                s.remove_prefix(w.size());
                changed = true;
            }
            if (s.ends_with(w)) {
                s.remove_suffix(w.size());
                changed = true;
            }
        }
    }
    return s;
}

std::string strip_input_prefix(std::string_view s) {
    // At most one prefix, tested in this order: "tavr-enc:base64:..." keeps its "base64:".
    for (const std::string_view prefix : {"enc:", "tavr-enc:", "base64:"}) {
        if (text::starts_with_ascii_ci(s, prefix)) {
            return text::trim(s.substr(prefix.size()));
        }
    }
    return text::trim(s);
}

// Accepts both alphabets, padded or not. The first try maps "-" and "_" to "+" and "/" and fills
// up to a multiple of four: "QUJDRA" becomes "QUJDRA==" and decodes to "ABCD". The later tries use
// the text as given.
std::optional<std::string> decode_any_base64(const std::string& current) {
    std::string standard = current;
    for (char& c : standard) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    while (standard.size() % 4 != 0) {
        standard.push_back('=');
    }
    if (auto bytes = decode_base64(standard, Base64Alphabet::Standard, Base64Padding::Required)) {
        return bytes;
    }
    if (auto bytes = decode_base64(current, Base64Alphabet::UrlSafe, Base64Padding::Required)) {
        return bytes;
    }
    return decode_base64(current, Base64Alphabet::UrlSafe, Base64Padding::Absent);
}

// Spaces are allowed so that a pasted address with a stray space still yields its parts.
Result<url::ParsedUrl> parse_address(std::string_view text) {
    return url::parse_url(text, url::Spaces::Allow);
}

std::string compute_default_host() {
    const auto parts = parse_address(storage::default_base_url());
    return parts ? parts->host : std::string();
}

// Looks for a token in order of preference: the first non-blank "code" or "token" query value,
// then the third path segment after a leading "cbt", then the fallback. "/cbt/login/ab12" gives
// "AB12", but "/cbt/login/ab12?token=x9" gives "X9". Only a token found in the address is
// upper-cased; the fallback is returned as it came.
std::string cbt_token(std::string_view address, std::string_view fallback_code) {
    const auto parts = parse_address(address);
    if (!parts) {
        return std::string(fallback_code);
    }
    for (const auto& [name, value] : parts->query_pairs) {
        if (text::iequals_ascii(name, "code") || text::iequals_ascii(name, "token")) {
            const std::string v = text::trim(value);
            if (!v.empty()) {
                return text::ascii_upper(v);
            }
        }
    }
    const auto& seg = parts->path_segments;
    if (seg.size() >= 3 && text::iequals_ascii(seg[0], "cbt")) {
        const std::string third = text::trim(seg[2]);
        if (!third.empty()) {
            return text::ascii_upper(third);
        }
    }
    return std::string(fallback_code);
}

} // namespace

// ---- entry targets ----

const char* entry_target_kind(const EntryTarget& target) {
    // One overload for each alternative, so a new target type does not compile until it is named
    // here.
    struct Namer {
        const char* operator()(const HubSession&) const { return "HubSession"; }
        const char* operator()(const CbtLoginTarget&) const { return "CbtLoginTarget"; }
        const char* operator()(const PublicGoogleForm&) const { return "PublicGoogleForm"; }
        const char* operator()(const Unsupported&) const { return "Unsupported"; }
    };
    return std::visit(Namer{}, target);
}

const std::string& default_server_host() {
    // Computed on the first call and kept for the life of the program. It stays empty when the
    // base URL cannot be parsed, which looks_like_exam_url checks for.
    static const std::string HOST = compute_default_host();
    return HOST;
}

// ---- input cleaning ----

std::string normalize_entry_input(std::string_view raw) {
    const std::string trimmed = text::trim(raw);
    const std::string cleaned = text::trim(strip_wrappers(trimmed));
    std::string undecoded = strip_input_prefix(cleaned);

    // undecoded stays untouched as the answer for input that only happens to be base64.
    // "ABCD1234", for instance, decodes to the bytes 00 10 83 D7 6D F8, which are not UTF-8, so it
    // is kept as typed.
    std::string current = undecoded;
    bool decoded = false;
    for (int pass = 0; pass < MAX_DECODE_PASSES;) {
        if (current.size() < MIN_DECODABLE_BYTES || looks_like_exam_url(current)) {
            break;
        }
        const auto bytes = decode_any_base64(current);
        if (!bytes || !text::is_valid_utf8(*bytes)) {
            break;
        }
        std::string next = text::trim(*bytes);
        if (next.empty()) {
            break;
        }
        ++pass;
        // Leaving here keeps current at the last readable layer, which may still be a short code.
        if (!is_printable_ascii(next)) {
            break;
        }
        current = std::move(next);
        if (looks_like_exam_url(current)) {
            return current;
        }
        decoded = true;
    }
    // A decoded text that is neither an address nor a short code is dropped in favour of the
    // undecoded input.
    if (decoded && is_short_code(current)) {
        return current;
    }
    return undecoded;
}

bool looks_like_exam_url(std::string_view text) {
    const std::string lower = text::ascii_lower(text::trim(text));
    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        return true;
    }
    const std::string_view rest(lower);
    for (const std::string_view host :
         {GOOGLE_DOCS_HOST, GOOGLE_FORMS_SHORT_HOST, MICROSOFT_FORMS_HOST, QUIZIZZ_HOST,
          WAYGROUND_HOST, SHORT_LINK_HOST}) {
        // The "/" must follow the host directly, so a longer name that merely begins with a known
        // host does not match.
        if (rest.starts_with(host) && rest.substr(host.size()).starts_with('/')) {
            return true;
        }
    }
    const std::string& server = default_server_host();
    return !server.empty() && rest.starts_with(server) &&
           rest.substr(server.size()).starts_with('/');
}

std::optional<std::string> extract_hub_key(std::string_view text) {
    const auto parts = parse_address(text);
    if (!parts) {
        return std::nullopt;
    }
    const auto& seg = parts->path_segments;
    // Written as i + 1 < size because size() - 1 would wrap for an empty path.
    for (size_t i = 0; i + 1 < seg.size(); ++i) {
        if (text::iequals_ascii(seg[i], "choose") || text::iequals_ascii(seg[i], "go")) {
            std::string key = text::trim(seg[i + 1]);
            if (!key.empty()) {
                return key;
            }
        }
    }
    return std::nullopt;
}

// Drops every other character instead of refusing the text, "_" included: "ab 12_c" becomes
// "AB12C".
std::string normalize_token(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (is_ascii_alnum(c) || c == '-') {
            out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    return out;
}

EntryTarget classify_exam_url(std::string_view address, std::string_view fallback_code) {
    // The lowered copy serves only the searches; targets that carry an address get the original
    // spelling, as keys in it may depend on case. The searches cover the whole address, query
    // included, and the first match wins.
    const std::string lower = text::ascii_lower(address);
    if (lower.find(api::server_requests::HUB_CHOOSE_PREFIX) != std::string::npos) {
        return HubSession{std::string(address)};
    }
    if (lower.find("/cbt") != std::string::npos) {
        return CbtLoginTarget{cbt_token(address, fallback_code)};
    }
    const std::string forms_doc = std::string(GOOGLE_DOCS_HOST) + "/forms";
    const std::string forms_short = std::string(GOOGLE_FORMS_SHORT_HOST) + "/";
    if (lower.find(forms_doc) != std::string::npos ||
        lower.find(forms_short) != std::string::npos) {
        return PublicGoogleForm{std::string(address)};
    }
    return Unsupported{std::string(address)};
}

// ---- resolution helpers ----

ResolutionPlan plan_resolution(std::string_view input) {
    ResolutionPlan plan;
    plan.working = normalize_entry_input(input);
    if (plan.working.empty()) {
        // The hub key must be tried before the direct address, because an address with a scheme
        // passes looks_like_exam_url as well and would never reach the key branch.
        plan.kind = ResolutionPlan::Kind::Empty;
    } else if (auto key = extract_hub_key(plan.working)) {
        plan.kind = ResolutionPlan::Kind::HubKey;
        plan.code = std::move(*key);
    } else if (looks_like_exam_url(plan.working)) {
        plan.kind = ResolutionPlan::Kind::Direct;
        plan.code = "DIRECT";
        plan.address = direct_exam_address(plan.working);
    } else {
        plan.kind = ResolutionPlan::Kind::Code;
        plan.code = normalize_token(plan.working);
        // Text made only of dropped characters, such as "___", is used as it stands, so a Code
        // plan never has an empty code.
        if (plan.code.empty()) {
            plan.code = plan.working;
        }
    }
    return plan;
}

const char* resolution_kind_name(ResolutionPlan::Kind kind) {
    switch (kind) {
    case ResolutionPlan::Kind::Empty:
        return "empty";
    case ResolutionPlan::Kind::HubKey:
        return "hub_key";
    case ResolutionPlan::Kind::Direct:
        return "direct";
    case ResolutionPlan::Kind::Code:
        return "code";
    }
    return "empty";
}

// Expects trimmed text, as the scheme is looked for at the very first byte.
std::string direct_exam_address(std::string_view working) {
    // Case-insensitive on purpose: a QR code in alphanumeric mode spells "HTTPS://", and
    // prefixing another scheme to it would give an address that leads nowhere.
    if (text::starts_with_ascii_ci(working, "http://") ||
        text::starts_with_ascii_ci(working, "https://")) {
        return std::string(working);
    }
    return "https://" + std::string(working);
}

// Refuses where normalize_token would drop characters: "ab 12" gives nothing here, while "ab-12"
// gives "AB-12". The limit of 20 applies after trimming.
std::optional<std::string> cbt_fallback_token(std::string_view input) {
    const std::string candidate = text::ascii_upper(text::trim(input));
    if (candidate.empty() || candidate.size() > 20) {
        return std::nullopt;
    }
    for (const char c : candidate) {
        if (!is_ascii_alnum(c) && c != '-') {
            return std::nullopt;
        }
    }
    return candidate;
}

} // namespace tavrosel::entry
