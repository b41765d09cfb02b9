// The data directories' Linux fallbacks, and write_atomic under a disk that fills up mid-write
// and under a writer killed mid-write: both played with POSIX means (a file-size limit, fork and
// SIGKILL).

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/strict_json.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::storage {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The Linux stand-ins for the Windows folders (the Windows build's own test checks GetTempPathW
// and C:\\ProgramData).
TEST(JsonStoreTest, DirectoriesFollowTheEnvironment) {
    TempDir tmp;
    {
        ScopedEnv env;
        env.set("LOCALAPPDATA", std::nullopt)
            .set("TMPDIR", tmp.str())
            .set("ProgramData", std::nullopt);
        // The temporary directory is shared by every user: the folder there is this user's.
        const std::string own = tmp.file("TavroselExamZembra-" + std::to_string(::geteuid()));
        EXPECT_EQ(data_dir(), own);
        EXPECT_TRUE(fs::is_directory(own));
        EXPECT_EQ(machine_dir(), "/var/tmp/TavroselExamBrowser");
    }
    {
        ScopedEnv env;
        env.set("LOCALAPPDATA", tmp.file("a/b")).set("ProgramData", tmp.file("pd"));
        EXPECT_EQ(data_dir(), tmp.file("a/b/TavroselExamZembra"));
        EXPECT_TRUE(fs::is_directory(tmp.file("a/b/TavroselExamZembra")));
        EXPECT_EQ(machine_dir(), tmp.file("pd/TavroselExamBrowser"));
        EXPECT_FALSE(fs::exists(tmp.file("pd"))); // resolving creates nothing
    }
}

// Lowers this process's file-size limit for one scope, with SIGXFSZ ignored, so that a write
// beyond it stops part-way with an error the way a full disk stops it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(JsonStoreTest, WriteThatStopsPartWayKeepsTheOldFileAndNoTemporaryFile) {
    // On a full disk the part-written temporary file would hold all the space that was left,
    // so the next write of any other file (a failed submission into the retry queue) would fail.
    TempDir tmp;
    const auto path = tmp.file("retry_queue.json");
    ASSERT_TRUE(write_atomic(path, "[]").ok());
    {
        FileSizeLimit limit(4096);
        const auto st = write_atomic(path, std::string(20000, 'x'));
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.message().rfind("tulis file temp gagal: ", 0), 0u) << st.message();
    }
    EXPECT_EQ(read_file(path).value_or(""), "[]");
    EXPECT_FALSE(fs::exists(tmp.file("retry_queue.tmp")));
}

TEST(JsonStoreTest, KilledWriterNeverLeavesTargetMissingOrUnparsable) {
    TempDir tmp;
    const auto path = tmp.file("retry_queue.json");
    // Large enough that a write takes a while, so kills land mid-write.
    std::string big(200000, 'x');
    ASSERT_TRUE(write_atomic(path, json::dump_indented(json::Json{{"n", 0}, {"pad", big}})).ok());
    std::mt19937 rng(42);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 1;; ++n) {
                (void)write_atomic(path, json::dump_indented(json::Json{{"n", n}, {"pad", big}}));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const auto bytes = read_file(path);
        ASSERT_TRUE(bytes.has_value()) << "target missing after kill in round " << round;
        auto doc = json::parse(*bytes);
        ASSERT_TRUE(doc.ok()) << "round " << round << ": " << doc.message();
        EXPECT_EQ(doc->root()["pad"].get<std::string>().size(), big.size());
    }
}

} // namespace
} // namespace tavrosel::storage
