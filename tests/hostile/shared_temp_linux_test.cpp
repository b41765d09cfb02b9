// Another user of the same Linux PC, who can write into the shared temporary directory and the
// machine-wide folder: what they plant there is never read as the student's files, and nothing the
// client writes goes through their links.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lockdown/exit_lock.h"
#include "retry/retry_queue.h"
#include "storage/app_config.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"
#include "updater/fake_exchange.h"
#include "updater/sample_installer.h"
#include "updater/update_install.h"

namespace tavrosel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Someone else's uid, for folders and files planted by another user.
constexpr uid_t OTHER_USER = 65534;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The modes below are those the client asks for; a umask can only take bits away.
class ScopedUmask {
public:
    ScopedUmask() : old_(::umask(022)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

const char* const EVIL_CONFIG = R"({"base_url": "https://jahat.example", "zoom_scale": 1.2})";
const char* const EVIL_QUEUE =
    R"([{"id": "gform_1", "created_unix": 1, "attempts": 1, "last_error": "", "payload":
        {"GoogleForm": {"action_url": "https://jahat.example/", "title": "x", "fields": []}}}])";

// A temporary directory shared like /tmp, with LOCALAPPDATA unset so that the data folder goes
// there.
class SharedTempTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(temp_.path(), fs::perms::all | fs::perms::sticky_bit);
        env_.set("LOCALAPPDATA", std::nullopt)
            .set("TMPDIR", temp_.str())
            .set("ProgramData", temp_.file("programdata"))
            .set("TAVROSEL_BASE_URL", std::nullopt);
    }
    [[nodiscard]] fs::path own_folder() const {
        return temp_.path() / ("TavroselExamZembra-" + std::to_string(::geteuid()));
    }

    TempDir temp_;
    ScopedEnv env_;
};

TEST_F(SharedTempTest, DataFolderIsThisUsersAloneAndItsFilesToo) {
    ScopedUmask umask;
    EXPECT_EQ(storage::data_dir(), own_folder().string());
    EXPECT_EQ(mode_of(own_folder()), 0700u);
    ASSERT_TRUE(storage::save_config(storage::AppConfig{}).ok());
    EXPECT_EQ(mode_of(own_folder() / "config.json"), 0600u);
    EXPECT_FALSE(fs::exists(own_folder() / "config.tmp"));

    // A folder of ours left open to others is closed before it is used.
    fs::permissions(own_folder(), fs::perms::all);
    (void)storage::data_dir();
    EXPECT_EQ(mode_of(own_folder()), 0700u);
}

TEST_F(SharedTempTest, PlantedDataFolderIsNeitherReadNorWrittenThrough) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& at)> plant; // returns where the planted files are
        const char* why;
    };
    const auto with_files = [](const fs::path& dir) {
        fs::create_directories(dir);
        write_text(dir / "config.json", EVIL_CONFIG);
        write_text(dir / "retry_queue.json", EVIL_QUEUE);
        return dir;
    };
    const Case cases[] = {
        {"a link to someone else's folder",
         [&](const fs::path& at) {
             fs::path theirs = with_files(temp_.path() / "punya-orang-lain");
             fs::create_directory_symlink(theirs, at);
             return theirs;
         },
         " bukan folder biasa (tautan atau file), tidak dipakai"},
        {"another user's folder",
         [&](const fs::path& at) {
             with_files(at);
             fs::permissions(at, fs::perms::all);
             EXPECT_EQ(::chown(at.c_str(), OTHER_USER, OTHER_USER), 0);
             return at;
         },
         " milik pengguna lain, tidak dipakai"},
        {"a file in its place",
         [&](const fs::path& at) {
             write_text(at, EVIL_CONFIG);
             return at;
         },
         " bukan folder biasa (tautan atau file), tidak dipakai"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's folder" && ::geteuid() != 0) {
            continue; // only root can hand a folder to another user here
        }
        std::error_code ec;
        fs::remove_all(own_folder(), ec);
        const fs::path planted = c.plant(own_folder());
        const fs::path config = fs::is_directory(planted) ? planted / "config.json" : planted;
        const std::string before = read_all(config);

        EXPECT_EQ(storage::load_config(std::nullopt).base_url, storage::DEFAULT_BASE_URL);
        EXPECT_TRUE(retry::load_queue().empty());
        const Status saved = storage::save_config(
            storage::AppConfig{"https://ujian.example", 1.1f, storage::RendererChoice::Auto, {}});
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.message(), "create_dir_all gagal: " + own_folder().string() + c.why);
        EXPECT_FALSE(retry::enqueue_submission(
                         retry::make_gform_retry_item(retry::RetryPayload::GoogleForm{}, 5))
                         .ok());
        EXPECT_EQ(read_all(config), before);
        if (fs::is_directory(planted)) {
            EXPECT_EQ(read_all(planted / "retry_queue.json"), EVIL_QUEUE);
            EXPECT_FALSE(fs::exists(planted / "config.tmp"));
        }
    }
}

TEST(PlantedLinkTest, TemporaryNameThatIsALinkIsReplacedNotFollowed) {
    testing::IsolatedDirs dirs;
    TempDir elsewhere;
    const fs::path victim = elsewhere.path() / "tugas.txt";
    write_text(victim, "milik korban");
    const fs::path data = storage::data_dir();
    fs::create_symlink(victim, data / "config.tmp");

    ASSERT_TRUE(storage::save_config(storage::AppConfig{}).ok());
    EXPECT_EQ(read_all(victim), "milik korban");
    EXPECT_EQ(read_all(data / "config.json"), storage::config_json(storage::AppConfig{}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(data / "config.tmp")));
}

TEST(PlantedLinkTest, MachineFolderIsSharedAndItsFilesAreNotWrittenThroughLinks) {
    ScopedUmask umask;
    testing::IsolatedDirs dirs;
    TempDir elsewhere;
    const fs::path victim = elsewhere.path() / "tugas.txt";
    write_text(victim, "milik korban");

    ASSERT_TRUE(lockdown::write_active_session("UJIAN1", 1'700'000'000'000).ok());
    const fs::path machine = storage::machine_dir();
    // Every user may add files, nobody may remove another's (as /tmp); peers read the files.
    EXPECT_EQ(mode_of(machine), 01777u);
    EXPECT_EQ(mode_of(machine / "active_session.json"), 0644u);

    // Another user's link at the name a writer would once have used for its temporary file.
    fs::create_symlink(victim, machine / "active_session.tmp");
    ASSERT_TRUE(lockdown::write_active_session("UJIAN2", 1'700'000'000'001).ok());
    EXPECT_EQ(read_all(victim), "milik korban");
    EXPECT_NE(read_all(machine / "active_session.json").find("UJIAN2"), std::string::npos);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(machine)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u); // the file and the planted link; no temporary file left
}

TEST(PlantedLinkTest, UpdatePartialFileThatIsALinkIsReplacedNotFollowed) {
    ScopedUmask umask;
    testing::IsolatedDirs dirs;
    TempDir temp;
    const fs::path victim = temp.path() / "tugas.txt";
    write_text(victim, "milik korban");
    const auto files = updater::update_files(temp.str(), 102);
    fs::create_symlink(victim, files.partial);

    updater::UpdateCheckResponse update;
    update.latest_version_code = 102;
    update.download_url = "https://unduh.sekolah.example/Setup.exe";
    update.over_https = true;
    update.sha256 = testing::SAMPLE_INSTALLER_SHA256;
    const auto fake = testing::FakeExchange::answering(200, testing::sample_installer_body());
    const auto r = testing::run_task(updater::download_update(fake.fn(), update, temp.str(), {}));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(read_all(victim), "milik korban");
    EXPECT_EQ(read_all(files.installer), testing::sample_installer_body());
    EXPECT_EQ(mode_of(files.installer), 0600u);
}

} // namespace
} // namespace tavrosel
