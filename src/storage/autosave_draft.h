#pragma once

// Local drafts of the answers of a running exam, one file per exam and participant in
// data_dir()/drafts. Written after every change, read when the same exam opens again, deleted
// when the server has accepted the submission. Only the UI thread uses them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::storage {

// One draft file, keys in this order. Both maps are written in ascending byte order of their keys.
struct AutosaveDraft {
    std::string session_key;                   // the unsanitised draft key
    std::uint64_t updated_unix = 0;            // Unix seconds of the save
    std::map<std::string, json::Json> answers; // question key -> answer (the exam's encoding)
    std::map<std::string, bool> doubts;        // CBT doubtful marks; empty for a Google Form
};

// "cbt_{token}_{nisn}" and "gform_{title}".
[[nodiscard]] std::string cbt_draft_key(std::string_view token, std::string_view nisn);
[[nodiscard]] std::string gform_draft_key(std::string_view title);

// The file name stem for a key: ASCII letters, digits and '-' kept, every other character
// (counted as Unicode scalar values, '_' included) becomes one '_'; an empty key gives "default".
[[nodiscard]] std::string sanitize_draft_key(std::string_view key);
// data_dir()/drafts/{sanitised key}.json
[[nodiscard]] std::string draft_path(std::string_view key);

// The draft stored under `key`, or nothing (missing, unreadable, or lacking one of the four keys).
// The stored session_key is not compared with `key`.
[[nodiscard]] std::optional<AutosaveDraft> load_draft(std::string_view key);
// Writes the draft under its own session_key; the error is write_atomic's message.
Status save_draft(const AutosaveDraft& draft);
// Removes the draft of `key`; a missing file or a failure to delete is ignored.
void delete_draft(std::string_view key);

// The indented JSON text save_draft writes.
[[nodiscard]] std::string draft_json(const AutosaveDraft& draft);

} // namespace tavrosel::storage
