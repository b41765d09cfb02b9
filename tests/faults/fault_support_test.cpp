// The server probes, the update check and download and the problem report against every fault
// mode of the demo server: the message each mode must give, within the short limits, while the
// frame keeps running; a failed download installs nothing and the client goes on.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support_flow.h"
#include "app/task_events.h"
#include "common/event_queue.h"
#include "fault_fixture.h"
#include "sample_data.h"
#include "ui/style.h"
#include "updater/sample_installer.h"
#include "updater/update_check.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

// A generous functional bound for an outcome under the 2-second limit, not a speed target.
constexpr auto OUTCOME_BOUND = 8s;
constexpr const char* INSTALLER_PATH = "/downloads/Tavrosel_Exam_Windows_Zembra_Setup_v102.exe";

// What a mode must lead to: a text that starts with `prefix`, then (when `cause` is set) the HTTP
// client's own description naming the cause (or `other_cause`, where the TLS libraries of the two
// systems word it differently), or, with `whole`, exactly the prefix.
struct Expected {
    std::string prefix;
    const char* cause = nullptr;
    bool whole = false;
    const char* other_cause = nullptr;
};

// Checks `text` against `e`; the description after the prefix is the HTTP client's, so only its
// presence and the cause it names are checked.
void expect_text(const std::string& text, const Expected& e) {
    if (e.whole) {
        EXPECT_EQ(text, e.prefix);
        return;
    }
    ASSERT_EQ(text.rfind(e.prefix, 0), 0u) << text;
    const std::string rest = text.substr(e.prefix.size());
    EXPECT_FALSE(rest.empty() || rest == ")") << "no description in: " << text;
    if (e.cause != nullptr) {
        const bool named =
            rest.find(e.cause) != std::string::npos ||
            (e.other_cause != nullptr && rest.find(e.other_cause) != std::string::npos);
        EXPECT_TRUE(named) << "expected '" << e.cause << "' in: " << text;
    }
}

const Expected& expected_for(const std::map<std::string, Expected>& table, const FaultMode& mode) {
    const auto it = table.find(mode.name);
    if (it == table.end()) {
        ADD_FAILURE() << "no expectation for " << mode.name;
        static const Expected NONE{"?"};
        return NONE;
    }
    return it->second;
}

// One app against one demo server; the server is HTTPS with an untrusted certificate in that mode.
class SupportFaultTest : public ::testing::TestWithParam<FaultMode> {
protected:
    FaultyDemoServer server{!GetParam().fault.has_value()};
    FaultFixture f;

    void SetUp() override { f.make_app(server.origin()); }

    // Plays this test's mode on the paths beginning with `prefix`: half a second before the
    // headers, or one body byte a second. Untrusted TLS is the server itself.
    void play_on(const std::string& prefix) { play_on(server, prefix); }
    void play_on(FaultyDemoServer& on, const std::string& prefix) {
        const FaultMode& mode = GetParam();
        if (!mode.fault) {
            return;
        }
        const auto delay = *mode.fault == demo::Fault::DelayHeaders ? 500ms : 1000ms;
        on.set_fault(prefix, *mode.fault, delay);
    }
    [[nodiscard]] bool delayed_only() const {
        return GetParam().fault == demo::Fault::DelayHeaders;
    }
    bool click(std::string_view label) { return f.ui.click(f.app(), label); }
};

// ---- ping: the status text and the diagnostics line ----

using PingFault = SupportFaultTest;

TEST_P(PingFault, StatusTextNamesTheFailureAndTheDialogShowsIt) {
    static const std::map<std::string, Expected> TABLE = {
        {"delay_before_headers",
         {std::string("Online (") + demo::SERVER_NAME + " \u2022 ", "WIB)"}},
        {"trickle_body", {"Offline (Respons ping tidak valid: ", "timed out"}},
        {"close_mid_body", {"Offline (Respons ping tidak valid: ", "closed"}},
        {"http_500", {"Offline (Respons ping tidak valid: "}},
        {"html_instead_of_json", {"Offline (Respons ping tidak valid: "}},
        {"hang", {"Offline (Server tidak terjangkau: ", "timed out"}},
        {"untrusted_tls", {"Offline (Server tidak terjangkau: ", "SSL certificate problem"}},
    };
    const Expected& want = expected_for(TABLE, GetParam());
    play_on("/api/report-error/ping");
    const std::string initial = f.app().server_status.text;
    ASSERT_EQ(initial, "Memeriksa koneksi server...");

    f.app().refresh_server_info();
    FrameRecord record;
    ASSERT_TRUE(
        f.pump_until([&] { return f.app().server_status.text != initial; }, OUTCOME_BOUND, &record))
        << "no ping result";
    expect_frames_kept_running(record);
    const std::string status = f.app().server_status.text;
    expect_text(status, want);
    EXPECT_EQ(status.back(), ')') << status;
    EXPECT_EQ(f.app().server_status.online, delayed_only());

    f.app().diagnostics.open = true;
    f.frame();
    const auto lines = f.ui.probe().containing("Server: " + status + " \u2022 ");
    ASSERT_EQ(lines.size(), 1u) << status;
    EXPECT_EQ(lines[0]->colour, delayed_only() ? ui::rgb(0x16a34a) : ui::rgb(0xdc2626));
}

INSTANTIATE_TEST_SUITE_P(Modes, PingFault, ::testing::ValuesIn(all_fault_modes()), mode_name);

// ---- students directory and active tokens: a failure changes nothing ----

using DirectoryFault = SupportFaultTest;

TEST_P(DirectoryFault, FailureKeepsTheListsAndTheTokenCount) {
    static const std::map<std::string, Expected> TABLE = {
        {"delay_before_headers", {""}},
        {"trickle_body", {"JSON direktori siswa tidak valid: ", "timed out"}},
        {"close_mid_body", {"JSON direktori siswa tidak valid: ", "closed"}},
        {"http_500", {"JSON direktori siswa tidak valid: "}},
        {"html_instead_of_json", {"JSON direktori siswa tidak valid: "}},
        {"hang", {"Gagal memuat direktori siswa: ", "timed out"}},
        {"untrusted_tls", {"Gagal memuat direktori siswa: ", "SSL certificate problem"}},
    };
    const Expected& want = expected_for(TABLE, GetParam());
    play_on("/api/students-directory");
    play_on("/api/active-tokens");
    app::ExamApp& app = f.app();
    // What an earlier, successful round left.
    app.directory.classes = {"XII LAMA"};
    app.directory.students.resize(1);
    app.directory.students[0].full_name = "Siswa Lama";
    app.server_status.active_token_count = 7;

    // The two tasks of refresh_server_info, their events caught here so that the test knows
    // they arrived (a failed token list sends none).
    EventChannel<app::TaskEvent> events;
    f.runtime->spawn(app::run_background_task(
        {"students_directory", app::event_of(app::students_directory_task(*app.api_client)), {}},
        events.sender()));
    std::atomic<bool> tokens_done{false};
    f.runtime->spawn([&, api = *app.api_client]() -> asio::awaitable<void> {
        // Named: GCC 12 frees a braced temporary's text twice when it is an argument inside
        // co_await.
        app::BackgroundTask tokens{
            "active_tokens", app::event_of(app::active_tokens_task(api)), {}};
        co_await app::run_background_task(std::move(tokens), events.sender());
        tokens_done = true;
    });
    std::vector<app::TaskEvent> received;
    bool directory_seen = false;
    FrameRecord record;
    ASSERT_TRUE(f.pump_until(
        [&] {
            while (auto e = events.try_receive()) {
                directory_seen =
                    directory_seen || std::holds_alternative<app::StudentsDirectoryFinished>(*e);
                received.push_back(std::move(*e));
            }
            return directory_seen && tokens_done.load();
        },
        OUTCOME_BOUND, &record))
        << "tasks not finished";
    expect_frames_kept_running(record);
    while (auto e = events.try_receive()) {
        received.push_back(std::move(*e));
    }

    bool tokens_sent = false;
    for (app::TaskEvent& e : received) {
        if (const auto* dir = std::get_if<app::StudentsDirectoryFinished>(&e)) {
            if (delayed_only()) {
                EXPECT_TRUE(dir->result.ok()) << dir->result.error().message;
            } else {
                ASSERT_FALSE(dir->result.ok());
                expect_text(dir->result.error().message, want);
            }
        } else if (std::holds_alternative<app::ActiveTokensFinished>(e)) {
            tokens_sent = true;
        }
        app::apply_task_event(app, std::move(e));
    }
    EXPECT_EQ(tokens_sent, delayed_only());
    EXPECT_FALSE(app.toast) << "a failed directory or token list shows nothing";
    if (delayed_only()) {
        EXPECT_EQ(app.directory.classes, demo::sample_classes());
        EXPECT_EQ(app.directory.students.size(), demo::sample_students().size());
        EXPECT_EQ(app.server_status.active_token_count, demo::sample_tokens().size());
    } else {
        EXPECT_EQ(app.directory.classes, std::vector<std::string>{"XII LAMA"});
        ASSERT_EQ(app.directory.students.size(), 1u);
        EXPECT_EQ(app.directory.students[0].full_name, "Siswa Lama");
        EXPECT_EQ(app.server_status.active_token_count, 7u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DirectoryFault, ::testing::ValuesIn(all_fault_modes()), mode_name);

// ---- manual update check: the error toast ----

using UpdateCheckFault = SupportFaultTest;

TEST_P(UpdateCheckFault, ManualCheckToastsTheFailure) {
    static const std::map<std::string, Expected> TABLE = {
        {"delay_before_headers", {"Tavrosel Exam sudah versi terbaru (v1.0.1).", nullptr, true}},
        {"trickle_body", {"JSON update tidak valid: ", "timed out"}},
        {"close_mid_body", {"JSON update tidak valid: ", "closed"}},
        {"http_500", {"JSON update tidak valid: "}},
        {"html_instead_of_json", {"JSON update tidak valid: "}},
        {"hang", {"Gagal cek update: ", "timed out"}},
        {"untrusted_tls", {"Gagal cek update: ", "SSL certificate problem"}},
    };
    const Expected& want = expected_for(TABLE, GetParam());
    play_on("/api/check-update");
    f.frame();
    ASSERT_TRUE(click("Cek Pembaruan Aplikasi"));
    EXPECT_EQ(f.app().busy_message, "Memeriksa pembaruan aplikasi...");
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return !f.app().busy_message; }, OUTCOME_BOUND, &record))
        << "no check result";
    expect_frames_kept_running(record);
    expect_text(f.toast_text(), want);
    EXPECT_EQ(f.toast_is_error(), !delayed_only());
    EXPECT_FALSE(f.app().updates.offer);
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateCheckFault, ::testing::ValuesIn(all_fault_modes()),
                         mode_name);

// ---- update download: nothing installed, the update still offered ----

using UpdateDownloadFault = SupportFaultTest;

TEST_P(UpdateDownloadFault, FailedDownloadInstallsNothingAndOffersItAgain) {
    static const std::map<std::string, Expected> TABLE = {
        {"delay_before_headers", {""}},
        {"trickle_body", {"Gagal menerima body pembaruan: ", "timed out"}},
        // Over TLS: OpenSSL's curl calls the body cut short a closed transfer, Schannel's
        // (Windows) a failed receive.
        {"close_mid_body", {"Gagal menerima body pembaruan: ", "closed", false, "receiving data"}},
        {"http_500", {"Unduhan pembaruan gagal (HTTP 500 Internal Server Error).", nullptr, true}},
        // The portal page arrives whole and is refused by the size check.
        {"html_instead_of_json", {"Ukuran file terlalu kecil (", " bytes, minimal 81920 bytes)."}},
        {"hang", {"Gagal mengunduh pembaruan: ", "timed out"}},
        {"untrusted_tls", {"Gagal mengunduh pembaruan: ", "SSL certificate problem"}},
    };
    const Expected& want = expected_for(TABLE, GetParam());
    // Updates are installed only over HTTPS: apart from the untrusted certificate, every mode is
    // played by a server whose certificate the client trusts.
    TestPki pki;
    std::optional<FaultyDemoServer> trusted;
    FaultyDemoServer* target = &server;
    if (GetParam().fault) {
        trusted.emplace(false, &pki);
        target = &*trusted;
        api::HttpClientSettings settings = short_limits();
        settings.ca_pem = pki.ca_pem;
        f.make_app(target->origin(), settings);
    }
    app::ExamApp& app = f.app();

    if (GetParam().fault) {
        // Found by the manual check, which this server answers normally.
        target->state().offer_update = true;
        f.frame();
        ASSERT_TRUE(click("Cek Pembaruan Aplikasi"));
        ASSERT_TRUE(f.pump_until([&] { return app.updates.offer.has_value(); }, OUTCOME_BOUND));
        ASSERT_EQ(app.updates.offer->download_url, target->origin() + INSTALLER_PATH);
    } else {
        // No check gets past the certificate either; the offer names the installer there, as a
        // check over HTTPS would have left it.
        auto offered = updater::parse_update_check_response(
            sample_update_reply(server.origin() + INSTALLER_PATH));
        ASSERT_TRUE(offered.ok());
        app.updates.offer = *offered;
        app.updates.offer->over_https = true;
    }
    const std::string download_path = INSTALLER_PATH;
    play_on(*target, download_path);
    f.frame();
    // What the card's button starts, with the client's own limit of 300 seconds scaled down like
    // the others.
    ASSERT_NE(f.ui.find("Unduh & Pasang"), nullptr);
    app::start_update_download(app, short_limits().total_timeout);
    EXPECT_TRUE(app.updates.downloading);
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return !app.updates.downloading; }, OUTCOME_BOUND, &record))
        << "download not finished";
    expect_frames_kept_running(record);
    EXPECT_FALSE(app.busy_message);

    const std::string temp = f.data.file("temp");
    const bool installer_kept =
        std::filesystem::exists(temp + "/Tavrosel_Exam_Windows_Zembra_Setup_v102.exe");
    EXPECT_FALSE(std::filesystem::exists(temp + "/tavrosel_exam_zembra_v102.part"));
    if (delayed_only()) {
        // A slow answer is still the whole installer: verified and handed over.
        EXPECT_TRUE(installer_kept);
        EXPECT_EQ(f.fx->platform.spawned_program, "cmd.exe");
        EXPECT_EQ(f.fx->platform.exit_codes, std::vector<int>{0});
        return;
    }
    expect_text(f.toast_text(), want);
    EXPECT_TRUE(f.toast_is_error());
    EXPECT_FALSE(installer_kept);
    EXPECT_TRUE(f.fx->platform.spawned_program.empty()) << f.fx->platform.spawned_program;
    EXPECT_TRUE(f.fx->platform.exit_codes.empty());
    f.frame();
    EXPECT_TRUE(f.ui.shows("Unduh & Pasang")) << "the update stays offered";
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateDownloadFault, ::testing::ValuesIn(all_fault_modes()),
                         mode_name);

// ---- problem report: the failure toast, the note kept ----

using ReportFault = SupportFaultTest;

TEST_P(ReportFault, FailedReportKeepsTheNote) {
    constexpr const char* SENT = "Laporan kendala berhasil dikirim ke server.";
    // Any 2xx is a delivered report whatever its body, so a body that broke off after the status
    // (or a portal's page with 200) still counts as sent.
    static const std::map<std::string, Expected> TABLE = {
        {"delay_before_headers", {SENT, nullptr, true}},
        {"trickle_body", {SENT, nullptr, true}},
        {"close_mid_body", {SENT, nullptr, true}},
        {"http_500", {"Server menolak laporan (HTTP 500 Internal Server Error).", nullptr, true}},
        {"html_instead_of_json", {SENT, nullptr, true}},
        {"hang", {"Gagal kirim laporan kendala: ", "timed out"}},
        {"untrusted_tls", {"Gagal kirim laporan kendala: ", "SSL certificate problem"}},
    };
    const Expected& want = expected_for(TABLE, GetParam());
    const bool sent = want.prefix == SENT;
    // Whether the server's own handler took the report: the faults before routing keep it away.
    const bool reaches_server = GetParam().fault == demo::Fault::DelayHeaders ||
                                GetParam().fault == demo::Fault::TrickleBody ||
                                GetParam().fault == demo::Fault::CloseMidBody;
    play_on("/api/report-error");
    app::ExamApp& app = f.app();

    f.frame();
    ASSERT_TRUE(click("Lapor Kendala / Debugger"));
    ASSERT_TRUE(app.diagnostics.open);
    f.frame();
    ASSERT_TRUE(click("report_note"));
    f.ui.type(app, "Layar beku di lab 3");
    ASSERT_EQ(app.diagnostics.report_text, "Layar beku di lab 3");
    ASSERT_TRUE(click("Kirim Laporan ke Server"));
    EXPECT_FALSE(app.diagnostics.open);
    EXPECT_EQ(app.busy_message, "Mengirim laporan...");
    FrameRecord record;
    ASSERT_TRUE(f.pump_until([&] { return !app.busy_message; }, OUTCOME_BOUND, &record))
        << "no report result";
    expect_frames_kept_running(record);
    expect_text(f.toast_text(), want);
    EXPECT_EQ(f.toast_is_error(), !sent);
    EXPECT_EQ(app.diagnostics.report_text, sent ? "" : "Layar beku di lab 3");
    {
        std::lock_guard lock(server.state().mutex);
        ASSERT_EQ(server.state().reports.size(), reaches_server ? 1u : 0u);
        if (reaches_server) {
            EXPECT_EQ(server.state().reports[0]["error_message"], "Layar beku di lab 3");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReportFault, ::testing::ValuesIn(all_fault_modes()), mode_name);

} // namespace
} // namespace tavrosel::testing
