/*
 * Checks that the exam window is brought back when it loses focus, and that a second monitor stops
 * the start of an exam. The focus guard works on top of a kiosk guard: it acts only while that
 * guard is armed, repairs the window through the platform and adds each loss to the same counter
 * that swallowed keys use. A fake platform records the calls, and the time is passed to each
 * check, so nothing here sleeps. The monitor gate needs no guard and decides from the platform's
 * current monitor count.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "lockdown/focus_guard.h"
#include "log_entries.h"
#include "platform/fake/fake_platform.h"
#include "testing/scoped_env.h"

namespace tavrosel::lockdown {
namespace {

using namespace std::chrono_literals;
using Clock = FocusGuard::Clock;
using platform::FakePlatform;

class FocusGuardTest : public ::testing::Test {
protected:
    // Can be called again within a test. The focus guard refers to the kiosk guard it was built
    // with, so both are replaced together, and the session has to be running before focus is
    // checked.
    void start(bool windowed) {
        kiosk_ = std::make_unique<KioskGuard>(platform_, windowed);
        kiosk_->start_exam_session("CBT-1", label_);
        focus_ = std::make_unique<FocusGuard>(*kiosk_, t0_);
        // Drops the calls made while arming, so that the tests see only what the focus guard does.
        platform_.calls.clear();
    }
    // Starting a session writes a log entry of its own, which the category test skips. Each focus
    // entry must also carry the exact message.
    [[nodiscard]] size_t security_entries() const {
        size_t n = 0;
        for (const auto& [category, message] : testing::activity_entries()) {
            if (category == "SECURITY") {
                EXPECT_EQ(message, "Kehilangan fokus layar saat ujian (dikembalikan).");
                ++n;
            }
        }
        return n;
    }

    testing::IsolatedDirs dirs_;
    FakePlatform platform_;
    std::string label_;
    // Start of the first interval. The tests add offsets to it, so the real time has no influence.
    Clock::time_point t0_ = Clock::now();
    std::unique_ptr<KioskGuard> kiosk_;
    std::unique_ptr<FocusGuard> focus_;
};

TEST_F(FocusGuardTest, MinimisedWindowIsRestoredAndCountedOnce) {
    start(false);
    platform_.minimized = true;
    platform_.focused = false;

    // The first check is due 700 ms after the start. The window has to be restored before it is
    // maximised, and it is raised and brought to the front last.
    EXPECT_TRUE(focus_->tick(t0_ + 700ms));
    EXPECT_EQ(kiosk_->blocked_count(), 1u);
    EXPECT_EQ(platform_.changes(), (std::vector<std::string>{"restore_window", "set_maximized(1)",
                                                             "set_topmost(1)", "bring_to_front"}));
    EXPECT_EQ(security_entries(), 1u);

    // Repaired: the next checks count nothing.
    EXPECT_TRUE(focus_->tick(t0_ + 1400ms));
    EXPECT_TRUE(focus_->tick(t0_ + 2100ms));
    EXPECT_EQ(kiosk_->blocked_count(), 1u);
    EXPECT_EQ(security_entries(), 1u);
}

TEST_F(FocusGuardTest, PersistingLossCountsAtEveryCheckOnly) {
    start(false);
    platform_.focused = false;
    // Bringing the window to the front now has no effect, so the loss is still there at the next
    // check.
    platform_.refuse_foreground = true;

    // A tick that comes too early does not restart the interval; otherwise the one at 700 ms would
    // be refused as well. At 1000 ms only 300 ms have passed since the last check, so the checks
    // at 700, 1400 and 2200 ms give exactly three counts.
    EXPECT_FALSE(focus_->tick(t0_ + 699ms)); // too soon after the last check
    EXPECT_TRUE(focus_->tick(t0_ + 700ms));
    EXPECT_FALSE(focus_->tick(t0_ + 1000ms));
    EXPECT_TRUE(focus_->tick(t0_ + 1400ms));
    EXPECT_TRUE(focus_->tick(t0_ + 2200ms));
    EXPECT_EQ(kiosk_->blocked_count(), 3u);
    EXPECT_EQ(security_entries(), 3u);
    // Not minimised: no restore, only topmost and foreground.
    EXPECT_EQ(platform_.count_calls("restore_window"), 0);
    EXPECT_EQ(platform_.count_calls("bring_to_front"), 3);
}

// One swallowed Windows key and one focus loss add up to 2 in the kiosk guard, which owns the
// counter.
TEST_F(FocusGuardTest, KeysAndFocusLossesShareTheCounter) {
    start(false);
    ASSERT_TRUE(platform_.press({0, MSG_KEYDOWN, VK_LWIN_KEY, 0}));
    platform_.focused = false;
    ASSERT_TRUE(focus_->tick(t0_ + 1s));
    EXPECT_EQ(kiosk_->blocked_count(), 2u);
}

TEST_F(FocusGuardTest, NoCheckInWindowedModeOrAfterLockdownEnds) {
    // In windowed mode the kiosk guard never arms, so even a minimised window long after the
    // interval is left alone.
    start(true);
    platform_.minimized = true;
    platform_.focused = false;
    EXPECT_FALSE(focus_->tick(t0_ + 10s));
    EXPECT_EQ(kiosk_->blocked_count(), 0u);
    EXPECT_TRUE(platform_.changes().empty());

    // New guards, this time armed and then switched off. The calls are cleared after kiosk_off()
    // because releasing the window changes it too.
    start(false);
    kiosk_->kiosk_off();
    platform_.calls.clear();
    EXPECT_FALSE(focus_->tick(t0_ + 10s));
    EXPECT_FALSE(focus_->focus_check(t0_ + 10s)); // disarmed by now: the check stops at once
    EXPECT_EQ(kiosk_->blocked_count(), 0u);
    EXPECT_TRUE(platform_.changes().empty());
    EXPECT_EQ(security_entries(), 0u);
}

// The repair sets the window topmost again. Switching the kiosk off afterwards has to clear that
// as usual, or the window would stay above all others once the exam is over.
TEST_F(FocusGuardTest, FocusRestorationIsUndoneByKioskOff) {
    start(false);
    platform_.focused = false;
    ASSERT_TRUE(focus_->tick(t0_ + 1s));
    platform_.calls.clear();
    kiosk_->kiosk_off();
    EXPECT_EQ(platform_.count_calls("set_topmost(0)"), 1);
}

// The reported number is raised to at least 1, so a failed reading of 0 does not block the exam.
// Windowed mode lets two monitors pass but still reports them truthfully: count 2, not a single
// monitor, no popup.
TEST(MonitorGateTest, SecondMonitorStopsEntryUnlessWindowed) {
    struct Case {
        const char* name;
        int reported;
        bool windowed;
        bool proceed;
        int count;
    };
    const Case cases[] = {
        {"no monitor reported counts as one", 0, false, true, 1},
        {"one monitor", 1, false, true, 1},
        {"two monitors", 2, false, false, 2},
        {"projector as third display", 3, false, false, 3},
        {"two monitors windowed", 2, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.monitors = c.reported;
        const auto gate = monitor_gate(platform, c.windowed);
        EXPECT_EQ(gate.proceed, c.proceed);
        EXPECT_EQ(gate.monitor_count, c.count);
        EXPECT_EQ(gate.single_monitor, c.count < 2);
        EXPECT_EQ(gate.popup.has_value(), !c.proceed);
    }
}

TEST(MonitorGateTest, PopupNamesTheCountReadNow) {
    FakePlatform platform;
    // The number in the message is the one just read, here 2. Nothing is kept between calls, so
    // unplugging the monitor is enough to pass the next time.
    platform.monitors = 2;
    const auto gate = monitor_gate(platform, false);
    ASSERT_TRUE(gate.popup.has_value());
    EXPECT_EQ(gate.popup->title, "Terdeteksi Layar Ganda");
    EXPECT_EQ(gate.popup->message,
              "Aplikasi mendeteksi 2 monitor atau proyektor terhubung ke komputer ini.\n\nDemi "
              "keamanan ujian, harap cabut kabel HDMI/VGA monitor kedua sebelum memulai ujian.");

    // Unplugged: the next gate reads the count anew.
    platform.monitors = 1;
    EXPECT_TRUE(monitor_gate(platform, false).proceed);
}

} // namespace
} // namespace tavrosel::lockdown
