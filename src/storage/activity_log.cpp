#include "storage/activity_log.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "common/strict_json.h"
#include "common/text.h"
#include "platform/files.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "storage/wall_clock.h"

namespace tavrosel::storage {

namespace {

std::vector<ActivityEntry> read_entries(const std::string& path) {
    const auto doc = read_json_file(path);
    if (!doc || !doc->root().is_array()) {
        return {};
    }
    std::vector<ActivityEntry> entries;
    entries.reserve(doc->root().size());
    for (const auto& node : doc->root()) {
        json::ObjectReader rd(*doc, node);
        // All three keys are required; one malformed entry makes the whole file unreadable.
        if (!rd.has("timestamp_secs") || !rd.has("category") || !rd.has("message")) {
            return {};
        }
        ActivityEntry e;
        rd.integer("timestamp_secs", e.timestamp_secs);
        rd.text("category", e.category);
        rd.text("message", e.message);
        if (!rd.finish()) {
            return {};
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Guards the unsigned subtraction: now = 10000 gives 6400, while now = 1000 gives 0 instead of
// wrapping to a huge cutoff that would expire everything.
std::uint64_t cutoff_for(std::uint64_t now) {
    return now < ACTIVITY_WINDOW_SECS ? 0 : now - ACTIVITY_WINDOW_SECS;
}

std::atomic<std::uint64_t> g_changes{0};

} // namespace

std::string activity_log_path() {
    return platform::utf8_string(platform::fs_path(data_dir()) / "activity_log.json");
}

void log_activity(std::string_view category, std::string_view message) {
    log_activity_at(now_unix_secs(), category, message);
}

void log_activity_at(std::uint64_t now, std::string_view category, std::string_view message) {
    const std::string path = activity_log_path();
    // The read-modify-write holds the file's lock, so entries from two threads never overwrite
    // each other.
    std::lock_guard<std::recursive_mutex> guard(file_lock(path));
    auto entries = read_entries(path);
    const std::uint64_t cutoff = cutoff_for(now);
    std::erase_if(entries, [&](const ActivityEntry& e) { return e.timestamp_secs < cutoff; });
    entries.push_back(ActivityEntry{now, text::unicode_upper(category), std::string(message)});
    if (entries.size() > ACTIVITY_MAX_ENTRIES) {
        entries.erase(entries.begin(),
                      entries.begin() +
                          static_cast<std::ptrdiff_t>(entries.size() - ACTIVITY_MAX_ENTRIES));
    }
    json::Json arr = json::Json::array();
    for (const auto& e : entries) {
        json::Json obj = json::Json::object();
        obj["timestamp_secs"] = e.timestamp_secs;
        obj["category"] = e.category;
        obj["message"] = e.message;
        arr.push_back(std::move(obj));
    }
    (void)write_atomic(path, json::dump_compact(arr)); // a failed write loses this entry
    g_changes.fetch_add(1);
}

std::uint64_t activity_log_changes() { return g_changes.load(); }

std::string activity_report_text() { return activity_report_text_at(now_unix_secs()); }

std::string activity_report_text_at(std::uint64_t now) {
    const std::string path = activity_log_path();
    std::vector<ActivityEntry> entries;
    {
        // Held for the read only; the text is built from the local copy.
        std::lock_guard<std::recursive_mutex> guard(file_lock(path));
        entries = read_entries(path);
    }
    const std::uint64_t cutoff = cutoff_for(now);
    std::string out = "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (WINDOWS ZEMBRA) ===\n";
    bool any = false;
    for (const auto& e : entries) {
        // Filtered again here because the file is pruned only on append and may hold entries that
        // have expired since. One exactly at the cutoff still counts.
        if (e.timestamp_secs >= cutoff) {
            out.append("[").append(std::to_string(e.timestamp_secs)).append("] [");
            out.append(e.category).append("] ").append(e.message).append("\n");
            any = true;
        }
    }
    if (!any) {
        out += "(Belum ada aktivitas dalam 1 jam terakhir)\n";
    }
    return out;
}

} // namespace tavrosel::storage
