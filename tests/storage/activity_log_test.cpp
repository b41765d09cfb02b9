/*
 * Checks the activity log by the JSON file it leaves on disk and by the text report built from it.
 * Most tests pass a made-up time in seconds, so ages come out the same on every run. Two helpers
 * plant a log file and read one back without the logging and report calls. IsolatedDirs comes
 * before any file access, because helpers and log look up the same path.
 */
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/strict_json.h"
#include "storage/activity_log.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

using testing::IsolatedDirs;

// A missing or unparsable file gives an empty list, so the size check in the test fails rather
// than the helper.
std::vector<ActivityEntry> stored_entries() {
    std::vector<ActivityEntry> out;
    const auto bytes = read_file(activity_log_path());
    if (!bytes) {
        return out;
    }
    auto doc = json::parse(*bytes);
    if (!doc) {
        return out;
    }
    for (const auto& e : doc->root()) {
        out.push_back({e["timestamp_secs"].get<std::uint64_t>(), e["category"].get<std::string>(),
                       e["message"].get<std::string>()});
    }
    return out;
}

// The data_dir() call is there for its side effect: it creates the folder, which std::ofstream
// would not.
void write_log(const std::string& content) {
    (void)data_dir();
    std::ofstream(activity_log_path(), std::ios::binary) << content;
}

TEST(ActivityLogTest, AppendsCompactWithUpperCaseCategory) {
    IsolatedDirs dirs;
    log_activity_at(5000, "exam_start", "Sesi ujian dimulai (KQ73M)");
    log_activity_at(5001, "App_Start", "x \"y\"");
    EXPECT_EQ(
        read_file(activity_log_path()).value_or(""),
        R"J([{"timestamp_secs":5000,"category":"EXAM_START","message":"Sesi ujian dimulai (KQ73M)"},)J"
        R"J({"timestamp_secs":5001,"category":"APP_START","message":"x \"y\""}])J");
}

TEST(ActivityLogTest, WindowAndCapacity) {
    IsolatedDirs dirs;
    const std::uint64_t now = 100000;
    json::Json arr = json::Json::array();
    // The cutoff is 100000 - 3600 = 96400 and is inclusive: 96399 goes, 96400 stays. An entry
    // ahead of the clock stays too.
    arr.push_back({{"timestamp_secs", now - 3601}, {"category", "OLD"}, {"message", "gone"}});
    arr.push_back({{"timestamp_secs", now - 3600}, {"category", "EDGE"}, {"message", "kept"}});
    arr.push_back({{"timestamp_secs", now + 500}, {"category", "FUTURE"}, {"message", "kept"}});
    write_log(json::dump_compact(arr));
    log_activity_at(now, "NEW", "n");
    auto entries = stored_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "EDGE");
    EXPECT_EQ(entries[1].category, "FUTURE");
    EXPECT_EQ(entries[2].category, "NEW");

    arr = json::Json::array();
    // All 250 are ten seconds old, so only the count limit can drop one. LAST would be the 251st,
    // so message "0", the first in the file, goes and "1" takes its place.
    for (int i = 0; i < 250; ++i) {
        arr.push_back(
            {{"timestamp_secs", now - 10}, {"category", "C"}, {"message", std::to_string(i)}});
    }
    write_log(json::dump_compact(arr));
    log_activity_at(now, "LAST", "x");
    entries = stored_entries();
    ASSERT_EQ(entries.size(), 250u);
    EXPECT_EQ(entries.front().message, "1");
    EXPECT_EQ(entries.back().category, "LAST");
}

TEST(ActivityLogTest, ClockBeforeFirstHourPrunesNothingByAge) {
    IsolatedDirs dirs;
    write_log(R"([{"timestamp_secs":0,"category":"A","message":"zero"}])");
    // At 1200 the window would start at 1200 - 3600, below zero. Wrapped in unsigned arithmetic,
    // that cutoff would be huge and drop the entries, so both the write and the report are checked
    // here.
    log_activity_at(1200, "B", "b");
    EXPECT_EQ(stored_entries().size(), 2u);
    EXPECT_EQ(
        activity_report_text_at(1200),
        "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (WINDOWS ZEMBRA) ===\n[0] [A] zero\n[1200] [B] b\n");
}

TEST(ActivityLogTest, MalformedFileIsReplacedAndReportedEmpty) {
    const char* bad_files[] = {
        "not json",
        R"([{"timestamp_secs":1,"category":"A"}])",                             // missing key
        R"([{"timestamp_secs":-1,"category":"A","message":"m"}])",              // negative
        R"([{"timestamp_secs":1,"category":"A","message":"m","message":"n"}])", // duplicate
        R"({"timestamp_secs":1})",
    };
    for (const char* content : bad_files) {
        SCOPED_TRACE(content);
        IsolatedDirs dirs;
        write_log(content);
        // One bad entry is enough to void the whole file, and the report answers with its empty
        // text rather than an error.
        EXPECT_EQ(activity_report_text_at(5000),
                  "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (WINDOWS ZEMBRA) ===\n"
                  "(Belum ada aktivitas dalam 1 jam terakhir)\n");
        log_activity_at(5000, "X", "only");
        ASSERT_EQ(stored_entries().size(), 1u);
    }
}

TEST(ActivityLogTest, ReportAppliesWindowAtReadingTime) {
    IsolatedDirs dirs;
    log_activity_at(10000, "A", "first");
    log_activity_at(12000, "B", "second");
    // The cutoff is 14000 - 3600 = 10400. Writing at 12000 pruned only below 8400, so the first
    // entry is still in the file and the report itself has to leave it out.
    EXPECT_EQ(activity_report_text_at(14000),
              "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (WINDOWS ZEMBRA) ===\n[12000] [B] second\n");
}

TEST(ActivityLogTest, ConcurrentWritersKeepEveryEntry) {
    IsolatedDirs dirs;
    constexpr int THREADS = 6, PER_THREAD = 30;
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                log_activity("T" + std::to_string(t), std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // 6 * 30 = 180 stays under the cap of 250, so a short count means that one writer overwrote
    // another's entry.
    EXPECT_EQ(stored_entries().size(), static_cast<size_t>(THREADS * PER_THREAD));
}

} // namespace
} // namespace tavrosel::storage
