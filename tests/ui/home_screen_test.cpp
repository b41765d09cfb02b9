#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "ui_harness.h"

namespace tavrosel::testing {
namespace {

struct HomeTest : ::testing::Test {
    AppFixture fx;
    UiHarness ui;
    app::ExamApp& app = *fx.app;

    void frame() { ui.frame(app); }
    // Finds a text field by its hint. The kind keeps other widgets with the same words out of the
    // result, and the text typed so far is in the item's detail, not its label. The result is null
    // when the field was not drawn.
    [[nodiscard]] const ui::ProbeItem* field(std::string_view hint) const {
        return ui.probe().find(hint, ui::WidgetKind::TextField);
    }
};

constexpr std::string_view TOKEN_HINT = "Contoh: CBT-UTS-1357 atau KQ73M";

TEST_F(HomeTest, TokenDialogSubmitsTheTrimmedTextOnEnter) {
    frame();
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN TOKEN"));
    ASSERT_TRUE(app.dialogs.token.open);
    frame();
    ASSERT_NE(ui.find("Masuk dengan Token"), nullptr);
    EXPECT_TRUE(ui.shows("Masukkan Kode Ujian / Token yang diberikan pengawas:"));
    ui.type(app, "  KQ73M \u00a0");
    ASSERT_NE(field(TOKEN_HINT), nullptr);
    EXPECT_EQ(field(TOKEN_HINT)->detail, "  KQ73M \u00a0");
    ui.press_enter(app);
    EXPECT_FALSE(app.dialogs.token.open);
    EXPECT_EQ(fx.school.wait_for(1), std::vector<std::string>{"GET /api/resolve-exam?code=KQ73M"});
    EXPECT_EQ(app.busy_message, "Memverifikasi 'KQ73M'...");
    ASSERT_EQ(fx.persistence->logs.size(), 1u);
    EXPECT_EQ(fx.persistence->logs[0].category, "EXAM_ATTEMPT");
    EXPECT_EQ(fx.persistence->logs[0].message, "Resolve input: KQ73M");
    frame();
    EXPECT_TRUE(ui.shows("Memverifikasi 'KQ73M'..."));
    EXPECT_EQ(ui.find("Masuk dengan Token"), nullptr);
}

TEST_F(HomeTest, TokenDialogButtonSubmitsAndBlankInputIsRefused) {
    frame();
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN TOKEN"));
    frame();
    ui.type(app, "   ");
    ASSERT_TRUE(ui.click(app, "Mulai Ujian"));
    EXPECT_FALSE(app.dialogs.token.open);
    EXPECT_TRUE(fx.persistence->logs.empty());
    ASSERT_TRUE(app.toast.has_value());
    EXPECT_EQ(app.toast->text, "Masukkan kode token atau URL ujian terlebih dahulu.");
    EXPECT_TRUE(app.toast->is_error);
    EXPECT_FALSE(app.busy_message.has_value());
}

TEST_F(HomeTest, TokenDialogAlwaysOpensEmptyUrlDialogKeepsItsText) {
    frame();
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN TOKEN"));
    frame();
    ui.type(app, "ABC");
    ASSERT_TRUE(ui.click_in(app, "Masuk dengan Token", "Batal"));
    EXPECT_FALSE(app.dialogs.token.open);
    EXPECT_TRUE(fx.persistence->logs.empty());
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN TOKEN"));
    frame();
    EXPECT_EQ(field(TOKEN_HINT)->detail, "");

    ASSERT_TRUE(ui.click_in(app, "Masuk dengan Token", "Batal"));
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN URL"));
    frame();
    ASSERT_NE(ui.find("Masuk dengan URL"), nullptr);
    const ui::ProbeItem* url = nullptr;
    for (const ui::ProbeItem* item : ui.in_window("Masuk dengan URL")) {
        if (item->kind == ui::WidgetKind::TextField) {
            url = item;
        }
    }
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->detail, "https://");
    EXPECT_NE(url->label.find(" atau "), std::string::npos);
    ui.type(app, "forms.gle/xyz");
    const std::string typed = app.dialogs.url.text;
    EXPECT_NE(typed.find("forms.gle/xyz"), std::string::npos);
    // Scoped to the dialog: a "Batal" of any other window must not count.
    EXPECT_FALSE(ui.click_in(app, "Masuk dengan Token", "Batal"));
    ASSERT_TRUE(ui.click_in(app, "Masuk dengan URL", "Batal"));
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN URL"));
    EXPECT_EQ(app.dialogs.url.text, typed);

    // A blank address is replaced by the scheme when the dialog opens again.
    app.dialogs.url.open = false;
    app.dialogs.url.text = "  ";
    frame();
    ASSERT_TRUE(ui.click(app, "MASUK DENGAN URL"));
    EXPECT_EQ(app.dialogs.url.text, "https://");
    frame();
    ASSERT_TRUE(ui.click(app, "Buka Lembar Ujian"));
    ASSERT_EQ(fx.persistence->logs.size(), 1u);
    EXPECT_EQ(fx.persistence->logs[0].message, "Resolve input: https://");
    EXPECT_EQ(app.busy_message, "Memverifikasi 'https://'...");
}

TEST_F(HomeTest, SecondMonitorStopsTheEntryUnlessWindowed) {
    fx.platform.monitors = 2;
    app.submit_entry_input("KQ73M");
    EXPECT_TRUE(fx.persistence->logs.empty());
    EXPECT_FALSE(app.busy_message.has_value());
    ASSERT_TRUE(app.dialogs.info_popup.has_value());
    EXPECT_EQ(app.dialogs.info_popup->title, "Terdeteksi Layar Ganda");
    EXPECT_NE(app.dialogs.info_popup->message.find("mendeteksi 2 monitor"), std::string::npos);
    EXPECT_FALSE(app.status_bar.single_monitor);

    AppFixture windowed(nullptr, true);
    windowed.platform.monitors = 2;
    windowed.app->submit_entry_input("KQ73M");
    EXPECT_EQ(windowed.school.wait_for(1).size(), 1u);
    EXPECT_TRUE(fx.school.requests().empty());
}

TEST_F(HomeTest, FeatureTilesOpenTheirPopups) {
    struct Case {
        const char* tile;
        const char* title;
        const char* message_part;
    } cases[] = {
        {"Layar Kiosk", "Layar Kiosk", "Layar Penuh Topmost"},
        {"Anti Alt+Tab", "Anti Alt+Tab & Win Key", "Win32 low-level hook"},
        {"Task Manager", "Proteksi Fokus & Shortcut", "Ctrl+Shift+Esc"},
        {"Layar Tunggal", "Status Monitor", "Hanya 1 monitor utama yang terdeteksi."},
        {"Native Engine", "Mesin Pure-Zembra Zero-WebView", "Tavrosel Exam v1.0.1 berjalan"},
        {"Google Form", "Dukungan Google Form Publik", "CAPTCHA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        frame();
        ASSERT_TRUE(ui.click(app, c.tile));
        ASSERT_TRUE(app.dialogs.info_popup.has_value());
        EXPECT_EQ(app.dialogs.info_popup->title, c.title);
        EXPECT_NE(app.dialogs.info_popup->message.find(c.message_part), std::string::npos);
        frame();
        const ui::ProbeItem* window = ui.find(c.title, ui::WidgetKind::Window);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui.click(app, "Mengerti"));
        EXPECT_FALSE(app.dialogs.info_popup.has_value());
    }
}

TEST_F(HomeTest, MonitorTileFollowsTheLiveMonitorCount) {
    frame();
    const ui::ProbeItem* tile = ui.probe().find("Layar Tunggal", ui::WidgetKind::FeatureTile);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->detail, "\u2713");
    EXPECT_EQ(tile->colour, ui::palette::GREEN);

    fx.platform.monitors = 2; // no device refresh yet: the tile reads the count itself
    frame();
    tile = ui.probe().find("Layar Tunggal", ui::WidgetKind::FeatureTile);
    EXPECT_EQ(tile->detail, "\u2715");
    EXPECT_EQ(tile->colour, ui::palette::RED);
    ASSERT_TRUE(ui.click(app, "Layar Tunggal"));
    ASSERT_TRUE(app.dialogs.info_popup.has_value());
    EXPECT_EQ(app.dialogs.info_popup->message,
              "Terdeteksi 2 layar/proyektor aktif! Cabut monitor kedua sebelum memulai ujian.");
    const ui::ProbeItem* google = ui.probe().find("Google Form", ui::WidgetKind::FeatureTile);
    EXPECT_EQ(google->detail, "i");
    EXPECT_EQ(google->colour, ui::palette::BLUE);
}

TEST_F(HomeTest, CardsFollowTheStateAndDownloadStartsOnce) {
    frame();
    EXPECT_TRUE(ui.probe().containing("Pembaruan tersedia").empty());
    EXPECT_TRUE(ui.probe().containing("jawaban offline").empty());

    // The download goes to a listener that never accepts: it stays under way for the test.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
    app.updates.offer = app::UpdateInfo{};
    app.updates.offer->latest_version_name = "1.0.2";
    app.updates.offer->file_size = "38 MB";
    app.updates.offer->download_url =
        "https://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/setup.exe";
    app.updates.offer->over_https = true;
    app.pending_submissions = 1;
    frame();
    EXPECT_TRUE(ui.shows("Pembaruan tersedia: v1.0.2 (38 MB)"));
    EXPECT_TRUE(ui.shows("1 jawaban offline menunggu dikirim ke server."));
    ASSERT_TRUE(ui.click(app, "Unduh & Pasang"));
    EXPECT_NE(app.updates.progress, nullptr); // the real download task was started
    EXPECT_TRUE(app.updates.downloading);
    EXPECT_EQ(app.busy_message, "Mengunduh & memverifikasi SHA-256 pembaruan...");
    frame();
    EXPECT_TRUE(ui.shows("Pembaruan tersedia: v1.0.2 (38 MB)"));
    EXPECT_EQ(ui.find("Unduh & Pasang"), nullptr);
    EXPECT_FALSE(ui.click(app, "Unduh & Pasang"));

    app.pending_submissions = 0;
    frame();
    EXPECT_TRUE(ui.probe().containing("jawaban offline").empty());
}

TEST_F(HomeTest, HeaderAndFooterButtonsSetTheirFlags) {
    frame();
    ASSERT_TRUE(ui.click(app, "Cek Update (v1.0.1)"));
    ASSERT_TRUE(ui.click(app, "Cek Pembaruan Aplikasi"));
    const std::string check = "GET /api/check-update?app=windows_zembra&version_code=101";
    EXPECT_EQ(fx.school.wait_for(2), (std::vector<std::string>{check, check}));
    EXPECT_EQ(app.busy_message, "Memeriksa pembaruan aplikasi...");

    app.config.base_url = "https://cbt.sekolah.example";
    ASSERT_TRUE(ui.click(app, "TAVROSEL EXAM \u2022 SMKN 1 PELANDRA"));
    EXPECT_TRUE(app.diagnostics.open);
    EXPECT_EQ(app.diagnostics.settings_origin_text, "https://cbt.sekolah.example");
    app.diagnostics.open = false;
    ASSERT_TRUE(ui.click(app, "Lapor Kendala / Debugger"));
    EXPECT_TRUE(app.diagnostics.open);
    app.diagnostics.open = false; // the window would cover the QR button

    ASSERT_TRUE(ui.click(app, "SCAN QR CODE"));
    EXPECT_TRUE(app.dialogs.qr.open);
    EXPECT_EQ(app.dialogs.qr.message,
              "Pilih file gambar QR Code (.png / .jpg) dari komputer ini atau "
              "ketik token secara manual.");
    EXPECT_TRUE(ui.shows("Windows Zembra Native (Zero-WebView) \u2022 v1.0.1"));
}

} // namespace
} // namespace tavrosel::testing
