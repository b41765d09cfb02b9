#include "retry/retry_queue.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>

#include "common/text.h"
#include "platform/files.h"
#include "storage/activity_log.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "storage/wall_clock.h"

namespace tavrosel::retry {

namespace fs = std::filesystem;

namespace {

using json::Json;
using json::ObjectReader;

// ---- JSON form ----

Json payload_json(const RetryPayload& payload) {
    Json tagged = Json::object();
    if (const auto* cbt = std::get_if<RetryPayload::Cbt>(&payload.value)) {
        Json obj = Json::object();
        obj["bank_id"] = cbt->bank_id;
        obj["token"] = cbt->token;
        obj["student_name"] = cbt->student_name;
        obj["student_class"] = cbt->student_class;
        obj["nisn"] = cbt->nisn;
        obj["violations_count"] = cbt->violations_count;
        Json answers = Json::object();
        for (const auto& [key, value] : cbt->answers) {
            answers[key] = value;
        }
        obj["answers"] = std::move(answers);
        if (!cbt->base_url.empty()) {
            obj["base_url"] = cbt->base_url;
        }
        tagged["Cbt"] = std::move(obj);
    } else {
        const auto& form = std::get<RetryPayload::GoogleForm>(payload.value);
        Json obj = Json::object();
        obj["action_url"] = form.action_url;
        obj["title"] = form.title;
        Json fields = Json::array();
        for (const auto& [name, value] : form.fields) {
            fields.push_back(Json::array({name, value}));
        }
        obj["fields"] = std::move(fields);
        tagged["GoogleForm"] = std::move(obj);
    }
    return tagged;
}

Json item_json(const RetrySubmissionItem& item) {
    Json obj = Json::object();
    obj["id"] = item.id;
    obj["created_unix"] = item.created_unix;
    obj["attempts"] = item.attempts;
    obj["last_error"] = item.last_error;
    obj["payload"] = payload_json(item.payload);
    return obj;
}

bool has_all(const ObjectReader& rd, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!rd.has(key)) {
            return false;
        }
    }
    return true;
}

std::optional<RetryPayload::Cbt> read_cbt(ObjectReader& rd) {
    if (!has_all(rd, {"bank_id", "token", "student_name", "student_class", "nisn",
                      "violations_count", "answers"})) {
        return std::nullopt;
    }
    RetryPayload::Cbt cbt;
    rd.integer("bank_id", cbt.bank_id);
    rd.text("token", cbt.token);
    rd.text("student_name", cbt.student_name);
    rd.text("student_class", cbt.student_class);
    rd.text("nisn", cbt.nisn);
    rd.integer("violations_count", cbt.violations_count);
    const Json* answers = rd.find("answers");
    if (answers == nullptr || !answers->is_object()) {
        return std::nullopt;
    }
    for (auto it = answers->begin(); it != answers->end(); ++it) {
        cbt.answers[it.key()] = it.value();
    }
    rd.text("base_url", cbt.base_url); // optional: older files have none
    if (!rd.ok()) {
        return std::nullopt;
    }
    return cbt;
}

std::optional<RetryPayload::GoogleForm> read_gform(ObjectReader& rd) {
    if (!has_all(rd, {"action_url", "title", "fields"})) {
        return std::nullopt;
    }
    RetryPayload::GoogleForm form;
    rd.text("action_url", form.action_url);
    rd.text("title", form.title);
    const Json* fields = rd.find("fields");
    if (fields == nullptr || !fields->is_array()) {
        return std::nullopt;
    }
    for (const auto& pair : *fields) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return std::nullopt;
        }
        form.fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    if (!rd.ok()) {
        return std::nullopt;
    }
    return form;
}

std::optional<RetryPayload> read_payload(const json::Document& doc, const Json& node) {
    // Externally tagged: exactly one key, the variant name.
    if (!node.is_object() || node.size() != 1) {
        return std::nullopt;
    }
    const auto it = node.begin();
    ObjectReader rd(doc, it.value());
    if (!rd.ok()) {
        return std::nullopt;
    }
    if (it.key() == "Cbt") {
        if (auto cbt = read_cbt(rd)) {
            return RetryPayload{std::move(*cbt)};
        }
    } else if (it.key() == "GoogleForm") {
        if (auto form = read_gform(rd)) {
            return RetryPayload{std::move(*form)};
        }
    }
    return std::nullopt;
}

std::optional<RetrySubmissionItem> read_item(const json::Document& doc, const Json& node) {
    ObjectReader rd(doc, node);
    if (!rd.ok() || !has_all(rd, {"id", "created_unix", "attempts", "last_error", "payload"})) {
        return std::nullopt;
    }
    RetrySubmissionItem item;
    rd.text("id", item.id);
    rd.integer("created_unix", item.created_unix);
    rd.integer("attempts", item.attempts);
    rd.text("last_error", item.last_error);
    const Json* payload = rd.find("payload");
    if (!rd.ok() || payload == nullptr) {
        return std::nullopt;
    }
    auto p = read_payload(doc, *payload);
    if (!p) {
        return std::nullopt;
    }
    item.payload = std::move(*p);
    return item;
}

// ---- the file ----

struct QueueFile {
    std::vector<RetrySubmissionItem> items;
    bool unreadable = false; // the file exists but is not a valid queue
};

QueueFile read_queue_file(const std::string& path) {
    QueueFile qf;
    std::error_code ec;
    const bool exists = fs::exists(platform::fs_path(path), ec);
    if (!exists && !ec) {
        return qf;
    }
    qf.unreadable = true;
    const auto doc = storage::read_json_file(path);
    if (!doc || !doc->root().is_array()) {
        return qf;
    }
    std::vector<RetrySubmissionItem> items;
    items.reserve(doc->root().size());
    for (const auto& node : doc->root()) {
        auto item = read_item(*doc, node);
        if (!item) {
            return qf; // one bad item makes the whole file unreadable
        }
        items.push_back(std::move(*item));
    }
    qf.items = std::move(items);
    qf.unreadable = false;
    return qf;
}

// Renames an unreadable queue file to retry_queue.corrupt-{ms}.json (with a counter if that name
// is taken) so that the next write cannot destroy the answers it may still hold.
Status move_aside(const std::string& path) {
    if (auto st = storage::check_location(path); !st) {
        return Error{"create_dir_all gagal: " + st.message()};
    }
    const fs::path p = platform::fs_path(path);
    const std::string stem =
        platform::utf8_string(p.stem()) + ".corrupt-" + std::to_string(storage::now_unix_ms());
    fs::path target = p.parent_path() / platform::fs_path(stem + ".json");
    for (int n = 1; n < 1000; ++n) {
        std::error_code ec;
        if (!fs::exists(target, ec)) {
            break;
        }
        target = p.parent_path() / platform::fs_path(stem + "-" + std::to_string(n) + ".json");
    }
    std::error_code ec;
    fs::rename(p, target, ec);
    if (ec) {
        return Error{"Antrean kirim ulang tidak terbaca dan gagal diamankan: " + ec.message()};
    }
    return {};
}

// Writes `items`; the caller holds the file's lock and says whether the current file was
// unreadable.
Status write_queue_locked(const std::string& path, const std::vector<RetrySubmissionItem>& items,
                          bool current_unreadable) {
    if (current_unreadable) {
        if (auto st = move_aside(path); !st) {
            return st;
        }
    }
    return storage::write_atomic(path, queue_json(items));
}

// ---- the run slot ----

std::atomic<bool> g_flush_running{false};

// Owns the single run slot; released when the run ends or is destroyed without running.
class FlushSlot {
public:
    static std::optional<FlushSlot> claim() {
        bool expected = false;
        if (!g_flush_running.compare_exchange_strong(expected, true)) {
            return std::nullopt;
        }
        return FlushSlot();
    }
    FlushSlot(FlushSlot&& other) noexcept : owned_(std::exchange(other.owned_, false)) {}
    FlushSlot& operator=(FlushSlot&&) = delete;
    FlushSlot(const FlushSlot&) = delete;
    FlushSlot& operator=(const FlushSlot&) = delete;
    ~FlushSlot() {
        if (owned_) {
            g_flush_running.store(false);
        }
    }

private:
    FlushSlot() = default;
    bool owned_ = true;
};

// Whether the file still holds `taken` unchanged. A file that cannot be read counts as holding
// it: whatever replaced the file is reconciled by write_back.
bool still_stored(const RetrySubmissionItem& taken) {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    QueueFile current = read_queue_file(path);
    if (current.unreadable) {
        return true;
    }
    const Json taken_json = item_json(taken);
    return std::any_of(current.items.begin(), current.items.end(),
                       [&](const RetrySubmissionItem& stored) {
                           return stored.id == taken.id && item_json(stored) == taken_json;
                       });
}

asio::awaitable<RetryFlushResult> run_flush(std::vector<RetrySubmissionItem> taken,
                                            RetryPoster poster, FlushSlot slot) {
    (void)slot; // held for the life of the run
    RetryWriteBack run;
    run.after = taken;
    run.outcome.assign(taken.size(), RetryOutcome::Skipped);
    run.taken = std::move(taken);
    size_t delivered_count = 0;
    for (size_t i = 0; i < run.after.size(); ++i) {
        // An item replaced or removed since the run started (newer answers of the same
        // participant were queued or accepted meanwhile) is not sent: it would arrive after them.
        if (!still_stored(run.taken[i])) {
            continue;
        }
        RetrySubmissionItem& item = run.after[i];
        if (item.attempts < std::numeric_limits<std::uint32_t>::max()) {
            ++item.attempts;
        }
        Status st = Error{"Pengiriman ulang gagal."};
        try {
            asio::awaitable<Status> op = poster(item.payload);
            st = co_await std::move(op);
        } catch (const std::exception& ex) {
            st = Error{ex.what()};
        }
        if (st) {
            run.outcome[i] = RetryOutcome::Delivered;
            ++delivered_count;
            storage::log_activity("RETRY_OK",
                                  "Antrean pengiriman offline " + item.id + " berhasil dikirim.");
        } else {
            run.outcome[i] = RetryOutcome::Failed;
            item.last_error = st.message();
        }
    }
    RetryFlushResult result;
    Result<size_t> written = write_back(run);
    if (written.ok()) {
        result.remaining = written.value();
    } else {
        // The old file stays: what it lists is still what is left to deliver, as far as the UI
        // can tell until the outcome is written.
        result.remaining = load_queue().size();
        result.write_error = written.message();
        result.unwritten = std::move(run);
    }
    if (delivered_count > 0) {
        result.message =
            std::to_string(delivered_count) + " kiriman offline berhasil tersinkron ke server.";
    }
    co_return result;
}

} // namespace

RetrySubmissionItem make_cbt_retry_item(RetryPayload::Cbt payload, std::uint64_t now_ms) {
    RetrySubmissionItem item;
    item.id = "cbt_" + payload.token + "_" + std::to_string(now_ms);
    item.created_unix = now_ms / 1000;
    item.payload.value = std::move(payload);
    return item;
}

RetrySubmissionItem make_gform_retry_item(RetryPayload::GoogleForm payload, std::uint64_t now_ms) {
    RetrySubmissionItem item;
    item.id = "gform_" + std::to_string(now_ms);
    item.created_unix = now_ms / 1000;
    item.payload.value = std::move(payload);
    return item;
}

std::string retry_queue_path() {
    return platform::utf8_string(platform::fs_path(storage::data_dir()) / "retry_queue.json");
}

std::string queue_json(const std::vector<RetrySubmissionItem>& items) {
    Json arr = Json::array();
    for (const auto& item : items) {
        arr.push_back(item_json(item));
    }
    return json::dump_indented(arr);
}

std::vector<RetrySubmissionItem> load_queue() {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    return read_queue_file(path).items;
}

Status save_queue(const std::vector<RetrySubmissionItem>& items) {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    return write_queue_locked(path, items, read_queue_file(path).unreadable);
}

bool same_sitting(const RetrySubmissionItem& stored, const RetrySubmissionItem& newer,
                  const std::vector<std::string>& sitting_ids) {
    if (std::find(sitting_ids.begin(), sitting_ids.end(), stored.id) != sitting_ids.end()) {
        return true;
    }
    const auto* x = std::get_if<RetryPayload::Cbt>(&stored.payload.value);
    const auto* y = std::get_if<RetryPayload::Cbt>(&newer.payload.value);
    return x != nullptr && y != nullptr && !y->nisn.empty() && x->token == y->token &&
           x->nisn == y->nisn;
}

Result<size_t> enqueue_submission(const RetrySubmissionItem& item,
                                  const std::vector<std::string>& sitting_ids) {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    QueueFile current = read_queue_file(path);
    std::erase_if(current.items, [&](const RetrySubmissionItem& stored) {
        return stored.id == item.id || same_sitting(stored, item, sitting_ids);
    });
    current.items.push_back(item);
    if (auto st = write_queue_locked(path, current.items, current.unreadable); !st) {
        return st.error();
    }
    return current.items.size();
}

Result<size_t> remove_superseded(const RetrySubmissionItem& accepted,
                                 const std::vector<std::string>& sitting_ids) {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    QueueFile current = read_queue_file(path);
    const size_t before = current.items.size();
    std::erase_if(current.items, [&](const RetrySubmissionItem& stored) {
        return stored.id == accepted.id || same_sitting(stored, accepted, sitting_ids);
    });
    if (current.items.size() == before) {
        return before; // nothing to remove: the file is left as it is, unreadable or not
    }
    if (auto st = write_queue_locked(path, current.items, current.unreadable); !st) {
        return st.error();
    }
    return current.items.size();
}

Result<size_t> write_back(const RetryWriteBack& run) {
    const std::string path = retry_queue_path();
    std::lock_guard<std::recursive_mutex> guard(storage::file_lock(path));
    QueueFile current = read_queue_file(path);
    std::vector<RetrySubmissionItem> result;
    if (current.unreadable) {
        // Whatever replaced the file cannot be reconciled; it is moved aside by the write and the
        // run keeps what it still has to send.
        for (size_t i = 0; i < run.after.size(); ++i) {
            if (run.outcome[i] == RetryOutcome::Failed) {
                result.push_back(run.after[i]);
            }
        }
    } else {
        std::vector<Json> taken_json;
        taken_json.reserve(run.taken.size());
        for (const auto& t : run.taken) {
            taken_json.push_back(item_json(t));
        }
        std::vector<bool> matched(run.taken.size(), false);
        for (auto& stored : current.items) {
            const Json stored_json = item_json(stored);
            size_t match = run.taken.size();
            for (size_t i = 0; i < run.taken.size(); ++i) {
                if (!matched[i] && run.taken[i].id == stored.id && taken_json[i] == stored_json) {
                    match = i;
                    break;
                }
            }
            if (match == run.taken.size() || run.outcome[match] == RetryOutcome::Skipped) {
                result.push_back(std::move(stored));
                continue;
            }
            matched[match] = true;
            if (run.outcome[match] == RetryOutcome::Failed) {
                result.push_back(run.after[match]);
            }
        }
    }
    if (auto st = write_queue_locked(path, result, current.unreadable); !st) {
        return st.error();
    }
    return result.size();
}

RetryFlushStart start_flush(RetryPoster poster) {
    RetryFlushStart start;
    auto slot = FlushSlot::claim();
    std::vector<RetrySubmissionItem> items = load_queue();
    start.pending = items.size();
    if (!slot || items.empty()) {
        return start; // a run in progress keeps the slot; an empty queue needs none
    }
    start.run = run_flush(std::move(items), std::move(poster), std::move(*slot));
    return start;
}

bool flush_in_progress() { return g_flush_running.load(); }

} // namespace tavrosel::retry
