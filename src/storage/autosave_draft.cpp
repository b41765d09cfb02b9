#include "storage/autosave_draft.h"

#include <filesystem>

#include "common/text.h"
#include "platform/files.h"
#include "storage/json_store.h"

namespace tavrosel::storage {

namespace {

bool kept_in_file_name(char32_t cp) {
    return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9') ||
           cp == U'-';
}

} // namespace

std::string cbt_draft_key(std::string_view token, std::string_view nisn) {
    std::string key = "cbt_";
    key += token;
    key += '_';
    key += nisn;
    return key;
}

std::string gform_draft_key(std::string_view title) { return "gform_" + std::string(title); }

std::string sanitize_draft_key(std::string_view key) {
    std::string out;
    for (const char32_t cp : text::to_utf32(key)) {
        out += kept_in_file_name(cp) ? static_cast<char>(cp) : '_';
    }
    return out.empty() ? "default" : out;
}

std::string draft_path(std::string_view key) {
    return platform::utf8_string(platform::fs_path(data_dir()) / "drafts" /
                                 platform::fs_path(sanitize_draft_key(key) + ".json"));
}

std::optional<AutosaveDraft> load_draft(std::string_view key) {
    const auto bytes = read_file(draft_path(key));
    if (!bytes || !text::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    auto doc = json::parse(*bytes);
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
    if (!rd.finish()) {
        return std::nullopt;
    }
    return draft;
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
    return json::dump_indented(obj);
}

Status save_draft(const AutosaveDraft& draft) {
    return write_atomic(draft_path(draft.session_key), draft_json(draft));
}

void delete_draft(std::string_view key) { remove_file(draft_path(key)); }

} // namespace tavrosel::storage
