#include "storage/autosave_draft.h"

#include <filesystem>
#include <optional>

#include "common/text.h"
#include "platform/files.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"

namespace tavrosel::storage {

namespace {

namespace fs = std::filesystem;

bool kept_in_file_name(char32_t cp) {
    return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9') ||
           cp == U'-';
}

// FNV-1a, 64 bits: small, the same on every platform and every build (std::hash is neither),
// which a file name that must be found again by the next version needs.
std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string hex16(std::uint64_t v) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<size_t>(i)] = HEX[v & 0xF];
        v >>= 4;
    }
    return out;
}

fs::path drafts_dir() { return platform::fs_path(data_dir()) / "drafts"; }

// The longest file name the old scheme could ever have written (the common file-system limit);
// a longer legacy name cannot exist, so it is not looked up.
constexpr size_t LEGACY_NAME_MAX = 255;

bool has_legacy_name(std::string_view key) {
    return sanitize_draft_key(key).size() + 5 <= LEGACY_NAME_MAX;
}

std::optional<AutosaveDraft> read_draft(const std::string& path, std::string_view key);

// The legacy file belongs to `key` only when it was saved under it: the old names were shared by
// keys that sanitise alike.
bool legacy_file_of(std::string_view key) {
    if (!has_legacy_name(key)) {
        return false;
    }
    std::error_code ec;
    const std::string legacy = legacy_draft_path(key);
    return fs::exists(platform::fs_path(legacy), ec) && read_draft(legacy, key).has_value();
}

} // namespace

std::string cbt_draft_key(std::string_view token, std::string_view nisn) {
    std::string key = "cbt_";
    key += token;
    key += '_';
    key += nisn;
    return key;
}

std::string gform_draft_key(std::string_view title, std::string_view address) {
    std::string key = "gform_";
    key += title;
    key += '_';
    key += address;
    return key;
}

std::string sanitize_draft_key(std::string_view key) {
    std::string out;
    for (const char32_t cp : text::to_utf32(key)) {
        out += kept_in_file_name(cp) ? static_cast<char>(cp) : '_';
    }
    return out.empty() ? "default" : out;
}

std::string draft_file_stem(std::string_view key) {
    std::string stem = sanitize_draft_key(key);
    if (stem.size() > DRAFT_NAME_PREFIX) {
        stem.resize(DRAFT_NAME_PREFIX); // ASCII only after sanitising: no character is cut
    }
    return stem + "-" + hex16(fnv1a_64(key));
}

std::string draft_path(std::string_view key) {
    return platform::utf8_string(drafts_dir() / (draft_file_stem(key) + ".json"));
}

std::string legacy_draft_path(std::string_view key) {
    return platform::utf8_string(drafts_dir() / (sanitize_draft_key(key) + ".json"));
}

namespace {

std::optional<AutosaveDraft> read_draft(const std::string& path, std::string_view key) {
    const auto doc = read_json_file(path);
    if (!doc) {
        return std::nullopt;
    }
    json::ObjectReader rd(*doc, doc->root());
    // All four keys are required: a draft without its doubts is no draft, answers included.
    if (!rd.has("session_key") || !rd.has("updated_unix") || !rd.has("answers") ||
        !rd.has("doubts")) {
        return std::nullopt;
    }
    AutosaveDraft draft;
    rd.text("session_key", draft.session_key);
    rd.integer("updated_unix", draft.updated_unix);
    rd.optional_integer("deadline_unix", draft.deadline_unix);
    if (const json::Json* answers = rd.find("answers")) {
        if (!answers->is_object()) {
            return std::nullopt;
        }
        for (auto it = answers->begin(); it != answers->end(); ++it) {
            draft.answers[it.key()] = it.value();
        }
    }
    if (const json::Json* doubts = rd.find("doubts")) {
        if (!doubts->is_object()) {
            return std::nullopt;
        }
        for (auto it = doubts->begin(); it != doubts->end(); ++it) {
            if (!it.value().is_boolean()) {
                return std::nullopt;
            }
            draft.doubts[it.key()] = it.value().get<bool>();
        }
    }
    // A draft saved under another key belongs to another exam or participant.
    if (!rd.finish() || draft.session_key != key) {
        return std::nullopt;
    }
    return draft;
}

} // namespace

std::optional<AutosaveDraft> load_draft(std::string_view key) {
    if (auto draft = read_draft(draft_path(key), key)) {
        return draft;
    }
    if (!has_legacy_name(key)) {
        return std::nullopt;
    }
    return read_draft(legacy_draft_path(key), key);
}

std::string draft_json(const AutosaveDraft& draft) {
    json::Json obj = json::Json::object();
    obj["session_key"] = draft.session_key;
    obj["updated_unix"] = draft.updated_unix;
    json::Json answers = json::Json::object();
    for (const auto& [key, value] : draft.answers) {
        answers[key] = value;
    }
    obj["answers"] = std::move(answers);
    json::Json doubts = json::Json::object();
    for (const auto& [key, value] : draft.doubts) {
        doubts[key] = value;
    }
    obj["doubts"] = std::move(doubts);
    if (draft.deadline_unix) {
        obj["deadline_unix"] = *draft.deadline_unix;
    }
    return json::dump_indented(obj);
}

Status save_draft(const AutosaveDraft& draft) {
    Status written = write_atomic(draft_path(draft.session_key), draft_json(draft));
    if (written.ok() && legacy_file_of(draft.session_key)) {
        // The draft lives under its new name from now on; the old copy would only go stale.
        remove_file(legacy_draft_path(draft.session_key));
    }
    return written;
}

Status delete_draft(std::string_view key) {
    const std::string path = draft_path(key);
    remove_file(path);
    if (legacy_file_of(key)) {
        remove_file(legacy_draft_path(key));
    }
    std::error_code ec;
    if (fs::exists(platform::fs_path(path), ec) || legacy_file_of(key)) {
        return Error{"hapus draf gagal: " +
                     platform::utf8_string(platform::fs_path(path).filename())};
    }
    return {};
}

std::string draft_failure_text(const std::string& error) {
    return "Draf gagal disimpan di lokal (" + error + "); dicoba lagi otomatis.";
}

} // namespace tavrosel::storage
