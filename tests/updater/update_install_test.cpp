#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/sha256.h"
#include "storage/activity_log.h"
#include "testing/scoped_env.h"
#include "updater/fake_exchange.h"
#include "updater/sample_installer.h"
#include "updater/update_install.h"

namespace tavrosel::updater {
namespace {

namespace fs = std::filesystem;
using testing::FakeExchange;
using testing::run_task;

// Builds an offer that passes the HTTPS conditions, so a test has to spoil only what it is about.
// With file_bytes left at 0 the smallest accepted size is 65 536 bytes.
UpdateCheckResponse offered(std::optional<std::string> sha256, std::uint64_t file_bytes = 0) {
    UpdateCheckResponse u;
    u.has_update = true;
    u.latest_version_code = 102;
    u.latest_version_name = "1.0.2";
    u.download_url = "https://unduh.sekolah.example/Setup.exe";
    u.file_bytes = file_bytes;
    u.sha256 = std::move(sha256);
    u.over_https = true;
    return u;
}

std::string read_all(const std::string& path) {
    // Binary mode keeps the bytes unchanged on Windows, where text mode would translate line ends.
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // Passes an empty progress callback, so these downloads also cover a caller that does not want
    // progress.
    Result<std::string> download(const UpdateCheckResponse& update, const FakeExchange& fake) {
        return run_task(download_update(fake.fn(), update, temp_.str(), {}));
    }
    // 102 has to equal the version code set in offered(), since the paths depend on it.
    [[nodiscard]] UpdateFiles files() const { return update_files(temp_.str(), 102); }

    testing::IsolatedDirs dirs_; // the activity log of this test only
    testing::TempDir temp_;      // stands in for the system temporary directory
};

// The published size may raise the minimum but only within limits: 0 gives 65 536, 80 000 is taken
// as it is, and 50 000 000 is cut to 100 000.
TEST(UpdateInstallTest, MinimumSizeIsClamped) {
    EXPECT_EQ(minimum_installer_size(0), 65'536u);
    EXPECT_EQ(minimum_installer_size(80'000), 80'000u);
    EXPECT_EQ(minimum_installer_size(50'000'000), 100'000u);
}

TEST(UpdateInstallTest, FileDigestMatchesTheBytes) {
    // A file of several 65 536-byte blocks hashes like the same bytes at once.
    testing::TempDir dir;
    const std::string body = testing::sample_installer_body() + testing::sample_installer_body();
    std::ofstream(dir.file("f"), std::ios::binary) << body;
    const auto from_file = sha256_file_hex(dir.file("f"));
    ASSERT_TRUE(from_file.ok()) << from_file.message();
    EXPECT_EQ(*from_file, platform::sha256_hex(body));
    EXPECT_EQ(platform::sha256_hex(testing::sample_installer_body()),
              testing::SAMPLE_INSTALLER_SHA256);
}

TEST_F(UpdateDownloadTest, RefusedFilesLeaveNothingBehind) {
    const std::string sample = testing::sample_installer_body();
    std::string zip = sample;
    zip[0] = 'P';
    zip[1] = 'K';
    std::string tampered = sample;
    tampered[40'000] ^= 1;
    const std::string small = sample.substr(0, 60'000);

    struct Case {
        const char* name;
        std::string body;
        UpdateCheckResponse update;
        std::string message;
    };
    const Case cases[] = {
        {"60 000 bytes with file_bytes 0", small, offered(platform::sha256_hex(small)),
         "Ukuran file terlalu kecil (60000 bytes, minimal 65536 bytes)."},
        {"file_bytes raises the minimum", sample, offered(testing::SAMPLE_INSTALLER_SHA256, 80'000),
         "Ukuran file terlalu kecil (70000 bytes, minimal 80000 bytes)."},
        {"ZIP archive", zip, offered(platform::sha256_hex(zip)),
         "Header file bukan executable Windows (MZ) yang valid."},
        {"tampered byte", tampered, offered(testing::SAMPLE_INSTALLER_SHA256),
         "Checksum SHA-256 tidak cocok (expected=" + std::string(testing::SAMPLE_INSTALLER_SHA256) +
             ", actual=" + platform::sha256_hex(tampered) + ")."},
        {"no sha256", sample, offered(std::nullopt),
         "Checksum SHA-256 tidak cocok (expected=, actual=" +
             std::string(testing::SAMPLE_INSTALLER_SHA256) + ")."},
        {"blank sha256", sample, offered(" \t "),
         "Checksum SHA-256 tidak cocok (expected=, actual=" +
             std::string(testing::SAMPLE_INSTALLER_SHA256) + ")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = download(c.update, FakeExchange::answering(200, c.body));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
        EXPECT_FALSE(fs::exists(files().partial));
        EXPECT_FALSE(fs::exists(files().installer));
    }
    EXPECT_EQ(storage::activity_report_text().find("[UPDATE]"), std::string::npos);
}

TEST_F(UpdateDownloadTest, VerifiedInstallerIsRenamedLoggedAndHandedToTheInstaller) {
    std::string upper = testing::SAMPLE_INSTALLER_SHA256;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // A file already stands at the final path, and the verified download has to replace it.
    std::ofstream(files().installer) << "installer of an earlier attempt";
    const auto fake = FakeExchange::answering(200, testing::sample_installer_body());

    // The digest is given in upper case with blanks and a line break around it; the comparison
    // must ignore both.
    const auto r = download(offered("  " + upper + "\n"), fake);

    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, files().installer);
    EXPECT_EQ(read_all(*r), testing::sample_installer_body());
    EXPECT_FALSE(fs::exists(files().partial));
    EXPECT_NE(storage::activity_report_text().find(
                  "[UPDATE] Pembaruan v1.0.2 (102) terverifikasi di " + files().installer + "\n"),
              std::string::npos)
        << storage::activity_report_text();

    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].url, "https://unduh.sekolah.example/Setup.exe");
    // 300 000 ms allow the whole download five minutes.
    EXPECT_EQ(fake.requests()[0].total_timeout, std::chrono::milliseconds(300'000));

    platform::FakePlatform platform;
    std::vector<std::string> steps;
    // Each hook only notes its name, so the test sees their order and survives the exit step.
    const InstallHooks hooks{
        [&] { steps.push_back("kiosk off"); },
        [&] { steps.push_back("active session removed"); },
        [&](int code) { steps.push_back("exit " + std::to_string(code)); },
    };
    ASSERT_TRUE(install_update(platform, *r, hooks).ok());
    ASSERT_EQ(platform.count_calls("spawn_detached"), 1);
    EXPECT_EQ(platform.spawned_program, "cmd.exe");
    const std::string log = (temp_.path() / "tavrosel_zembra_update.log").string();
    // The two pings to the local host serve as a pause of about a second before the installer
    // starts. The empty pair of quotes is needed because `start` takes its first quoted argument
    // as a window title and would otherwise use up the installer's path.
    const std::vector<std::string> args{
        "/c", "ping 127.0.0.1 -n 2 > nul & start \"\" \"" + files().installer +
                  "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"" + log + "\""};
    EXPECT_EQ(platform.spawned_args, args);
    // Exit comes last, with code 0, after the kiosk and the session have been dealt with.
    EXPECT_EQ(steps, (std::vector<std::string>{"kiosk off", "active session removed", "exit 0"}));
}

TEST_F(UpdateDownloadTest, InterpreterThatCannotStartKeepsTheClientAndTheInstaller) {
    std::ofstream(files().installer) << "verified";
    platform::FakePlatform platform;
    platform.spawn_result = Error{"No such file or directory"};
    bool any_hook = false;
    // All three hooks set the same flag, so a single check shows that none ran. The process start
    // must therefore be tried before any hook, or a failed start would leave the client half shut
    // down.
    const InstallHooks hooks{[&] { any_hook = true; }, [&] { any_hook = true; },
                             [&](int) { any_hook = true; }};

    const Status st = install_update(platform, files().installer, hooks);

    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(), "Gagal menjalankan installer pembaruan: No such file or directory");
    EXPECT_FALSE(any_hook);
    EXPECT_TRUE(fs::exists(files().installer));
}

TEST_F(UpdateDownloadTest, RequestFailuresAreWordedByStep) {
    struct Case {
        const char* name;
        FakeExchange fake;
        std::string message;
    };
    const Case cases[] = {
        {"404", FakeExchange::answering(404, "<html>not here</html>"),
         "Unduhan pembaruan gagal (HTTP 404 Not Found)."},
        {"status without a phrase", FakeExchange::answering(599, ""),
         "Unduhan pembaruan gagal (HTTP 599 <unknown status code>)."},
        {"no response", FakeExchange::failing("Timeout was reached"),
         "Gagal mengunduh pembaruan: Timeout was reached"},
        {"body broke off", FakeExchange([](const ExchangeRequest&) {
             return Result<ExchangeResponse>(
                 ExchangeResponse{200, "MZ", Error{"Connection reset", ErrorKind::Read}});
         }),
         "Gagal menerima body pembaruan: Connection reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = download(offered(testing::SAMPLE_INSTALLER_SHA256), c.fake);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.message);
        EXPECT_FALSE(fs::exists(files().partial));
    }
}

TEST_F(UpdateDownloadTest, OnlyAnHttpsOfferIsFetchedAndOverHttpsOnly) {
    const auto fake = FakeExchange::answering(200, testing::sample_installer_body());
    auto plain_check = offered(testing::SAMPLE_INSTALLER_SHA256);
    plain_check.over_https = false;
    auto plain_download = offered(testing::SAMPLE_INSTALLER_SHA256);
    plain_download.download_url = "http://unduh.sekolah.example/Setup.exe";
    // Each offer breaks one condition only: the first was not checked over HTTPS, the second has
    // an http download address.
    for (const auto& refused : {plain_check, plain_download}) {
        const auto r = download(refused, fake);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message().rfind("Pembaruan tidak dapat dipasang: ", 0), 0u) << r.message();
    }
    EXPECT_TRUE(fake.requests().empty()) << "nothing fetched for a refused offer";
    EXPECT_FALSE(fs::exists(files().installer));

    ASSERT_TRUE(download(offered(testing::SAMPLE_INSTALLER_SHA256), fake).ok());
    // The same fake served the refused offers, so a count of one also shows that neither of them
    // sent a request.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_TRUE(fake.requests()[0].https_only) << "a redirect to http must fail the download";
}

TEST_F(UpdateDownloadTest, BlankUrlAndUnwritableTempDirectory) {
    auto blank = offered(testing::SAMPLE_INSTALLER_SHA256);
    blank.download_url = "  ";
    const auto fake = FakeExchange::answering(200, testing::sample_installer_body());
    const auto r = download(blank, fake);
    // A blank address is not https either, yet it gets its own message, so blankness has to be
    // tested before the HTTPS rule.
    EXPECT_EQ(r.message(), "URL unduhan pembaruan kosong.");
    EXPECT_TRUE(fake.requests().empty());

    // "absent" is never created, so the partial file cannot be opened there. Only the prefix is
    // compared, as the rest is the system's own text.
    const auto missing_dir = run_task(download_update(
        fake.fn(), offered(testing::SAMPLE_INSTALLER_SHA256), temp_.file("absent"), {}));
    ASSERT_FALSE(missing_dir.ok());
    EXPECT_EQ(missing_dir.message().rfind("Gagal buat file temp: ", 0), 0u)
        << missing_dir.message();
}

TEST_F(UpdateDownloadTest, ProgressReachesTheCallerAndTheBusyText) {
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
    // The fake does not produce progress by itself, so this reply calls on_progress the way a
    // client would halfway and at the end.
    const FakeExchange fake([](const ExchangeRequest& req) {
        req.on_progress(35'000, 70'000);
        req.on_progress(70'000, 70'000);
        return Result<ExchangeResponse>(
            ExchangeResponse{200, testing::sample_installer_body(), {}});
    });
    const auto r =
        run_task(download_update(fake.fn(), offered(testing::SAMPLE_INSTALLER_SHA256), temp_.str(),
                                 [&](std::uint64_t received, std::optional<std::uint64_t> total) {
                                     // Captures `seen` by reference, which holds because run_task
                                     // returns only after the download has finished.
                                     seen.emplace_back(received, total);
                                 }));
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 35'000u);

    // 1 572 864 of 3 145 728 bytes is 50%, and divided by 1 048 576 they give 1.5 and 3.0, written
    // with a decimal comma.
    EXPECT_EQ(download_busy_text(1'572'864, 3'145'728),
              "Mengunduh & memverifikasi SHA-256 pembaruan... 50% (1,5 / 3,0 MB)");
    EXPECT_EQ(download_busy_text(1'572'864, std::nullopt),
              "Mengunduh & memverifikasi SHA-256 pembaruan... 1,5 MB diterima");
    // A total of 0 is treated like an unknown one, so no percentage is worked out from it; 10
    // bytes round to 0,0 MB.
    EXPECT_EQ(download_busy_text(10, 0),
              "Mengunduh & memverifikasi SHA-256 pembaruan... 0,0 MB diterima");
}

} // namespace
} // namespace tavrosel::updater
