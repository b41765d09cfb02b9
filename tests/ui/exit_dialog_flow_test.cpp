#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lockdown/exit_lock.h"
#include "platform/sha256.h"
#include "storage/atomic_file.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"
#include "window_fit.h"

namespace tavrosel::testing {
namespace {

// Hashed into the exam by `start_exam()` and typed by the tests, so both sides always match.
constexpr const char* PASSWORD = "Pengawas#2026";

struct ExitDialogFlowTest : ::testing::Test {
    IsolatedDirs dirs;
    AppFixture fx;
    UiHarness ui;
    app::ExamApp& app = *fx.app;

    void frame() { ui.frame(app); }
    // The proctor answered "locked" just now.
    void lock() {
        app.exit_lock_state()->locked = true;
        app.exit_lock_state()->last_answer_ms = fx.clock.unix_ms();
    }
    [[nodiscard]] const ui::ProbeItem* password_field() const {
        return ui.find("Sandi darurat pengawas...", ui::WidgetKind::TextField);
    }
    // A running CBT exam whose server sent the hash of PASSWORD.
    void start_exam() {
        app.exit_password_hash = platform::sha256_hex(PASSWORD);
        app.screen = app::CbtExam{};
        app.start_exam_session("CBT-UTS-1357");
        ASSERT_TRUE(storage::read_file(lockdown::active_session_path()).has_value());
        ASSERT_TRUE(fx.platform.topmost);
    }
};

TEST_F(ExitDialogFlowTest, CloseRequestIsRefusedOnlyWhileLocked) {
    frame();
    EXPECT_TRUE(app.on_close_requested());
    EXPECT_FALSE(app.exit_dialogs.app.open);

    lock();
    app.exit_dialogs.app.password = "sisa";
    EXPECT_FALSE(app.on_close_requested());
    frame();
    ASSERT_NE(ui.find("Akses Keluar Dikunci", ui::WidgetKind::Window), nullptr);
    ASSERT_NE(password_field(), nullptr);
    EXPECT_EQ(password_field()->detail, ""); // opened with empty texts
    EXPECT_EQ(ui.find("Keluar Aplikasi", ui::WidgetKind::Window), nullptr);

    // The lock lifts (the proctor answered "free"): the same dialog asks no password any more.
    app.exit_lock_state()->locked = false;
    frame();
    EXPECT_NE(ui.find("Keluar Aplikasi", ui::WidgetKind::Window), nullptr);
    EXPECT_EQ(password_field(), nullptr);
}

TEST_F(ExitDialogFlowTest, WrongPasswordIsToldAndTheTextStays) {
    start_exam();
    lock();
    ASSERT_FALSE(app.on_close_requested());
    frame();
    frame();
    ui.type(app, "tebakan");
    ASSERT_TRUE(ui.click(app, "Keluar"));
    frame();
    EXPECT_TRUE(ui.shows("Sandi darurat salah."));
    EXPECT_EQ(password_field()->detail, "*******"); // masked
    EXPECT_EQ(app.exit_dialogs.app.password, "tebakan");
    EXPECT_TRUE(app.exit_dialogs.app.open);
    // The field has the keyboard again for the next try, after Enter as after the button.
    frame();
    ui.type(app, "2");
    EXPECT_EQ(app.exit_dialogs.app.password, "tebakan2");
    ui.press_enter(app);
    frame();
    ui.type(app, "3");
    EXPECT_EQ(app.exit_dialogs.app.password, "tebakan23");
    EXPECT_FALSE(app.should_close());
    EXPECT_TRUE(fx.platform.topmost); // still locked down
    EXPECT_FALSE(storage::read_file(lockdown::proctor_override_path()).has_value());
}

TEST_F(ExitDialogFlowTest, WrongPasswordsAreLoggedAndFiveInARowPauseBothDialogs) {
    start_exam();
    lock();
    const auto fails = [&] {
        std::vector<std::string> messages;
        for (const auto& log : fx.persistence->logs) {
            if (log.category == "EXIT_PASSWORD_FAIL") {
                messages.push_back(log.message);
            }
        }
        return messages;
    };
    // Opened afresh each time, so that the password field has the keyboard.
    const auto try_exam_dialog = [&](const std::string& typed) {
        app.exit_dialogs.exam.open = false;
        app.exit_dialogs.app.open = false;
        frame();
        app.open_exit_exam_dialog();
        frame();
        frame();
        ui.type(app, typed);
        ASSERT_TRUE(ui.click(app, "Kembali ke Menu"));
    };

    // Four wrong guesses on the exam dialog, the fifth on the app dialog: one run of five.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        try_exam_dialog("tebakan" + std::to_string(i));
        EXPECT_EQ(app.exit_dialogs.exam.error, "Sandi darurat salah.");
        EXPECT_EQ(fails().size(), static_cast<std::size_t>(i));
    }
    app.exit_dialogs.exam.open = false;
    frame();
    ASSERT_FALSE(app.on_close_requested());
    frame();
    frame();
    ui.type(app, "tebakan5");
    ASSERT_TRUE(ui.click(app, "Keluar"));
    ASSERT_EQ(fails().size(), 5u);
    EXPECT_NE(app.exit_dialogs.app.error.find("30 detik"), std::string::npos)
        << app.exit_dialogs.app.error;
    for (const std::string& message : fails()) {
        EXPECT_EQ(message.find("tebakan"), std::string::npos) << "password text in the log";
    }

    // Paused: even the right password is not looked at, on either dialog, and nothing is logged.
    fx.clock.advance(std::chrono::seconds(12));
    try_exam_dialog(PASSWORD);
    EXPECT_TRUE(app.exit_dialogs.exam.open);
    EXPECT_TRUE(std::holds_alternative<app::CbtExam>(app.screen));
    EXPECT_NE(app.exit_dialogs.exam.error.find("18 detik"), std::string::npos)
        << app.exit_dialogs.exam.error;
    frame();
    EXPECT_TRUE(ui.shows(app.exit_dialogs.exam.error));
    // The dialog grows with the longer message (a frame later): its buttons stay inside it.
    frame();
    const ui::ProbeItem* dialog = ui.find("Keluar dari Ujian", ui::WidgetKind::Window);
    const ui::ProbeItem* confirm = ui.find("Kembali ke Menu");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_LE(confirm->rect.y1, dialog->rect.y1) << "the button is cut off";
    EXPECT_EQ(fails().size(), 5u);
    EXPECT_FALSE(storage::read_file(lockdown::proctor_override_path()).has_value());

    // 30 seconds after the fifth: the right password passes again.
    fx.clock.advance(std::chrono::seconds(18));
    try_exam_dialog(PASSWORD);
    EXPECT_TRUE(std::holds_alternative<app::Home>(app.screen));
    EXPECT_EQ(fails().size(), 5u);
}

// The error line under the field grows the dialog: at every text size its buttons stay inside
// it and no scrollbar shows, for "Sandi darurat salah." and for the longer pause text after the
// fifth wrong guess.
TEST_F(ExitDialogFlowTest, DialogFitsItsContentAfterEachWrongPassword) {
    start_exam();
    lock();
    for (float zoom : app::ZOOM_STEPS) {
        SCOPED_TRACE(zoom);
        app.config.zoom_scale = zoom;
        app.exit_dialogs.app.open = false;
        frame();
        ASSERT_FALSE(app.on_close_requested());
        frame();
        frame();
        ui.type(app, "tebakan");
        ASSERT_TRUE(ui.click(app, "Keluar"));
        ASSERT_FALSE(app.exit_dialogs.app.error.empty());
        frame();
        frame();
        ASSERT_TRUE(ui.shows(app.exit_dialogs.app.error));
        EXPECT_EQ(window_fit_problem(ui.probe(), "Akses Keluar Dikunci",
                                     {"Keluar", "Batal", app.exit_dialogs.app.error}),
                  "");
    }
    EXPECT_NE(app.exit_dialogs.app.error.find("30 detik"), std::string::npos);
}

// The password field takes the keyboard when it appears in a dialog that is already open: the
// proctor locked the exit while the dialog asked nothing.
TEST_F(ExitDialogFlowTest, PasswordFieldThatAppearsLaterTakesTheKeyboard) {
    start_exam();
    app.open_exit_exam_dialog();
    frame();
    frame();
    ASSERT_EQ(password_field(), nullptr);
    lock();
    frame();
    ASSERT_NE(password_field(), nullptr);
    frame();
    ui.type(app, "abc");
    EXPECT_EQ(app.exit_dialogs.exam.password, "abc");
}

TEST_F(ExitDialogFlowTest, RightPasswordOnTheExamDialogWritesOverrideAndGoesHome) {
    start_exam();
    lock();
    frame();
    ASSERT_TRUE(ui.shows("Exit-Lock"));
    ASSERT_TRUE(ui.click(app, "\u238b Keluar"));
    ASSERT_TRUE(app.exit_dialogs.exam.open);
    ASSERT_TRUE(ui.shows("Mode Exit-Lock Proktor sedang AKTIF. Masukkan sandi darurat pengawas "
                         "untuk kembali ke Menu Utama:"));
    frame();
    ui.type(app, std::string("  ") + PASSWORD + " ");
    const std::uint64_t now = fx.clock.unix_ms();
    ASSERT_TRUE(ui.click(app, "Kembali ke Menu"));

    const auto bytes = storage::read_file(lockdown::proctor_override_path());
    ASSERT_TRUE(bytes.has_value());
    const auto override_file = nlohmann::json::parse(*bytes);
    EXPECT_EQ(override_file.at("reason"), "emergency_password_zembra");
    EXPECT_EQ(override_file.at("override_until_ms").get<std::uint64_t>(), now + 600000);
    EXPECT_FALSE(storage::read_file(lockdown::active_session_path()).has_value());
    EXPECT_TRUE(std::holds_alternative<app::Home>(app.screen));
    EXPECT_FALSE(app.exit_dialogs.exam.open);
    EXPECT_TRUE(app.exit_dialogs.exam.password.empty());
    EXPECT_FALSE(fx.platform.topmost);
    EXPECT_FALSE(fx.platform.keyboard_hook_installed());
}

TEST_F(ExitDialogFlowTest, RightPasswordOnTheAppDialogClosesTheWindow) {
    start_exam();
    lock();
    ASSERT_FALSE(app.on_close_requested());
    frame();
    frame();
    ui.type(app, PASSWORD);
    ASSERT_TRUE(ui.click(app, "Keluar"));

    EXPECT_TRUE(app.should_close());
    EXPECT_FALSE(app.exit_dialogs.app.open);
    EXPECT_FALSE(fx.platform.topmost);
    const auto bytes = storage::read_file(lockdown::proctor_override_path());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(nlohmann::json::parse(*bytes).at("reason"), "emergency_app_exit_zembra");
    EXPECT_FALSE(storage::read_file(lockdown::active_session_path()).has_value());
}

TEST_F(ExitDialogFlowTest, WithoutTheLockBothDialogsConfirmAtOnce) {
    start_exam();
    frame();
    EXPECT_FALSE(ui.shows("Exit-Lock"));
    ASSERT_TRUE(ui.click(app, "\u238b Keluar"));
    EXPECT_TRUE(ui.shows("Kembali ke Menu Utama? Draf jawaban lokal Anda tetap tersimpan."));
    EXPECT_EQ(password_field(), nullptr);
    ASSERT_TRUE(ui.click(app, "Ya, Kembali ke Menu"));
    EXPECT_TRUE(std::holds_alternative<app::Home>(app.screen));
    EXPECT_FALSE(fx.platform.topmost);

    app.exit_dialogs.app.open = true;
    frame();
    ASSERT_TRUE(ui.click(app, "Keluar"));
    EXPECT_TRUE(app.should_close());
    EXPECT_FALSE(storage::read_file(lockdown::proctor_override_path()).has_value());
}

TEST_F(ExitDialogFlowTest, ExamSessionCountsSwallowedKeysAndFocusLosses) {
    start_exam();
    EXPECT_TRUE(fx.platform.maximized);
    EXPECT_EQ(app.session_label, "CBT-UTS-1357");
    // True means that the key was swallowed, which counts as the first blocked action.
    EXPECT_TRUE(fx.platform.press({0, 0x0100, 0x5B, 0})); // Windows key
    EXPECT_EQ(app.blocked_count(), 1u);

    // Focus lost: the frame's check 0.7 s later pulls the window back and counts it.
    fx.platform.focused = false;
    // Losing the focus is not counted at once. Only the frame 700 ms later raises the count from 1
    // to 2 and brings the window back.
    frame();
    EXPECT_EQ(app.blocked_count(), 1u);
    fx.clock.advance(std::chrono::milliseconds(700));
    frame();
    EXPECT_EQ(app.blocked_count(), 2u);
    EXPECT_TRUE(fx.platform.focused);

    // A new session starts counting from zero.
    app.start_exam_session("CBT-UTS-2468");
    EXPECT_EQ(app.blocked_count(), 0u);
    // The counter starts again, but the keyboard hook from the first session stays and is not
    // installed twice.
    EXPECT_EQ(fx.platform.hook_installs, 1);
}

TEST_F(ExitDialogFlowTest, ExitHookEndsTheLockdownAndRemovesTheSession) {
    start_exam();
    app.on_exit();
    EXPECT_FALSE(fx.platform.topmost);
    EXPECT_FALSE(fx.platform.keyboard_hook_installed());
    EXPECT_EQ(fx.persistence->session_removals, 1);
}

// The end of the system session must not wait for a password: the exit steps run although the lock
// is on, and the last log entry names the exam session.
TEST_F(ExitDialogFlowTest, SessionEndRunsTheExitStepsEvenUnderTheLock) {
    start_exam();
    lock();
    frame();
    ASSERT_TRUE(fx.platform.end_session());
    EXPECT_FALSE(fx.platform.topmost);
    EXPECT_FALSE(fx.platform.keyboard_hook_installed());
    EXPECT_EQ(fx.persistence->session_removals, 1);
    EXPECT_TRUE(app.should_close()) << "the window closes without asking for the password";
    ASSERT_FALSE(fx.persistence->logs.empty());
    EXPECT_EQ(fx.persistence->logs.back().category, "SESSION_END");
    EXPECT_NE(fx.persistence->logs.back().message.find("CBT-UTS-1357"), std::string::npos);

    // The handler goes with the application state.
    fx.app.reset();
    // False, because no handler is left to call once the application is destroyed.
    EXPECT_FALSE(fx.platform.end_session());
}

} // namespace
} // namespace tavrosel::testing
