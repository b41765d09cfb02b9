#include <gtest/gtest.h>

#include "lockdown/exit_lock.h"
#include "lockdown/kiosk_guard.h"
#include "log_entries.h"
#include "platform/fake/fake_platform.h"
#include "storage/atomic_file.h"
#include "testing/scoped_env.h"

namespace tavrosel::lockdown {
namespace {

using platform::FakePlatform;
using platform::KeyEvent;

// The leading 0 is the hook code of an event that may be handled; the table also tries a negative
// one.
KeyEvent down(std::uint32_t vk, std::uint32_t flags = 0) { return {0, MSG_KEYDOWN, vk, flags}; }
// Windows reports a key pressed while Alt is held as a system key-down, a separate message, so the
// decision has to cover both.
KeyEvent sys_down(std::uint32_t vk, std::uint32_t flags = 0) {
    return {0, MSG_SYSKEYDOWN, vk, flags};
}

TEST(KioskGuardTest, HookDecisionTable) {
    constexpr std::uint32_t KEY_A = 0x41;
    constexpr std::uint32_t KEY_F5 = 0x74;
    struct Case {
        const char* name;
        KeyEvent event;
        bool armed;
        AsyncModifiers async;
        KeyVerdict expected;
    };
    constexpr auto S = KeyVerdict::Swallow;
    constexpr auto P = KeyVerdict::Pass;
    const Case cases[] = {
        {"left Windows", down(VK_LWIN_KEY), true, {}, S},
        {"right Windows", down(VK_RWIN_KEY), true, {}, S},
        {"Applications", down(VK_APPS_KEY), true, {}, S},
        {"F11", down(VK_F11_KEY), true, {}, S},
        {"F12", down(VK_F12_KEY), true, {}, S},
        {"Print Screen", down(VK_SNAPSHOT_KEY), true, {}, S},
        {"Alt+Print Screen as system key", sys_down(VK_SNAPSHOT_KEY, FLAG_ALTDOWN), true, {}, S},
        {"Tab alone", down(VK_TAB_KEY), true, {}, P},
        {"Alt+Tab from flags", sys_down(VK_TAB_KEY, FLAG_ALTDOWN), true, {}, S},
        {"Alt+Tab from async state", down(VK_TAB_KEY), true, {true, false}, S},
        {"Ctrl+Tab", down(VK_TAB_KEY), true, {false, true}, P},
        {"F4 alone", down(VK_F4_KEY), true, {}, P},
        {"Alt+F4 from flags", sys_down(VK_F4_KEY, FLAG_ALTDOWN), true, {}, S},
        {"Alt+F4 from async state", down(VK_F4_KEY), true, {true, false}, S},
        {"Ctrl+F4", down(VK_F4_KEY), true, {false, true}, P},
        {"Escape alone", down(VK_ESCAPE_KEY), true, {}, P},
        {"Alt+Esc from flags", sys_down(VK_ESCAPE_KEY, FLAG_ALTDOWN), true, {}, S},
        {"Alt+Esc from async state", down(VK_ESCAPE_KEY), true, {true, false}, S},
        {"Ctrl+Esc", down(VK_ESCAPE_KEY), true, {false, true}, S},
        {"Ctrl+Shift+Esc", down(VK_ESCAPE_KEY), true, {false, true}, S},
        {"ordinary letter", down(KEY_A), true, {}, P},
        {"Alt+letter", sys_down(KEY_A, FLAG_ALTDOWN), true, {true, true}, P},
        {"F5", down(KEY_F5), true, {}, P},
        {"only the low 16 bits name the key", down(0x1'0000u | VK_LWIN_KEY), true, {}, S},
        {"Windows key-up", {0, MSG_KEYUP, VK_LWIN_KEY, 0}, true, {}, P},
        {"Alt+Tab system key-up",
         {0, MSG_SYSKEYUP, VK_TAB_KEY, FLAG_ALTDOWN},
         true,
         {true, false},
         P},
        {"Print Screen key-up", {0, MSG_KEYUP, VK_SNAPSHOT_KEY, 0}, true, {}, P},
        {"disarmed Windows key", down(VK_LWIN_KEY), false, {}, P},
        {"disarmed Alt+Tab", sys_down(VK_TAB_KEY, FLAG_ALTDOWN), false, {true, false}, P},
        {"negative hook code", {-1, MSG_KEYDOWN, VK_LWIN_KEY, 0}, true, {}, P},
        {"other message", {0, 0x0102, VK_LWIN_KEY, 0}, true, {}, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hook_decision(c.event, c.armed, c.async), c.expected);
    }
}

// The label is owned by the test and filled in by the guard when a session starts.
class KioskSessionTest : public ::testing::Test {
protected:
    testing::IsolatedDirs dirs_;
    FakePlatform platform_;
    std::string session_label_;
};

TEST_F(KioskSessionTest, SwallowedKeyDownsCountAndReleasesDoNot) {
    KioskGuard guard(platform_, false);
    guard.start_exam_session("CBT-UTS-1357", session_label_);
    ASSERT_TRUE(platform_.keyboard_hook_installed());

    EXPECT_TRUE(platform_.press(down(VK_LWIN_KEY)));
    EXPECT_FALSE(platform_.press({0, MSG_KEYUP, VK_LWIN_KEY, 0}));
    // Holding Alt+Tab: every auto-repeated Tab key-down counts.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(platform_.press(sys_down(VK_TAB_KEY, FLAG_ALTDOWN)));
    }
    // The fake reports Ctrl as held from here on, which is how the guard learns of it: the Escape
    // event itself carries no sign of Ctrl.
    platform_.ctrl = true;
    EXPECT_TRUE(platform_.press(down(VK_ESCAPE_KEY)));
    platform_.ctrl = false;
    EXPECT_FALSE(platform_.press(down(0x41)));
    // 1 for the Windows key, 3 for the repeated Tab and 1 for Ctrl+Esc. The released Windows key
    // and the letter add nothing.
    EXPECT_EQ(guard.blocked_count(), 5u);
}

TEST_F(KioskSessionTest, StartWritesSessionFileLabelAndLogEntry) {
    // The third argument is the clock. A fixed value makes the stamp in the session file
    // predictable.
    KioskGuard guard(platform_, false, [] { return std::uint64_t{1700000000123}; });
    // The quotes in the name test the escaping: they need backslashes in the JSON file but must
    // appear unchanged in the label and the log.
    guard.start_exam_session("Ujian \"Biologi\"", session_label_);

    EXPECT_EQ(session_label_, "Ujian \"Biologi\"");
    const auto file = storage::read_file(active_session_path());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(
        *file,
        R"({"code":"Ujian \"Biologi\"","engine":"windows_zembra","updated_at":1700000000123})");
    const auto entries = testing::activity_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "EXAM_START");
    EXPECT_EQ(entries[0].second, "Sesi ujian dimulai (Ujian \"Biologi\")");
    // The hook comes first, then the window is maximised, raised and hidden from screen capture.
    EXPECT_EQ(platform_.changes(),
              (std::vector<std::string>{"install_keyboard_hook", "set_maximized(1)",
                                        "set_topmost(1)", "set_capture_excluded(1)"}));
}

TEST_F(KioskSessionTest, SecondSessionKeepsOneHookAndResetsCount) {
    KioskGuard guard(platform_, false);
    guard.start_exam_session("A", session_label_);
    ASSERT_TRUE(platform_.press(down(VK_F11_KEY)));
    ASSERT_EQ(guard.blocked_count(), 1u);

    // Starting again without switching off keeps the hook that is installed, resets the count from
    // 1 to 0 and replaces the label. The next swallowed key shows that the kept hook still works.
    guard.start_exam_session("B", session_label_);
    EXPECT_EQ(platform_.hook_installs, 1);
    EXPECT_EQ(guard.blocked_count(), 0u);
    EXPECT_EQ(session_label_, "B");
    EXPECT_TRUE(platform_.press(down(VK_F12_KEY)));
    EXPECT_EQ(guard.blocked_count(), 1u);
}

TEST_F(KioskSessionTest, OffReleasesWindowAndHookOnceAndKeepsCount) {
    KioskGuard guard(platform_, false);
    guard.start_exam_session("A", session_label_);
    ASSERT_TRUE(platform_.press(down(VK_SNAPSHOT_KEY)));
    // Leaves only the calls of the switch-off in the record.
    platform_.calls.clear();

    guard.kiosk_off();
    // Still maximised: nothing restores the former size.
    EXPECT_EQ(platform_.changes(),
              (std::vector<std::string>{"remove_keyboard_hook", "set_topmost(0)",
                                        "set_capture_excluded(0)"}));
    EXPECT_FALSE(guard.hook_active());
    EXPECT_FALSE(platform_.keyboard_hook_installed());
    EXPECT_EQ(guard.blocked_count(), 1u); // reset only by the next session

    platform_.calls.clear();
    // A second switch-off finds nothing to release and must not touch the window, which may be in
    // normal use by then.
    guard.kiosk_off();
    EXPECT_TRUE(platform_.changes().empty());
}

// Switching off is allowed before any start, so callers need not know whether the lockdown ever
// ran.
TEST_F(KioskSessionTest, OffWithNothingInstalledDoesNothing) {
    KioskGuard guard(platform_, false);
    guard.kiosk_off();
    EXPECT_TRUE(platform_.changes().empty());
    EXPECT_FALSE(guard.hook_active());
}

TEST_F(KioskSessionTest, DisarmedHookPassesEverything) {
    KioskGuard guard(platform_, false);
    guard.kiosk_on();
    // A filter that outlives the arming (the system may still deliver events) lets keys through.
    platform::KeyFilter filter = [&guard](const KeyEvent& e) { return guard.on_key_event(e); };
    guard.kiosk_off();
    EXPECT_FALSE(filter(down(VK_LWIN_KEY)));
    EXPECT_EQ(guard.blocked_count(), 0u);
}

// Armed and installed are two separate facts: after a failed installation the guard is active
// without a hook. Each later kiosk_on() tries again until it succeeds and then leaves the hook in
// place, so the count of installations stays at 1.
TEST_F(KioskSessionTest, FailedHookInstallIsRetriedByNextKioskOn) {
    platform_.hook_installable = false;
    KioskGuard guard(platform_, false);
    guard.kiosk_on();
    EXPECT_FALSE(guard.hook_installed());
    EXPECT_TRUE(guard.hook_active()); // the window part of the lockdown still runs

    platform_.hook_installable = true;
    guard.kiosk_on();
    EXPECT_TRUE(guard.hook_installed());
    EXPECT_EQ(platform_.hook_installs, 1);
    guard.kiosk_on();
    EXPECT_EQ(platform_.hook_installs, 1);
}

TEST_F(KioskSessionTest, WindowedModeNeverArms) {
    KioskGuard guard(platform_, true);
    // Both ways of arming are tried, through a session and directly; neither may install the hook
    // or change the window.
    guard.start_exam_session("CBT-1", session_label_);
    guard.kiosk_on();

    EXPECT_TRUE(platform_.changes().empty());
    EXPECT_FALSE(guard.hook_active());
    EXPECT_FALSE(platform_.press(down(VK_LWIN_KEY)));
    EXPECT_EQ(guard.blocked_count(), 0u);
    // The session itself still starts: outside components learn about it, and it is logged.
    EXPECT_TRUE(storage::read_file(active_session_path()).has_value());
    EXPECT_EQ(testing::activity_entries().size(), 1u);
}

TEST_F(KioskSessionTest, UnwritableSessionFileDoesNotStopTheLockdown) {
    // A plain file where the machine-wide directory should be: the session file cannot be written.
    ASSERT_TRUE(storage::write_atomic(dirs_.root().file("programdata"), "x"));
    KioskGuard guard(platform_, false);
    // The failed write is not passed on as a reason to stop: the guard goes on to arm and to
    // install the hook as in a normal start.
    guard.start_exam_session("CBT-1", session_label_);
    EXPECT_TRUE(guard.hook_active());
    EXPECT_TRUE(platform_.keyboard_hook_installed());
}

} // namespace
} // namespace tavrosel::lockdown
