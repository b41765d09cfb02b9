#pragma once

// Local drafts of the answers of a running exam, one file per exam and participant in
// data_dir()/drafts. Written after every change, read when the same exam opens again, deleted
// once the answers are safe elsewhere (accepted by the server, or stored in the retry queue).
// Only the UI thread uses them.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::storage {

// Said when an exam or a form opens with the answers of its stored draft.
inline constexpr const char* DRAFT_RESTORED_TOAST = "Jawaban tersimpan sebelumnya dipulihkan.";

// One draft file, keys in this order. Both maps are written in ascending byte order of their keys.
struct AutosaveDraft {
    std::string session_key;                   // the unsanitised draft key
    std::uint64_t updated_unix = 0;            // Unix seconds of the save
    std::map<std::string, json::Json> answers; // question key -> answer (the exam's encoding)
    std::map<std::string, bool> doubts;        // CBT doubtful marks; empty for a Google Form
    // Unix seconds at which the exam's time runs out (CBT), so that reopening the exam continues
    // the countdown instead of starting it again. Not written when absent; drafts written before
    // it existed have none and still load.
    std::optional<std::uint64_t> deadline_unix;
};

// "cbt_{token}_{nisn}".
[[nodiscard]] std::string cbt_draft_key(std::string_view token, std::string_view nisn);
// "gform_{title}_{address}": a title alone is shared by many forms ("Ulangan Harian"), so the
// form's address (where its responses go) belongs to the key.
[[nodiscard]] std::string gform_draft_key(std::string_view title, std::string_view address);

// ASCII letters, digits and '-' kept, every other character (counted as Unicode scalar values,
// '_' included) becomes one '_'; an empty key gives "default".
[[nodiscard]] std::string sanitize_draft_key(std::string_view key);
// The file name stem for a key: the first DRAFT_NAME_PREFIX characters of the sanitised key,
// readable for a technician, then '-' and 16 hex digits of the FNV-1a 64-bit hash of the whole
// key. The name stays short whatever the key (a long form title would otherwise pass the file
// system's limit), and keys that sanitise alike still get files of their own.
[[nodiscard]] std::string draft_file_stem(std::string_view key);
inline constexpr size_t DRAFT_NAME_PREFIX = 48;
// data_dir()/drafts/{draft_file_stem}.json
[[nodiscard]] std::string draft_path(std::string_view key);
// Where earlier versions stored the draft of `key`: data_dir()/drafts/{sanitised key}.json.
// Still read (and removed once the draft is written under its new name).
[[nodiscard]] std::string legacy_draft_path(std::string_view key);

// The draft stored under `key`, or nothing: missing, unreadable, lacking one of its four required
// keys, or saved under another key (its session_key differs). A draft in the legacy place is found
// when none is in the new one.
[[nodiscard]] std::optional<AutosaveDraft> load_draft(std::string_view key);
// Writes the draft under its own session_key; the error is write_atomic's message.
Status save_draft(const AutosaveDraft& draft);
// Removes the draft of `key` (in both places); a missing file is no error. Fails when a file of
// this key is still there afterwards.
Status delete_draft(std::string_view key);

// The indented JSON text save_draft writes.
[[nodiscard]] std::string draft_json(const AutosaveDraft& draft);

// ---- writing on the UI thread ----

// After a failed write, the next attempt waits this long (every frame would hammer a full disk).
inline constexpr std::chrono::seconds DRAFT_RETRY_INTERVAL{3};

// Whether the draft in memory has reached the disk: a change is written at the next frame, and a
// write that failed is tried again, at most every DRAFT_RETRY_INTERVAL, until it succeeds.
class DraftSaveState {
public:
    using Instant = std::chrono::steady_clock::time_point;

    void mark_changed() { unsaved_ = true; }
    // True when something is unsaved and no write failed within the last interval.
    [[nodiscard]] bool due(Instant now) const {
        return unsaved_ && (!failed_ || now - failed_at_ >= DRAFT_RETRY_INTERVAL);
    }
    // Records the result of a write started at `now`.
    void record(const Status& written, Instant now) {
        failed_ = !written.ok();
        if (!failed_) {
            unsaved_ = false;
            error_.clear();
            return;
        }
        error_ = written.message();
        failed_at_ = now;
    }
    [[nodiscard]] bool unsaved() const { return unsaved_; }
    // Whether the last write failed (and the draft is unsaved since).
    [[nodiscard]] bool failed() const { return failed_; }
    // The last write's error while the draft is unsaved; empty when the last write succeeded.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    bool unsaved_ = false;
    bool failed_ = false;
    std::string error_;
    Instant failed_at_{};
};

// "Draf gagal disimpan di lokal ({error}); dicoba lagi otomatis."
[[nodiscard]] std::string draft_failure_text(const std::string& error);

} // namespace tavrosel::storage
