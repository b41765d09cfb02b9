// The updater, problem report, lab agent and diagnostics window driven through the real frame,
// against in-process servers on 127.0.0.1.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/test_pki.h"
#include "api/test_servers.h"
#include "app/support_flow.h"
#include "lockdown/exit_lock.h"
#include "platform/fake/fake_platform.h"
#include "storage/activity_log.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "support/diagnostics_screen.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"
#include "updater/sample_installer.h"
#include "window_fit.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

// The address field is looked up and clicked by this hint text; its current content is the probe
// item's detail.
constexpr const char* ADDRESS_HINT = "https://ujian.sekolah.sch.id";

struct SupportFlowTest : ::testing::Test {
    IsolatedDirs dirs;
    ScopedEnv env;
    LocalServer<> server;
    // Updates are installed only over HTTPS: their server has a certificate the client trusts.
    TestPki pki;
    LocalServer<httplib::SSLServer> secure{pki.server_cert, pki.server_key};
    std::unique_ptr<AppFixture> fixture;
    UiHarness ui;

    SupportFlowTest() {
        std::filesystem::create_directories(dirs.root().file("tmp"));
        env.set_temp_dir(dirs.root().file("tmp"));
    }
    ~SupportFlowTest() override { fixture.reset(); }

    // Starts the server with the routes set so far and builds the app with the client's own files
    // for `origin` (the server's own when empty).
    void start(std::string origin = "") {
        server.start();
        if (origin.empty()) {
            origin = server.origin();
        }
        AppOptions options;
        options.windowed = true;
        options.origin = origin;
        options.http.ca_pem = pki.ca_pem;
        options.files_on_disk = true;
        fixture = std::make_unique<AppFixture>(std::move(options));
    }
    // start() with the client talking to the HTTPS server (its routes set before).
    void start_secure() {
        secure.start();
        start(secure.origin("https"));
    }
    platform::FakePlatform& platform() { return fixture->platform; }
    ManualClock& clock() { return fixture->clock; }
    app::ExamApp& app() { return *fixture->app; }
    void frame() { ui.frame(app()); }
    bool click(std::string_view label) { return ui.click(app(), label); }

    bool pump_until(const std::function<bool()>& done) { return ui.frames_until(app(), done); }
    [[nodiscard]] std::string toast_text() const {
        return fixture->app->toast ? fixture->app->toast->text : std::string();
    }
    [[nodiscard]] bool toast_is_error() const {
        return fixture->app->toast && fixture->app->toast->is_error;
    }
    void open_dialog() {
        frame();
        ASSERT_TRUE(click("Lapor Kendala / Debugger"));
        ASSERT_TRUE(app().diagnostics.open);
        frame();
    }
    [[nodiscard]] std::string config_on_disk() const {
        return storage::read_file(storage::data_dir() + "/config.json").value_or("");
    }
};

// A loopback port that was free a moment ago and has no listener now.
int unused_port() {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes when the function returns, so
    // a later connection finds no listener.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// ---- update check and download ----

TEST_F(SupportFlowTest, ManualCheckThenDownloadInstallsTheVerifiedFile) {
    const std::string installer = sample_installer_body();
    secure.server().Get(
        "/api/check-update", [this](const httplib::Request& req, httplib::Response& res) {
            EXPECT_EQ(req.get_param_value("app"), "windows_zembra");
            EXPECT_EQ(req.get_param_value("version_code"), "101");
            res.set_content(sample_update_reply(secure.origin("https") + "/setup.exe"),
                            "application/json");
        });
    // Small paced pieces with a Content-Length, so the frame sees the download under way.
    secure.server().Get(
        "/setup.exe", [&installer](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                installer.size(), "application/octet-stream",
                [&installer](size_t offset, size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(15ms);
                    return sink.write(installer.data() + offset, std::min<size_t>(length, 4096));
                });
        });
    start_secure();

    frame();
    ASSERT_TRUE(click("Cek Pembaruan Aplikasi"));
    EXPECT_EQ(app().busy_message, "Memeriksa pembaruan aplikasi...");
    ASSERT_TRUE(pump_until([&] { return ui.shows("Unduh & Pasang"); }));
    EXPECT_FALSE(app().busy_message);
    EXPECT_TRUE(ui.shows("Pembaruan tersedia: v1.0.2 (68 KB)"));

    ASSERT_TRUE(click("Unduh & Pasang"));
    std::vector<std::string> banners;
    ASSERT_TRUE(pump_until([&] {
        for (const ui::ProbeItem* item : ui.probe().containing("Mengunduh & memverifikasi")) {
            banners.push_back(item->label);
        }
        return !platform().spawned_program.empty();
    }));
    // A banner in the middle of the download names a share and the megabytes.
    bool partway = false;
    for (const std::string& b : banners) {
        partway =
            partway || (b.find('%') != std::string::npos && b.find(" 100%") == std::string::npos);
    }
    EXPECT_TRUE(partway) << "no progress banner before the end among " << banners.size();

    const std::string tmp = dirs.root().file("tmp");
    const std::string path = testing::join_path(tmp, "Tavrosel_Exam_Windows_Zembra_Setup_v102.exe");
    EXPECT_EQ(platform().spawned_program, "cmd.exe");
    EXPECT_EQ(platform().spawned_args,
              (std::vector<std::string>{
                  "/c", "ping 127.0.0.1 -n 2 > nul & start \"\" \"" + path +
                            "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"" +
                            testing::join_path(tmp, "tavrosel_zembra_update.log") + "\""}));
    EXPECT_EQ(platform().exit_codes, std::vector<int>{0});
    EXPECT_TRUE(std::filesystem::exists(platform::fs_path(path)));
    EXPECT_FALSE(std::filesystem::exists(
        platform::fs_path(testing::join_path(tmp, "tavrosel_exam_zembra_v102.part"))));
    EXPECT_NE(
        storage::activity_report_text().find("Pembaruan v1.0.2 (102) terverifikasi di " + path),
        std::string::npos);
    EXPECT_NE(storage::activity_report_text().find("UPDATE"), std::string::npos);
    EXPECT_FALSE(app().updates.downloading);
}

TEST_F(SupportFlowTest, DownloadFailuresAreToastsAndTheUpdateStaysOffered) {
    secure.server().Get("/missing.exe", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("tidak ada", "text/plain");
    });
    secure.server().Get("/setup.exe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(sample_installer_body(), "application/octet-stream");
    });
    start_secure();

    struct Case {
        const char* name;
        const char* path;
        bool spawn_fails;
        std::string toast;
    };
    const Case cases[] = {
        {"404", "/missing.exe", false, "Unduhan pembaruan gagal (HTTP 404 Not Found)."},
        {"installer cannot start", "/setup.exe", true,
         "Gagal menjalankan installer pembaruan: cmd.exe tidak ada di sistem ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform().spawn_result =
            c.spawn_fails ? Status(Error{"cmd.exe tidak ada di sistem ini"}) : Status{};
        platform().spawned_program.clear();
        auto reply = updater::parse_update_check_response(
            sample_update_reply(secure.origin("https") + c.path));
        ASSERT_TRUE(reply.ok());
        app().updates.offer = *reply;
        app().updates.offer->over_https = true; // as the check over HTTPS leaves it
        frame();
        ASSERT_TRUE(click("Unduh & Pasang"));
        ASSERT_TRUE(pump_until([&] { return !app().updates.downloading; }));
        EXPECT_EQ(toast_text(), c.toast);
        EXPECT_TRUE(toast_is_error());
        EXPECT_FALSE(app().busy_message);
        EXPECT_TRUE(platform().exit_codes.empty());
        frame();
        EXPECT_TRUE(ui.shows("Unduh & Pasang"));
    }
    // The verified installer stays for the next attempt.
    EXPECT_TRUE(std::filesystem::exists(dirs.root().file("tmp") +
                                        "/Tavrosel_Exam_Windows_Zembra_Setup_v102.exe"));
}

TEST_F(SupportFlowTest, SilentCheckStoresAnUpdateAndManualCheckToastsTheCurrentVersion) {
    std::mutex m;
    std::string answer;
    server.server().Get("/api/check-update", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m);
        res.status = 404; // the status is not looked at
        res.set_content(answer, "application/json");
    });
    start();
    {
        std::lock_guard lock(m);
        answer = sample_update_reply(server.origin() + "/setup.exe");
    }
    app::start_silent_update_check(app());
    EXPECT_FALSE(app().busy_message);
    ASSERT_TRUE(pump_until([&] { return app().updates.offer.has_value(); }));
    EXPECT_FALSE(app().toast);

    {
        std::lock_guard lock(m);
        answer = "{}";
    }
    frame();
    ASSERT_TRUE(click("Cek Update (v1.0.1)"));
    ASSERT_TRUE(pump_until([&] { return !app().busy_message; }));
    EXPECT_EQ(toast_text(), "Tavrosel Exam sudah versi terbaru (v1.0.1).");
    EXPECT_FALSE(toast_is_error());
    EXPECT_TRUE(app().updates.offer.has_value()) << "a negative check keeps the known update";
}

// ---- problem report ----

TEST_F(SupportFlowTest, ReportSendsNoteAndActivityAndKeepsTheNoteOnRefusal) {
    std::mutex m;
    int status = 500;
    std::vector<std::string> bodies;
    server.server().Post("/api/report-error",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             std::lock_guard lock(m);
                             bodies.push_back(req.body);
                             res.status = status;
                             res.set_content(R"({"success":false})", "application/json");
                         });
    start();
    storage::log_activity("EXAM_START", "Ujian dimulai");

    // The note field has the keyboard as soon as the window opens.
    open_dialog();
    ui.type(app(), "Layar beku");
    EXPECT_EQ(app().diagnostics.report_text, "Layar beku");
    ASSERT_TRUE(click("Kirim Laporan ke Server"));
    EXPECT_FALSE(app().diagnostics.open);
    EXPECT_EQ(app().busy_message, "Mengirim laporan...");
    ASSERT_TRUE(pump_until([&] { return !app().busy_message; }));
    EXPECT_EQ(toast_text(), "Server menolak laporan (HTTP 500 Internal Server Error).");
    EXPECT_TRUE(toast_is_error());
    EXPECT_EQ(app().diagnostics.report_text, "Layar beku");

    {
        std::lock_guard lock(m);
        status = 201;
        ASSERT_EQ(bodies.size(), 1u);
        const auto sent = nlohmann::json::parse(bodies[0]);
        EXPECT_EQ(sent["error_message"], "Layar beku");
        EXPECT_TRUE(sent["stack_trace"].is_null());
        EXPECT_NE(sent["additional_info"].get<std::string>().find("Ujian dimulai"),
                  std::string::npos);
    }
    // Opened again, the caret waits after the kept note.
    open_dialog();
    EXPECT_EQ(ui.find("report_note")->detail, "Layar beku");
    ui.type(app(), " lagi");
    EXPECT_EQ(app().diagnostics.report_text, "Layar beku lagi");
    ASSERT_TRUE(click("Kirim Laporan ke Server"));
    ASSERT_TRUE(pump_until([&] { return !app().busy_message; }));
    EXPECT_EQ(toast_text(), "Laporan kendala berhasil dikirim ke server.");
    EXPECT_FALSE(toast_is_error());
    EXPECT_EQ(app().diagnostics.report_text, "");
}

// The window reads the activity log when it opens and when this process logged something, and
// otherwise every few seconds at most, never in every frame.
TEST_F(SupportFlowTest, ActivityReportIsReadOnOpeningOnChangeAndOnATimer) {
    start();
    storage::log_activity("EXAM_START", "Ujian dimulai");
    open_dialog();
    const auto shown = [&] { return ui.find("activity_report")->detail; };
    EXPECT_NE(shown().find("Ujian dimulai"), std::string::npos) << shown();

    storage::log_activity("EXAM_EXIT", "Kembali ke menu utama");
    frame();
    EXPECT_NE(shown().find("Kembali ke menu utama"), std::string::npos) << shown();

    // Another writer's entry (the file replaced behind this process) waits for the timer.
    const std::string other =
        R"([{"timestamp_secs":1700000000,"category":"AGENT","message":"dari luar"}])";
    ASSERT_TRUE(storage::write_atomic(storage::activity_log_path(), other).ok());
    frame();
    EXPECT_EQ(shown().find("dari luar"), std::string::npos) << shown();
    clock().advance(app::ACTIVITY_REFRESH);
    frame();
    EXPECT_NE(shown().find("dari luar"), std::string::npos) << shown();

    // What is typed into the box is gone once the box lets go of the keyboard.
    ASSERT_TRUE(click("activity_report"));
    ui.type(app(), "xyz");
    ASSERT_TRUE(click("Catatan kendala untuk dikirim ke server (opsional):"));
    frame();
    EXPECT_EQ(shown().find("xyz"), std::string::npos) << shown();
}

// ---- settings ----

TEST_F(SupportFlowTest, SavingAnAddressNormalisesRebuildsSavesAndProbesAgain) {
    start();
    open_dialog();
    EXPECT_EQ(ui.find(ADDRESS_HINT)->detail, server.origin());
    // Without scheme, with a trailing slash: stored as https://. Nothing listens on that port, so
    // the new ping is refused at once; its Offline result shows that it went out.
    const int closed_port = unused_port();
    const std::string typed = "  127.0.0.1:" + std::to_string(closed_port) + "/ ";
    const std::string stored = "https://127.0.0.1:" + std::to_string(closed_port);
    app().diagnostics.settings_origin_text = typed;
    frame();
    ASSERT_TRUE(click("Simpan URL"));
    EXPECT_EQ(app().config.base_url, stored);
    EXPECT_EQ(app().api_client->base_url(), stored);
    EXPECT_EQ(app().diagnostics.settings_origin_text, typed);
    EXPECT_EQ(toast_text(), "Pengaturan server disimpan.");
    EXPECT_NE(config_on_disk().find("\"base_url\": \"" + stored + "\""), std::string::npos)
        << config_on_disk();
    ASSERT_TRUE(
        pump_until([&] { return app().server_status.text != "Memeriksa koneksi server..."; }));
    EXPECT_FALSE(app().server_status.online);
    EXPECT_EQ(app().server_status.text.rfind("Offline (", 0), 0u) << app().server_status.text;
}

TEST_F(SupportFlowTest, AnAddressThatCannotBeSavedIsNotCalledSavedAndIsSavedLater) {
    start();
    // A directory where config.json's temporary file goes: the write fails.
    const auto blocker = std::filesystem::path(storage::data_dir()) / "config.tmp";
    std::filesystem::create_directories(blocker);
    open_dialog();
    const std::string stored = "https://127.0.0.1:" + std::to_string(unused_port());
    app().diagnostics.settings_origin_text = stored;
    frame();
    ASSERT_TRUE(click("Simpan URL"));
    EXPECT_TRUE(toast_is_error());
    EXPECT_EQ(toast_text().rfind("Pengaturan server belum tersimpan (tulis file temp gagal: ", 0),
              0u)
        << toast_text();
    EXPECT_TRUE(toast_text().ends_with("); dicoba lagi otomatis.")) << toast_text();
    EXPECT_EQ(app().config.base_url, stored); // in use all the same
    EXPECT_EQ(config_on_disk(), "");

    std::filesystem::remove(blocker);
    frame();
    EXPECT_EQ(config_on_disk(), ""); // not before the retry interval
    clock().advance(app::WRITE_RETRY_INTERVAL);
    frame();
    EXPECT_NE(config_on_disk().find("\"base_url\": \"" + stored + "\""), std::string::npos)
        << config_on_disk();
    EXPECT_EQ(toast_text(), "Pengaturan server disimpan.");
    EXPECT_FALSE(toast_is_error());
}

TEST_F(SupportFlowTest, ReopeningShowsTheSavedAddressNotTheUnsavedTyping) {
    start();
    open_dialog();
    ASSERT_TRUE(click(ADDRESS_HINT));
    ui.type(app(), "/coba");
    EXPECT_NE(app().diagnostics.settings_origin_text, server.origin());
    ASSERT_TRUE(click("Tutup"));
    EXPECT_FALSE(app().diagnostics.open);
    open_dialog();
    EXPECT_EQ(ui.find(ADDRESS_HINT)->detail, server.origin());
}

// The scale applies when the slider is let go: while it is dragged the window would rescale
// under the pointer, and the slider with it.
TEST_F(SupportFlowTest, TheScaleAppliesWhenTheSliderIsLetGo) {
    start();
    open_dialog();
    const ui::ProbeItem* slider = ui.find("Skala Tampilan", ui::WidgetKind::Slider);
    ASSERT_NE(slider, nullptr);
    const ui::ProbeRect r = slider->rect;
    const float before = app().config.zoom_scale;
    const auto run = [this] { frame(); };
    ui.hover(run, r.x0 + r.width() * 0.1f, r.cy()); // about 0.90
    ui.mouse_down(true);
    frame();
    frame();
    EXPECT_FLOAT_EQ(app().config.zoom_scale, before);
    EXPECT_FLOAT_EQ(ui::zoom(), before);
    const float shown = std::stof(ui.find("Skala Tampilan", ui::WidgetKind::Slider)->detail);
    EXPECT_GT(shown, 0.85f);
    EXPECT_LT(shown, 0.95f);

    ui.hover(run, r.x1 + 50, r.cy()); // past the end: clamped to the maximum
    frame();
    EXPECT_FLOAT_EQ(app().config.zoom_scale, before) << "still dragging";
    EXPECT_EQ(config_on_disk(), "");
    EXPECT_EQ(ui.find("Skala Tampilan", ui::WidgetKind::Slider)->rect.x0, r.x0);
    ui.mouse_down(false);
    frame();
    EXPECT_FLOAT_EQ(app().config.zoom_scale, 1.35f);
    EXPECT_FLOAT_EQ(storage::load_config(std::nullopt).zoom_scale, 1.35f);
    frame();
    EXPECT_FLOAT_EQ(ui::zoom(), 1.35f);
    // Closed and opened again, the slider shows the scale in use.
    ASSERT_TRUE(click("Tutup"));
    open_dialog();
    EXPECT_EQ(ui.find("Skala Tampilan", ui::WidgetKind::Slider)->detail, "1.35");
}

// After a zoom change the window takes its content's new size: no button is cut off, larger or
// smaller, and it stays inside the display.
TEST_F(SupportFlowTest, WindowFitsItsContentAfterAZoomChange) {
    start();
    open_dialog();
    for (float zoom : {1.15f, 0.85f, 1.25f, 1.0f}) {
        SCOPED_TRACE(zoom);
        app().config.zoom_scale = zoom;
        for (int i = 0; i < 4; ++i) {
            frame();
        }
        EXPECT_EQ(window_fit_problem(ui.probe(), support::DIAGNOSTICS_TITLE,
                                     {"Simpan URL", "Kirim Laporan ke Server", "Tutup"}),
                  "");
        // What stands beside a button sits on its middle line, and the buttons of the last row
        // are equally tall.
        const ui::ProbeItem* field = ui.find(ADDRESS_HINT, ui::WidgetKind::TextField);
        const ui::ProbeItem* save = ui.find("Simpan URL");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(save, nullptr);
        EXPECT_NEAR(field->rect.cy(), save->rect.cy(), 1.0f);
        const ui::ProbeItem* send = ui.find("Kirim Laporan ke Server");
        const ui::ProbeItem* close = ui.find("Tutup");
        EXPECT_NEAR(send->rect.height(), close->rect.height(), 1.0f);
        EXPECT_NEAR(send->rect.y0, close->rect.y0, 1.0f);
        const ui::ProbeItem* window = ui.find(support::DIAGNOSTICS_TITLE, ui::WidgetKind::Window);
        EXPECT_NEAR(window->rect.width(), ui::px(support::DIAGNOSTICS_WIDTH), 1.0f);
        EXPECT_GE(window->rect.y0, 0.0f);
        EXPECT_LE(window->rect.y1, ImGui::GetIO().DisplaySize.y);
    }
}

// ---- dialog lines: server, proctor, agent ----

TEST_F(SupportFlowTest, StatusLinesFollowServerProctorAndAgent) {
    start("http://127.0.0.1:9");
    // The proctor answered just now; its answer decides the lock.
    app().exit_lock_state()->last_answer_ms = clock().unix_ms();
    app().server_status.text = "Online \u2022 SMKN 1 Pelandra";
    app().server_status.online = true;
    app().server_status.active_token_count = 3;
    open_dialog();
    EXPECT_TRUE(ui.shows("Tavrosel Exam Windows Zembra v1.0.1+101 (Zero-WebView)"));
    const ui::ProbeItem* line =
        ui.find("Server: Online \u2022 SMKN 1 Pelandra \u2022 3 token terdaftar");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour, ui::rgb(0x16a34a));
    app().server_status.online = false;
    frame();
    EXPECT_EQ(ui.find("Server: Online \u2022 SMKN 1 Pelandra \u2022 3 token terdaftar")->colour,
              ui::rgb(0xdc2626));

    struct Proctor {
        bool locked, reachable;
        const char* line;
    };
    for (const Proctor& p : {Proctor{true, false, "Proctor Exit-Lock: TERKUNCI"},
                             Proctor{true, true, "Proctor Exit-Lock: TERKUNCI"},
                             Proctor{false, true, "Proctor Admin: Terhubung (Bebas Keluar)"},
                             Proctor{false, false, "Proctor Admin: Tidak aktif"}}) {
        SCOPED_TRACE(p.line);
        app().exit_lock_state()->locked = p.locked;
        app().exit_lock_state()->reachable = p.reachable;
        frame();
        EXPECT_TRUE(ui.shows(p.line));
    }

    struct Agent {
        support::AgentStatus status;
        const char* row;
        bool repair;
    };
    const Agent agents[] = {
        {{false, false, "", ""}, "KorvaneAgent: Belum terpasang (opsional)", true},
        {{true, false, "", ""}, "KorvaneAgent: Terpasang (tidak merespons di :48889)", true},
        {{true, true, "2.4.0", "LAB-A-07"}, "KorvaneAgent: Aktif v2.4.0 (LAB-A-07)", false},
    };
    for (const Agent& a : agents) {
        SCOPED_TRACE(a.row);
        app().server_status.agent = a.status;
        frame();
        EXPECT_TRUE(ui.shows(a.row));
        EXPECT_EQ(ui.find("Pasang/Perbaiki Agent") != nullptr, a.repair);
    }
}

TEST_F(SupportFlowTest, AgentStatusFromTheLoopbackAnswer) {
    std::mutex m;
    std::string body = "{}";
    server.server().Get("/status", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m);
        res.set_content(body, "application/json");
    });
    start();
    support::LabAgentSettings settings;
    settings.port = static_cast<std::uint16_t>(server.port());
    settings.program_path = dirs.root().file("KorvaneAgent.exe"); // absent

    app::start_agent_status(app(), settings);
    ASSERT_TRUE(pump_until([&] { return app().server_status.agent.active; }));
    open_dialog();
    EXPECT_TRUE(ui.shows("KorvaneAgent: Aktif v- (-)"));
    EXPECT_EQ(ui.find("Pasang/Perbaiki Agent"), nullptr);

    {
        std::lock_guard lock(m);
        body = "bukan json";
    }
    app::start_agent_status(app(), settings);
    ASSERT_TRUE(pump_until([&] { return !app().server_status.agent.active; }));
    EXPECT_TRUE(ui.shows("KorvaneAgent: Belum terpasang (opsional)"));
    EXPECT_NE(ui.find("Pasang/Perbaiki Agent"), nullptr);
}

TEST_F(SupportFlowTest, RepairStartsPowerShellOnlyForAnHttpsOrigin) {
    start();
    open_dialog();
    ASSERT_TRUE(click("Pasang/Perbaiki Agent"));
    EXPECT_TRUE(platform().spawned_program.empty());
    EXPECT_TRUE(toast_is_error());
    EXPECT_EQ(toast_text().rfind("Gagal menjalankan agent_cleaner.ps1: ", 0), 0u) << toast_text();

    app().api_client = std::make_shared<const api::ApiClient>(
        "https://ujian.sekolah.example/", app().api_client->http(), app().api_client->forms_http());
    ASSERT_TRUE(click("Pasang/Perbaiki Agent"));
    EXPECT_EQ(platform().spawned_program, "powershell.exe");
    ASSERT_FALSE(platform().spawned_args.empty());
    EXPECT_NE(
        platform().spawned_args.back().find("'https://ujian.sekolah.example/agent_cleaner.ps1'"),
        std::string::npos);
    EXPECT_EQ(toast_text(), "Korvane Agent cleaner dijalankan di latar belakang (non-blocking).");
    EXPECT_FALSE(toast_is_error());
}

} // namespace
} // namespace tavrosel::testing
