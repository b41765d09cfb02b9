// The update against the exam lock, through the real frame: a finished download never ends an
// exam or walks past the proctor's lock, and only an offer that came over HTTPS from end to end is
// installed. Hostile servers on 127.0.0.1 serve a file that passes every check of its own offer.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/test_pki.h"
#include "api/test_servers.h"
#include "app/support_flow.h"
#include "lockdown/exit_lock.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"
#include "updater/sample_installer.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

struct UpdateLockTest : ::testing::Test {
    IsolatedDirs dirs;
    ScopedEnv env;
    TestPki pki;
    // The school's server, with a certificate of a CA the client trusts, and a plain one.
    LocalServer<httplib::SSLServer> secure{pki.server_cert, pki.server_key};
    LocalServer<> plain;
    std::atomic<int> plain_downloads{0};
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    std::unique_ptr<AppFixture> fx;
    UiHarness ui;

    UpdateLockTest() {
        std::filesystem::create_directories(dirs.root().file("tmp"));
        env.set("TMPDIR", dirs.root().file("tmp"));
    }
    ~UpdateLockTest() override {
        fx.reset();
        runtime.reset();
    }

    // Both servers offer the sample installer at `download_url` (set by the test before the
    // check) and serve it at /setup.exe; the secure one also redirects /to-plain.exe to the plain
    // copy.
    void start_servers() {
        for (httplib::Server* s : {static_cast<httplib::Server*>(&secure.server()),
                                   static_cast<httplib::Server*>(&plain.server())}) {
            s->Get("/setup.exe", [this, s](const httplib::Request&, httplib::Response& res) {
                if (s == &plain.server()) {
                    ++plain_downloads;
                }
                res.set_content(sample_installer_body(), "application/octet-stream");
            });
        }
        secure.server().Get("/to-plain.exe",
                            [this](const httplib::Request&, httplib::Response& res) {
                                res.set_redirect(plain.origin() + "/setup.exe");
                            });
        const auto offer = [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(offer_mutex);
            res.set_content(sample_update_reply(download_url), "application/json");
        };
        secure.server().Get("/api/check-update", offer);
        plain.server().Get("/api/check-update", offer);
        secure.start();
        plain.start();
    }
    // A fresh client talking to `origin`, trusting the test CA.
    void make_app(const std::string& origin) {
        fx = std::make_unique<AppFixture>(runtime.get());
        api::HttpClientSettings settings;
        settings.ca_pem = pki.ca_pem;
        auto client = api::ApiClient::create(runtime->context(), origin, settings);
        ASSERT_TRUE(client.ok()) << client.message();
        app().api_client = std::make_shared<const api::ApiClient>(std::move(client).value());
        app().config.base_url = origin;
    }
    app::ExamApp& app() { return *fx->app; }
    void frame() { ui.frame(app()); }
    bool click(std::string_view label) { return ui.click(app(), label); }
    bool pump_until(const std::function<bool()>& done) { return ui.frames_until(app(), done); }
    [[nodiscard]] std::string toast_text() const {
        return fx->app->toast ? fx->app->toast->text : std::string();
    }
    // The manual check, up to the update card.
    void check_for_the_update() {
        frame();
        ASSERT_TRUE(click("Cek Pembaruan Aplikasi"));
        ASSERT_TRUE(pump_until([&] { return ui.shows("Pembaruan tersedia: v1.0.2 (68 KB)"); }))
            << toast_text();
    }
    // The proctor answered "locked" just now.
    void lock(bool on) {
        app().exit_lock_state()->locked = on;
        app().exit_lock_state()->last_answer_ms = fx->clock.unix_ms();
    }

    void offer_at(std::string url) {
        std::lock_guard lock(offer_mutex);
        download_url = std::move(url);
    }

    std::mutex offer_mutex;
    std::string download_url; // what the check offers; set through offer_at
};

TEST_F(UpdateLockTest, FinishedDownloadWaitsForTheEndOfTheExamAndOfTheLock) {
    start_servers();
    struct Case {
        const char* name;
        bool exam;
        bool locked;
    };
    for (const Case c : {Case{"download finished during an exam", true, false},
                         Case{"download finished under the exit lock", false, true}}) {
        SCOPED_TRACE(c.name);
        offer_at(secure.origin("https") + "/setup.exe");
        make_app(secure.origin("https"));
        check_for_the_update();
        ASSERT_TRUE(click("Unduh & Pasang"));
        // The student walks into an exam (or the proctor locks) while the bytes arrive.
        if (c.exam) {
            app().exit_password_hash = "";
            app().screen = app::CbtExam{};
            app().start_exam_session("UTS-MTK-10");
        }
        lock(c.locked);
        ASSERT_TRUE(pump_until([&] { return !app().updates.downloading; }));
        EXPECT_TRUE(fx->platform.spawned_program.empty()) << "installer started mid-exam";
        EXPECT_TRUE(fx->platform.exit_codes.empty());
        EXPECT_EQ(fx->persistence->session_removals, 0);
        if (c.exam) {
            EXPECT_TRUE(fx->platform.topmost) << "the lockdown stays on";
        }

        // After the exam, or while the lock still holds, the card tells what waits.
        if (c.exam) {
            app().return_home();
        }
        frame();
        EXPECT_TRUE(ui.shows("Pembaruan v1.0.2 sudah diunduh dan terverifikasi."));
        if (c.locked) {
            EXPECT_TRUE(ui.shows("Pembaruan dipasang setelah Exit-Lock pengawas dilepas."));
            EXPECT_FALSE(click("Pasang Sekarang"));
            EXPECT_TRUE(fx->platform.spawned_program.empty());
            lock(false);
        }
        ASSERT_TRUE(click("Pasang Sekarang"));
        EXPECT_EQ(fx->platform.spawned_program, "cmd.exe");
        EXPECT_EQ(fx->platform.exit_codes, std::vector<int>{0});
    }
}

TEST_F(UpdateLockTest, OnlyAnOfferCheckedAndDownloadedOverHttpsIsInstalled) {
    start_servers();
    struct Case {
        const char* name;
        std::string origin;
        std::string download_url;
        const char* card; // the reason on the card, or nullptr when the download is refused later
    };
    const Case cases[] = {
        {"check over http", plain.origin(), plain.origin() + "/setup.exe",
         "Pembaruan tidak dapat dipasang: pemeriksaan pembaruan tidak melalui HTTPS, sehingga "
         "keaslian berkasnya tidak terjamin."},
        {"https check, http download", secure.origin("https"), plain.origin() + "/setup.exe",
         "Pembaruan tidak dapat dipasang: alamat unduhannya bukan HTTPS, sehingga keaslian "
         "berkasnya tidak terjamin."},
        {"https download redirected to http", secure.origin("https"),
         secure.origin("https") + "/to-plain.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer_at(c.download_url);
        make_app(c.origin);
        check_for_the_update();
        if (c.card != nullptr) {
            EXPECT_TRUE(ui.shows(c.card));
            EXPECT_EQ(ui.find("Unduh & Pasang"), nullptr);
        }
        // Whatever the card offers, pressing it runs nothing.
        if (click("Unduh & Pasang")) {
            ASSERT_TRUE(pump_until([&] { return !app().updates.downloading; }));
            EXPECT_EQ(toast_text().rfind("Gagal mengunduh pembaruan: ", 0), 0u) << toast_text();
        }
        EXPECT_EQ(plain_downloads.load(), 0) << "fetched over http";
        EXPECT_TRUE(fx->platform.spawned_program.empty());
        EXPECT_TRUE(fx->platform.exit_codes.empty());
    }
}

} // namespace
} // namespace tavrosel::testing
