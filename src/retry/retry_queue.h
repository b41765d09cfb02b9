#pragma once

// The queue of submissions that failed and are resent until the server accepts them
// (retry_queue.json in the data directory, oldest first, indented JSON).
//
// Threads: enqueueing and starting a run happen on the UI thread; the run itself is a coroutine on
// the async runtime. Every read-modify-write of the file holds the file's lock, and at most one run
// exists at a time, so no stored item is lost or delivered twice by overlapping writers.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/cbt_protocol.h"
#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::retry {

// The two variants of RetryPayload, declared outside it so that their default member values are
// usable by std::variant; spell them RetryPayload::Cbt and RetryPayload::GoogleForm.
struct RetryPayloadCbt : api::CbtSubmission {
    // The exam server the exam was loaded from, where a resend goes. Empty in items stored
    // before it was kept: those go to the configured server. Not sent with the answers.
    std::string base_url;
};

struct RetryPayloadGoogleForm {
    std::string action_url;
    std::string title;                                       // stored with the item, not sent
    std::vector<std::pair<std::string, std::string>> fields; // in submission order
};

// What to send again, written externally tagged: {"Cbt": {...}} or {"GoogleForm": {...}}.
struct RetryPayload {
    using Cbt = RetryPayloadCbt;
    using GoogleForm = RetryPayloadGoogleForm;
    std::variant<Cbt, GoogleForm> value;
};

struct RetrySubmissionItem {
    std::string id; // "cbt_{token}_{ms}" or "gform_{ms}"
    std::uint64_t created_unix = 0;
    std::uint32_t attempts = 1; // the first, direct submission counts
    std::string last_error;
    RetryPayload payload;
};

// A fresh item for a submission started at `now_ms` (Unix milliseconds): attempts 1, no error.
[[nodiscard]] RetrySubmissionItem make_cbt_retry_item(RetryPayload::Cbt payload,
                                                      std::uint64_t now_ms);
[[nodiscard]] RetrySubmissionItem make_gform_retry_item(RetryPayload::GoogleForm payload,
                                                        std::uint64_t now_ms);

[[nodiscard]] std::string retry_queue_path();

// The stored items in file order; a missing or unreadable file gives an empty list.
[[nodiscard]] std::vector<RetrySubmissionItem> load_queue();
// Replaces the file with `items`. A file that exists but cannot be read is first moved aside to
// retry_queue.corrupt-{ms}.json, so no stored answer is destroyed; if that fails, nothing is
// written and the error says so.
Status save_queue(const std::vector<RetrySubmissionItem>& items);

// Stores a failed submission and returns the new queue length. An item with the same id is
// replaced, and so is every stored item that `item` supersedes (same_sitting), so a participant
// whose submissions keep failing has one queued copy, the newest. The new item goes to the end.
// `sitting_ids`: the ids of the items queued earlier from the same sitting (a Google Form has no
// participant of its own to tell sittings apart).
[[nodiscard]] Result<size_t> enqueue_submission(const RetrySubmissionItem& item,
                                                const std::vector<std::string>& sitting_ids = {});

// A submission was accepted: removes the stored items it supersedes, so that the resend cannot
// deliver older answers after the newer ones. Returns the new queue length.
[[nodiscard]] Result<size_t> remove_superseded(const RetrySubmissionItem& accepted,
                                               const std::vector<std::string>& sitting_ids = {});

// Whether `stored` holds older answers of the same participant as `newer`: a Cbt item of the same
// token and the same NISN, which must not be empty (without one, two students cannot be told
// apart and neither may replace the other), or an item whose id is among `sitting_ids`.
[[nodiscard]] bool same_sitting(const RetrySubmissionItem& stored, const RetrySubmissionItem& newer,
                                const std::vector<std::string>& sitting_ids);

// ---- resend run ----

// Sends one payload; success or the error text to record as last_error. Runs on the runtime and
// must not block the thread (await the request instead).
using RetryPoster = std::function<asio::awaitable<Status>(const RetryPayload&)>;

// What a run did to each item it took, for writing the outcome back into the file.
enum class RetryOutcome { Delivered, Failed, Skipped };

// The outcome of a run, applied to the file as it is at the moment of writing (see write_back).
struct RetryWriteBack {
    std::vector<RetrySubmissionItem> taken; // as loaded when the run started
    std::vector<RetrySubmissionItem> after; // with the new attempts and last errors
    std::vector<RetryOutcome> outcome;      // per item
};

struct RetryFlushResult {
    size_t remaining = 0;               // items left in the queue after the run
    std::optional<std::string> message; // "{n} kiriman offline berhasil tersinkron ke server."
    // Set when the run's outcome could not be written: until it is, the file still lists the
    // delivered items, and the next run would send them again. Write it with write_back.
    std::optional<RetryWriteBack> unwritten;
    std::string write_error;
};

// Writes a run's outcome into the file as it is now: an item the run took and nobody has changed
// since is removed when delivered or updated when failed; everything else in the file (items
// enqueued, replaced or removed meanwhile) is left as it is, in its place. Returns the number of
// items left, or write_atomic's error.
[[nodiscard]] Result<size_t> write_back(const RetryWriteBack& run);

// What start_flush found: the number of stored items (for pending_submissions) and, when a run
// should start, the run to hand to the runtime. The run owns the single run slot until it ends
// or is destroyed unstarted.
struct RetryFlushStart {
    size_t pending = 0;
    std::optional<asio::awaitable<RetryFlushResult>> run;
};

// UI thread. Loads the queue; with items stored and no run in progress, returns the run. While
// another run is in progress it starts nothing and `pending` is the stored count.
[[nodiscard]] RetryFlushStart start_flush(RetryPoster poster);
// True while a run holds the slot.
[[nodiscard]] bool flush_in_progress();

// The file content for `items`, as save_queue writes it.
[[nodiscard]] std::string queue_json(const std::vector<RetrySubmissionItem>& items);

} // namespace tavrosel::retry
