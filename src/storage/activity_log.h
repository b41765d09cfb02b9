#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrosel::storage {

struct ActivityEntry {
    std::uint64_t timestamp_secs = 0;
    std::string category;
    std::string message;
};

constexpr std::uint64_t ACTIVITY_WINDOW_SECS = 3600;
constexpr size_t ACTIVITY_MAX_ENTRIES = 250;

// Appends one entry to activity_log.json (one-hour window, newest 250 kept). Never fails visibly;
// callable from any thread (writers of the file are serialised).
void log_activity(std::string_view category, std::string_view message);
// The report of the last hour: a header line, then one line per entry or the "(Belum ada …)" line.
[[nodiscard]] std::string activity_report_text();
// How many entries this process has appended so far. A reader that shows the report reads the
// file again only when this changed (or when its entries may have aged out), not in every frame.
[[nodiscard]] std::uint64_t activity_log_changes();

} // namespace tavrosel::storage

namespace tavrosel::storage {

// The same with an explicit "now" (Unix seconds), for tests of the time window.
void log_activity_at(std::uint64_t now, std::string_view category, std::string_view message);
[[nodiscard]] std::string activity_report_text_at(std::uint64_t now);
[[nodiscard]] std::string activity_log_path();

} // namespace tavrosel::storage
