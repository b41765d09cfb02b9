#include <chrono>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "lockdown/exit_lock.h"
#include "storage/activity_log.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"
#include "window_fit.h"

namespace tavrosel::testing {
namespace {

using namespace std::chrono_literals;

// fx has to be declared before app, which binds to an object reached through it: members are
// initialised in declaration order. Destruction runs in reverse, so the harness goes before the
// fixture.
struct FrameTest : ::testing::Test {
    AppFixture fx;
    UiHarness ui;
    app::ExamApp& app = *fx.app;

    void frame() { ui.frame(app); }
    // Reads the toast from the recorded widgets, not from app.toast, so a frame must be drawn
    // after show_toast() before the new text is found. An empty string means that the toast_bar
    // window holds no text item.
    [[nodiscard]] std::string toast_text() const {
        for (const ui::ProbeItem* item : ui.in_window("toast_bar")) {
            if (item->kind == ui::WidgetKind::Text) {
                return item->label;
            }
        }
        return {};
    }
};

TEST_F(FrameTest, TopBarIsDrawnOnEveryScreenButHome) {
    frame();
    EXPECT_TRUE(ui.in_window("exam_navy_topbar").empty());
    EXPECT_TRUE(ui.shows("SCAN QR CODE"));
    const app::Screen others[] = {app::Hub{},       app::CbtLogin{},       app::CbtExam{},
                                  app::CbtResult{}, app::GoogleFormExam{}, app::GoogleFormDone{}};
    for (const app::Screen& s : others) {
        SCOPED_TRACE(s.index());
        app.screen = s;
        frame();
        const ui::ProbeItem* back = ui.find("Kembali");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->window, "exam_navy_topbar");
        EXPECT_EQ(back->label, "\u2190");
        EXPECT_NE(ui.find("Keluar dari Ujian (Kembali ke Menu Utama)"), nullptr);
    }
}

TEST_F(FrameTest, ToastReplacedAfterFourSecondsStaysAFullFiveSeconds) {
    app.show_toast("pertama", false);
    frame();
    EXPECT_EQ(toast_text(), "pertama");
    fx.clock.advance(4s);
    app.show_toast("kedua", true);
    frame();
    EXPECT_EQ(toast_text(), "kedua");
    fx.clock.advance(4900ms); // 8.9 s after the first toast
    frame();
    EXPECT_EQ(toast_text(), "kedua");
    // The second toast, shown at 4 s, is now exactly 5 s old, and that limit already counts as
    // expired. The frame clears app.toast as well as the drawing. Had the first toast's deadline
    // been kept, the text would have been gone at 8.9 s.
    fx.clock.advance(100ms);
    frame();
    EXPECT_EQ(toast_text(), "");
    EXPECT_FALSE(app.toast.has_value());
}

TEST_F(FrameTest, EventsSentBetweenFramesAreAllAppliedInArrivalOrder) {
    frame();
    const app::TaskSender sender = app.task_sender();
    sender.send(app::PingFinished{true, "waktu habis"});
    sender.send(app::RetryFlushFinished{3, "satu", {}, {}});
    sender.send(app::ActiveTokensFinished{7});
    sender.send(app::RetryFlushFinished{1, "dua", {}, {}});
    frame();
    EXPECT_FALSE(app.server_status.online);
    EXPECT_EQ(app.server_status.text, "Offline (waktu habis)");
    EXPECT_EQ(app.server_status.active_token_count, 7u);
    EXPECT_EQ(app.pending_submissions, 1u);
    EXPECT_EQ(toast_text(), "dua");
    EXPECT_TRUE(ui.shows("1 jawaban offline menunggu dikirim ke server."));
}

TEST_F(FrameTest, ReportResultClearsBusyAndOnlySuccessEmptiesTheNote) {
    app.diagnostics.report_text = "layar berkedip";
    app.busy_message = "Mengirim laporan...";
    app.task_sender().send(app::ReportFinished{Error{"Gagal mengirim laporan: server mati"}});
    frame();
    EXPECT_FALSE(app.busy_message.has_value());
    EXPECT_EQ(app.diagnostics.report_text, "layar berkedip");
    EXPECT_TRUE(app.toast->is_error);
    app.task_sender().send(app::ReportFinished{std::string("Laporan diterima #12")});
    frame();
    EXPECT_EQ(app.diagnostics.report_text, "");
    EXPECT_EQ(toast_text(), "Laporan diterima #12");
}

TEST(FrameTaskTest, TaskOnTheRuntimeReportsThroughTheChannel) {
    auto runtime = Runtime::start();
    ASSERT_TRUE(runtime.ok()) << runtime.message();
    AppFixture fx(runtime->get());
    UiHarness ui;
    std::promise<void> ran;
    auto work = [](std::promise<void>* done) -> asio::awaitable<app::PingFinished> {
        done->set_value();
        co_return app::PingFinished{false, "Online (12 ms)"};
    };
    fx.app->start_task(std::string("Memeriksa..."), {"ping", app::event_of(work(&ran)), {}});
    EXPECT_EQ(fx.app->busy_message, "Memeriksa...");
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(ui.frames_until(*fx.app, [&] { return fx.app->server_status.online; }));
    EXPECT_EQ(fx.app->server_status.text, "Online (12 ms)");
}

// A task whose work throws still ends with an event: the stand-in clears the busy text and says
// what happened, and the activity log keeps the exception.
TEST(FrameTaskTest, ATaskThatThrowsSendsItsStandInAndIsLogged) {
    IsolatedDirs dirs;
    auto runtime = Runtime::start();
    ASSERT_TRUE(runtime.ok()) << runtime.message();
    AppFixture fx(runtime->get());
    UiHarness ui;
    auto work = []() -> asio::awaitable<app::ResolveFinished> {
        throw std::runtime_error("kehabisan memori");
        co_return app::ResolveFinished{};
    };
    fx.app->start_task(std::string("Memverifikasi 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'..."),
                       {"resolve", app::event_of(work()),
                        [](const std::string& what) -> std::optional<app::TaskEvent> {
                            return app::ResolveFinished{"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                        Error{"Kesalahan tak terduga: " + what}};
                        }});
    ASSERT_TRUE(ui.frames_until(*fx.app, [&] { return !fx.app->busy_message.has_value(); }));
    ASSERT_TRUE(fx.app->toast.has_value());
    EXPECT_EQ(fx.app->toast->text, "Kesalahan tak terduga: kehabisan memori");
    EXPECT_TRUE(fx.app->toast->is_error);
    EXPECT_NE(storage::activity_report_text().find("TASK_ERROR"), std::string::npos);
    EXPECT_NE(storage::activity_report_text().find("resolve: kehabisan memori"), std::string::npos);
}

TEST(ZoomStepTest, StepsThroughTheSizesAndWraps) {
    // The steps are 0.95, 1.05, 1.15, 1.25 and 1.35, and a size just under a step counts as being
    // on it: 1.14 goes to 1.25, not 1.15, and 1.34 wraps to 0.95. 1.0 is far enough from 1.05 to
    // go there. Sizes outside the range work too: 0.85 moves up to 0.95 and 1.4 wraps.
    struct Case {
        float from;
        float to;
    } cases[] = {{0.85f, 0.95f}, {0.95f, 1.05f}, {1.0f, 1.05f},  {1.05f, 1.15f}, {1.14f, 1.25f},
                 {1.25f, 1.35f}, {1.34f, 0.95f}, {1.35f, 0.95f}, {1.4f, 0.95f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_FLOAT_EQ(app::next_zoom_step(c.from), c.to);
    }
}

TEST_F(FrameTest, TextSizeButtonStepsSavesAndToasts) {
    struct Case {
        float from;
        float to;
        const char* hover;
        const char* toast;
    } cases[] = {{1.35f, 0.95f, "Ukuran Teks (135%)", "Ukuran teks: 95%"},
                 {1.0f, 1.05f, "Ukuran Teks (100%)", "Ukuran teks: 105%"}};
    app.screen = app::CbtResult{};
    fx.persistence->fail_save = true; // a failed save still applies the new size
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        app.config.zoom_scale = c.from;
        frame();
        const ui::ProbeItem* button = ui.find(c.hover);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label, "Tt");
        ASSERT_TRUE(ui.click(app, c.hover));
        EXPECT_FLOAT_EQ(app.config.zoom_scale, c.to);
        ASSERT_FALSE(fx.persistence->saved.empty());
        EXPECT_FLOAT_EQ(fx.persistence->saved.back().zoom_scale, c.to);
        frame();
        EXPECT_EQ(toast_text(), c.toast);
        // The fonts were rebaked for the new zoom.
        EXPECT_FLOAT_EQ(ui::zoom(), c.to);
    }
    EXPECT_EQ(fx.persistence->saved.size(), 2u);
}

// "Tt" changes the zoom under the pointer. Clicking the same spot again steps again through the
// whole cycle (the wrap from 135% included) and never lands on "\u2302"; "\u2302" stays put.
TEST_F(FrameTest, TopBarButtonsStayUnderThePointerAcrossTextSizeSteps) {
    app.screen = app::CbtResult{};
    app.config.zoom_scale = app::ZOOM_STEPS[0];
    frame();
    frame();
    const ui::ProbeItem* tt = ui.find("Tt", ui::WidgetKind::IconButton);
    const ui::ProbeItem* home = ui.find("\u2302", ui::WidgetKind::IconButton);
    ASSERT_NE(tt, nullptr);
    ASSERT_NE(home, nullptr);
    const float x = tt->rect.cx();
    const float y = tt->rect.cy();
    const float home_x = home->rect.cx();
    const auto run = [this] { frame(); };
    float expected = app.config.zoom_scale;
    for (std::size_t step = 0; step < std::size(app::ZOOM_STEPS); ++step) {
        SCOPED_TRACE(step);
        ui.hover(run, x, y);
        ui.mouse_down(true);
        frame();
        ui.mouse_down(false);
        frame();
        expected = app::next_zoom_step(expected);
        ASSERT_FLOAT_EQ(app.config.zoom_scale, expected);
        frame();
        frame();
        tt = ui.find("Tt", ui::WidgetKind::IconButton);
        home = ui.find("\u2302", ui::WidgetKind::IconButton);
        ASSERT_NE(tt, nullptr);
        ASSERT_NE(home, nullptr);
        // Centred on the same pixel, give or take the rounding of the button's edges.
        EXPECT_NEAR(tt->rect.cx(), x, 1.0f);
        EXPECT_NEAR(home->rect.cx(), home_x, 1.0f);
        EXPECT_GT(home->rect.x1, 0.0f);
        EXPECT_LE(home->rect.x1, tt->rect.x0) << "the buttons overlap";
        EXPECT_TRUE(tt->rect.y0 <= y && y <= tt->rect.y1);
    }
    ASSERT_TRUE(app.toast.has_value());
    EXPECT_EQ(app.toast->text, "Ukuran teks: 95%");
}

// The busy banner floats over the page: starting or ending a task moves nothing on it.
TEST_F(FrameTest, BusyBannerDoesNotMoveThePage) {
    for (const app::Screen& s : {app::Screen{app::Home{}}, app::Screen{app::CbtResult{}}}) {
        SCOPED_TRACE(s.index());
        app.screen = s;
        app.busy_message.reset();
        frame();
        frame();
        const std::vector<ui::ProbeItem> before = ui.probe().items;
        ASSERT_GT(before.size(), 3u);
        app.busy_message = "Memverifikasi sesi CBT...";
        frame();
        frame();
        const ui::ProbeItem* banner = ui.find("Memverifikasi sesi CBT...");
        ASSERT_NE(banner, nullptr);
        EXPECT_GT(banner->rect.y0, 0.0f);
        // The page draws the same items at the same places; the banner comes after them.
        const std::vector<ui::ProbeItem>& after = ui.probe().items;
        ASSERT_GT(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(before[i].label);
            EXPECT_EQ(after[i].label, before[i].label);
            EXPECT_FLOAT_EQ(after[i].rect.y0, before[i].rect.y0);
            EXPECT_FLOAT_EQ(after[i].rect.x0, before[i].rect.x0);
        }
    }
}

TEST_F(FrameTest, InfoPopupFitsItsMessageAtEveryTextSize) {
    const std::string message =
        "Terdeteksi lebih dari satu monitor. Cabut monitor tambahan (HDMI/VGA) lalu coba lagi "
        "agar ujian dapat dimulai dengan aman.";
    app.dialogs.info_popup = ui::InfoPopup{"Monitor Ganda", message};
    for (float zoom : {1.0f, 0.85f, 1.05f, 1.15f, 1.25f, 1.35f}) {
        SCOPED_TRACE(zoom);
        app.config.zoom_scale = zoom;
        frame();
        frame();
        frame();
        EXPECT_EQ(window_fit_problem(ui.probe(), "Monitor Ganda", {"Mengerti", message}), "");
    }
}

TEST_F(FrameTest, ReloadOutsideHubAndLoginOnlyToasts) {
    for (const app::Screen& s : {app::Screen{app::CbtResult{}}, app::Screen{app::CbtExam{}}}) {
        app.screen = s;
        app.toast.reset();
        frame();
        ASSERT_TRUE(ui.click(app, "Muat Ulang"));
        EXPECT_EQ(app.screen.index(), s.index());
        ASSERT_TRUE(app.toast.has_value());
        EXPECT_EQ(app.toast->text, "Tampilan disegarkan (jawaban tetap aman).");
        EXPECT_FALSE(app.toast->is_error);
        EXPECT_FALSE(app.exit_dialogs.exam.open);
    }
    EXPECT_TRUE(fx.persistence->logs.empty());
}

TEST_F(FrameTest, HubButtonWithoutHubToastsAlsoDuringAnExam) {
    for (const app::Screen& s : {app::Screen{app::CbtResult{}}, app::Screen{app::CbtExam{}}}) {
        app.screen = s;
        frame();
        EXPECT_NE(ui.find("Beranda Sesi"), nullptr);
        ASSERT_TRUE(ui.click(app, "Beranda Sesi"));
        ASSERT_TRUE(app.toast.has_value());
        EXPECT_EQ(app.toast->text, "Sesi ini bukan Hub multi-link.");
        EXPECT_FALSE(app.exit_dialogs.exam.open);
        EXPECT_EQ(app.screen.index(), s.index());
    }
    // With a hub session the hover text names it, and during an exam it asks to leave first.
    app.hub_return.session_url = "https://ujian.sekolah.example/hub/abc";
    frame();
    ASSERT_TRUE(ui.click(app, "Kembali ke Pilihan Link Hub"));
    EXPECT_TRUE(app.exit_dialogs.exam.open);
}

TEST_F(FrameTest, BackOutsideAnExamReturnsHomeInsideAnExamAsks) {
    app.screen = app::CbtResult{};
    app.hub_return.session_url = "https://ujian.sekolah.example/hub/abc";
    frame();
    ASSERT_TRUE(ui.click(app, "Kembali"));
    EXPECT_TRUE(std::holds_alternative<app::Home>(app.screen));
    EXPECT_FALSE(app.hub_return.session_url.has_value());
    EXPECT_EQ(fx.persistence->session_removals, 1);
    ASSERT_EQ(fx.persistence->logs.size(), 1u);
    EXPECT_EQ(fx.persistence->logs[0].category, "EXAM_EXIT");
    EXPECT_EQ(fx.persistence->logs[0].message, "Kembali ke menu utama");

    app.screen = app::GoogleFormExam{};
    frame();
    ASSERT_TRUE(ui.click(app, "Keluar dari Ujian (Kembali ke Menu Utama)"));
    EXPECT_TRUE(std::holds_alternative<app::GoogleFormExam>(app.screen));
    EXPECT_TRUE(app.exit_dialogs.exam.open);
    frame();
    EXPECT_TRUE(ui.shows("Kembali ke Menu Utama? Draf jawaban lokal Anda tetap tersimpan."));
    ASSERT_TRUE(ui.click(app, "Ya, Kembali ke Menu"));
    EXPECT_TRUE(std::holds_alternative<app::Home>(app.screen));
    EXPECT_FALSE(app.exit_dialogs.exam.open);
}

TEST(BatteryTest, DisplayRules) {
    // A reading of 0 is shown as 1 and a missing one as 100. The colour follows the shown number
    // and is red up to and including 20: 20 is red, 21 is not.
    struct Case {
        std::optional<int> reading;
        int shown;
        bool red;
    } cases[] = {{0, 1, true},
                 {1, 1, true},
                 {2, 2, true},
                 {20, 20, true},
                 {21, 21, false},
                 {100, 100, false},
                 {std::nullopt, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading.value_or(-1));
        const int shown = app::battery_display_percent(c.reading);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(app::battery_colour(shown), c.red ? ui::rgb(0xff5252) : ui::rgb(0xffd740));
    }
}

TEST_F(FrameTest, TopBarPillShowsBatteryAndClockRefreshedEveryTwoAndAHalfSeconds) {
    app.screen = app::CbtLogin{};
    frame();
    const ui::ProbeItem* level = ui.find("100%"); // no battery reported: a desktop PC
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->colour, ui::rgb(0xffd740));
    EXPECT_TRUE(ui.shows("09:05"));

    // The pill keeps its last readings for 2.5 s. At 2.4 s it still draws 100% although the
    // platform reports 0; 100 ms later it reads battery and time again, and 0 comes out as "1%".
    fx.platform.battery = 0;
    fx.platform.time = {13, 7};
    fx.clock.advance(2400ms);
    frame();
    EXPECT_TRUE(ui.shows("100%"));
    fx.clock.advance(100ms);
    frame();
    level = ui.find("1%");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->colour, ui::rgb(0xff5252));
    EXPECT_TRUE(ui.shows("13:07"));
    EXPECT_EQ(level->window, "exam_navy_topbar");
}

// On a narrow window the pill gives up its battery and then itself before it would lie over the
// icon row or the exit button; on a wide one it is whole and centred.
TEST(TopBarPillTest, NeverOverlapsTheButtonsBesideIt) {
    enum class Level { Shown, Gone, Either };
    struct Case {
        float width;
        float zoom;
        bool locked; // "Exit-Lock" beside the exit button leaves the pill less room
        Level level;
    } cases[] = {{1366, 1.0f, true, Level::Shown},
                 {860, 1.35f, true, Level::Either},
                 {560, 1.0f, false, Level::Either},
                 {560, 1.35f, true, Level::Gone},
                 {400, 1.35f, true, Level::Gone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " px at " << c.zoom);
        AppFixture fx;
        UiHarness ui(ImVec2(c.width, 560));
        fx.app->screen = app::CbtLogin{};
        fx.app->config.zoom_scale = c.zoom;
        fx.app->exit_lock_state()->locked = c.locked;
        fx.app->exit_lock_state()->last_answer_ms = fx.clock.unix_ms();
        ui.frame(*fx.app);
        ui.frame(*fx.app);
        ASSERT_EQ(ui.shows("Exit-Lock"), c.locked);
        const ui::ProbeItem* info = ui.find("i", ui::WidgetKind::IconButton);
        const ui::ProbeItem* exit = ui.find("\u238b Keluar");
        ASSERT_NE(info, nullptr);
        ASSERT_NE(exit, nullptr);
        if (c.level != Level::Either) {
            EXPECT_EQ(ui.shows("100%"), c.level == Level::Shown);
        }
        const ui::ProbeItem* pill = ui.find("status_pill", ui::WidgetKind::Card);
        if (pill == nullptr) {
            EXPECT_FALSE(ui.shows("09:05"));
            continue;
        }
        EXPECT_TRUE(ui.shows("09:05"));
        EXPECT_GT(pill->rect.x0, info->rect.x1);
        EXPECT_LT(pill->rect.x1, exit->rect.x0);
        for (const char* part : {"100%", "09:05"}) {
            if (const ui::ProbeItem* t = ui.find(part)) {
                EXPECT_GE(t->rect.x0, pill->rect.x0) << part;
                EXPECT_LE(t->rect.x1, pill->rect.x1) << part;
            }
        }
        if (c.width == 1366) {
            EXPECT_NEAR(pill->rect.cx(), c.width / 2, 1.0f);
        }
    }
}

// A resend run counts the queue file again; here it is empty, so a run shows as the count falling
// back to 0.
TEST_F(FrameTest, ResendTimerStartsAFlushEveryTenSecondsWhileQueued) {
    IsolatedDirs dirs;
    fx.clock.advance(20s);
    frame(); // nothing queued: no run, so the next one is still due
    app.pending_submissions = 2;
    frame();
    EXPECT_EQ(app.pending_submissions, 0u);
    app.pending_submissions = 2;
    fx.clock.advance(9s);
    frame();
    EXPECT_EQ(app.pending_submissions, 2u);
    fx.clock.advance(1s);
    frame();
    EXPECT_EQ(app.pending_submissions, 0u);
}

TEST_F(FrameTest, CloseRequestIsRefusedOnlyWhileTheExitLockHolds) {
    EXPECT_TRUE(app.on_close_requested());
    app.exit_lock_state()->locked = true;
    app.exit_lock_state()->last_answer_ms = fx.clock.unix_ms();
    app.exit_dialogs.app.password = "lama";
    EXPECT_FALSE(app.on_close_requested());
    EXPECT_TRUE(app.exit_dialogs.app.open);
    EXPECT_EQ(app.exit_dialogs.app.password, "");
}

TEST_F(FrameTest, ExitAppDialogConfirmClosesTheWindow) {
    frame();
    ASSERT_TRUE(ui.click(app, "Keluar Aplikasi"));
    ASSERT_TRUE(app.exit_dialogs.app.open);
    frame();
    EXPECT_TRUE(
        ui.shows("Apakah Anda yakin ingin keluar dari aplikasi Tavrosel Exam SMKN 1 Pelandra?"));
    ASSERT_TRUE(ui.click(app, "Batal"));
    EXPECT_FALSE(app.exit_dialogs.app.open);
    EXPECT_FALSE(app.should_close());
    frame();
    ASSERT_TRUE(ui.click(app, "Keluar Aplikasi"));
    frame();
    const ui::ProbeItem* keluar = ui.find("Keluar", ui::WidgetKind::FilledButton);
    ASSERT_NE(keluar, nullptr);
    EXPECT_EQ(keluar->window, "Keluar Aplikasi");
    ASSERT_TRUE(ui.click(app, "Keluar"));
    EXPECT_TRUE(app.should_close());
    EXPECT_EQ(fx.persistence->session_removals, 1);
}

} // namespace
} // namespace tavrosel::testing
