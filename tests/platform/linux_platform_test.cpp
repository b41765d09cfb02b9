/*
 * Exercises the real Linux platform code against surroundings the tests build themselves:
 * temporary directories standing in for the power-supply tree, the runtime directory and PATH,
 * environment variables that choose the display session, and real child processes and signals. The
 * helpers prepare the files a test needs and read back what a fake or detached program wrote.
 * Tests that depend on the environment set it before constructing a LinuxPlatform. Lock and signal
 * tests also depend on object lifetime, since destroying a platform gives up its instance lock
 * and, with the last one, its SIGTERM handling.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/linux/linux_platform.h"
#include "testing/scoped_env.h"

namespace tavrosel::platform {
namespace {

using tavrosel::testing::ScopedEnv;
using tavrosel::testing::TempDir;

// An ofstream creates no directories, so the parents are made first. The temporary stream closes
// at the end of its statement, so the content is written out before the caller marks the file
// executable or has it read.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A missing file and an empty one both give an empty string.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a file that a detached child writes; the child runs on its own clock.
bool wait_for_file(const std::string& path) {
    // 200 rounds of 50 ms give the child about 10 seconds, after which the test fails instead of
    // hanging. The size is checked too because a shell redirection creates its file empty before
    // anything is written to it.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) {
            // Gives a writer that has produced its first bytes a moment to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(LinuxPlatformTest, BatteryCountsOnlySystemBatteries) {
    // One directory of the fake power-supply tree. A field left at nullopt means that its file
    // does not exist, which is different from a file with unusable text.
    struct Supply {
        std::string name;
        std::string type;
        std::optional<std::string> capacity;
        std::optional<std::string> scope;
        std::optional<std::string> present;
    };
    struct Case {
        const char* name;
        std::vector<Supply> supplies;
        std::optional<int> expected;
    };
    // The average rounds to nearest: (80 + 41) / 2 = 60.5 is expected as 61, where integer
    // division would give 60. A charge of 0 is a real reading and must stay distinct from nullopt,
    // which means no usable battery.
    const Case cases[] = {
        {"desktop without supplies", {}, std::nullopt},
        {"mains only", {{"AC", "Mains", std::nullopt, std::nullopt, std::nullopt}}, std::nullopt},
        {"one battery", {{"AC", "Mains", {}, {}, {}}, {"BAT0", "Battery", "57\n", {}, {}}}, 57},
        {"empty battery reads 0", {{"BAT0", "Battery", "0", {}, {}}}, 0},
        {"two batteries averaged",
         {{"BAT0", "Battery", "80", {}, {}}, {"BAT1", "Battery", "41", {}, {}}},
         61},
        {"mouse battery ignored",
         {{"hidpp_battery_0", "Battery", "5", "Device", {}}, {"BAT0", "Battery", "90", {}, {}}},
         90},
        {"only a mouse battery", {{"hidpp_battery_0", "Battery", "5", "Device", {}}}, std::nullopt},
        {"absent battery ignored", {{"BAT1", "Battery", "0", {}, "0"}}, std::nullopt},
        {"unreadable capacity ignored", {{"BAT0", "Battery", "n/a", {}, {}}}, std::nullopt},
        {"out of range clamped", {{"BAT0", "Battery", "104", {}, {}}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case keeps one case's supplies out of the next one's average.
        TempDir dir;
        for (const auto& s : c.supplies) {
            write(dir.path() / s.name / "type", s.type + "\n");
            if (s.capacity) {
                // Written without an added newline, so the table covers both "57\n" and a bare
                // "0".
                write(dir.path() / s.name / "capacity", *s.capacity);
            }
            if (s.scope) {
                write(dir.path() / s.name / "scope", *s.scope + "\n");
            }
            if (s.present) {
                write(dir.path() / s.name / "present", *s.present + "\n");
            }
        }
        EXPECT_EQ(battery_percent_in(dir.str()), c.expected);
    }
    // A missing directory is the same as no battery, not an error.
    EXPECT_EQ(battery_percent_in("/nonexistent/power_supply"), std::nullopt);
}

TEST(LinuxPlatformTest, LockPathIsOneSafeFileNamePerSession) {
    // The "Local\" prefix is dropped and the colon of ":0" becomes an underscore, giving the "-_0"
    // suffix.
    EXPECT_EQ(single_instance_lock_path("/run/user/1000",
                                        "Local\\TavroselExamWindowsZembraSingleInstance", ":0"),
              "/run/user/1000/TavroselExamWindowsZembraSingleInstance-_0.lock");
    // Both slashes are replaced, so the name stays a single component inside /r. An empty session
    // adds no dash.
    EXPECT_EQ(single_instance_lock_path("/r", "../a/b", ""), "/r/.._a_b.lock");
    EXPECT_NE(single_instance_lock_path("/r", "x", ":0"),
              single_instance_lock_path("/r", "x", ":1"));
}

TEST(LinuxPlatformTest, SingleInstanceLockHeldUntilOwnerEnds) {
    TempDir runtime;
    ::chmod(runtime.str().c_str(), 0700);
    ScopedEnv env;
    // With WAYLAND_DISPLAY cleared, DISPLAY is the one session variable this test changes, so
    // ":57" and ":58" stand for two sessions.
    env.set("XDG_RUNTIME_DIR", runtime.str())
        .set("WAYLAND_DISPLAY", std::nullopt)
        .set("DISPLAY", ":57");
    const std::string name = "Local\\TavroselTestInstance";
    // Held by pointer so that the owner can be ended in the middle of the test.
    auto first = std::make_unique<LinuxPlatform>();
    EXPECT_TRUE(first->acquire_single_instance(name));
    EXPECT_TRUE(first->acquire_single_instance(name)) << "the holder asking again keeps it";
    {
        // This rival lives in the same process, so the lock has to conflict between two holders
        // there as well. A POSIX fcntl record lock would not, because it belongs to the process as
        // a whole.
        LinuxPlatform second;
        EXPECT_FALSE(second.acquire_single_instance(name));
    }
    {
        ScopedEnv other_session;
        other_session.set("DISPLAY", ":58");
        LinuxPlatform other;
        EXPECT_TRUE(other.acquire_single_instance(name));
    }
    // Destruction is what releases the lock; it has to happen before the third platform asks.
    first.reset();
    LinuxPlatform third;
    EXPECT_TRUE(third.acquire_single_instance(name));
}

TEST(LinuxPlatformTest, SpawnPassesArgumentsVerbatimInANewSession) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    LinuxPlatform platform;
    // Spaces, quotes and a command substitution would be split or executed if the arguments were
    // joined into a shell line. After its script, sh -c takes the next words as $0 and $1, so this
    // text becomes $0 and the output path $1. The script saves $1 first because set -- replaces it
    // with fields of the stat line, of which 1 is the pid and 6 the session id. The final mv makes
    // the output appear complete.
    const std::string tricky = "a b; $(touch pwned) \"q\" 'x'";
    // The child writes its pid, its session id and its $0 (our tricky argument).
    const Status started = platform.spawn_detached(
        "sh", {"-c",
               "o=$1; read -r line < /proc/$$/stat; set -- $line; "
               "printf '%s|%s|%s' \"$1\" \"$6\" \"$0\" > \"$o.tmp\" && mv \"$o.tmp\" \"$o\"",
               tricky, out});
    ASSERT_TRUE(started.ok()) << started.message();
    ASSERT_TRUE(wait_for_file(out));
    const std::string text = read_all(out);
    const auto bar = text.find('|');
    ASSERT_NE(bar, std::string::npos) << text;
    const std::string pid = text.substr(0, bar);
    // Equal pid and session id mean that the child leads its own session.
    EXPECT_EQ(text, pid + "|" + pid + "|" + tricky) << "session leader, argument unchanged";
}

// The failure to execute happens on the child's side, yet it must come back in the returned
// Status.
TEST(LinuxPlatformTest, SpawnOfMissingProgramFails) {
    LinuxPlatform platform;
    const Status started = platform.spawn_detached("/nonexistent/tavrosel-no-such-program", {});
    ASSERT_FALSE(started.ok());
    EXPECT_FALSE(started.message().empty());
}

TEST(LinuxPlatformTest, FileDialogUsesZenityAndReportsCancelAndAbsence) {
    struct Case {
        const char* name;
        std::optional<std::string> zenity_script; // nothing: no dialog program on PATH
        std::optional<std::string> expected;
    };
    // A non-zero exit discards whatever was printed, as the "oops" case shows. For a chosen file
    // the newline from echo is removed while the space inside the path stays.
    const Case cases[] = {
        {"chosen file", "echo /home/siswa/Gambar/qr token.png; exit 0",
         "/home/siswa/Gambar/qr token.png"},
        {"cancelled", "exit 1", std::nullopt},
        {"zenity cannot open a window", "echo oops; exit 5", std::nullopt},
        {"no dialog program", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        const std::string args_file = bin.file("args.txt");
        if (c.zenity_script) {
            // The fake zenity stores each argument on its own line and then behaves as the case
            // says.
            write(bin.path() / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file +
                                             "'\n" + *c.zenity_script + "\n");
            ::chmod(bin.file("zenity").c_str(), 0755);
        }
        ScopedEnv env;
        // PATH holds nothing but this directory, so an installed zenity cannot be picked up. The
        // fake still runs because its interpreter path is absolute and it uses shell builtins
        // alone.
        env.set("PATH", bin.str());
        LinuxPlatform platform;
        EXPECT_EQ(platform.open_image_file_dialog("Pilih Gambar QR Code Ujian"), c.expected);
        if (c.zenity_script) {
            const std::string args = read_all(args_file);
            // The newline in the pattern pins the end of the argument; the image filter below
            // leaves it out, so patterns after *.png are not checked.
            EXPECT_NE(args.find("--title=Pilih Gambar QR Code Ujian\n"), std::string::npos) << args;
            EXPECT_NE(args.find("--file-filter=Gambar QR (*.png;*.jpg;*.jpeg;*.bmp) | *.png"),
                      std::string::npos)
                << args;
            EXPECT_NE(args.find("--file-filter=Semua File (*.*) | *\n"), std::string::npos) << args;
        }
    }
}

TEST(LinuxPlatformTest, NoWindowAndNoX11MeansNothingHappens) {
    ScopedEnv env;
    // Both variables are cleared, so there is no display to connect to even on a developer's
    // desktop.
    env.set("DISPLAY", std::nullopt).set("WAYLAND_DISPLAY", std::nullopt);
    LinuxPlatform platform;
    EXPECT_FALSE(platform.own_window_open());
    platform.set_maximized(true);
    platform.set_topmost(true);
    platform.restore_window();
    platform.bring_to_front();
    EXPECT_FALSE(platform.window_minimized());
    EXPECT_FALSE(platform.window_focused());
    EXPECT_FALSE(platform.set_capture_excluded(true));
    EXPECT_FALSE(platform.raise_window_by_title("Tavrosel Exam Browser"));
    EXPECT_FALSE(platform.install_keyboard_hook([](const KeyEvent&) { return true; }));
    EXPECT_FALSE(platform.keyboard_hook_installed());
    // Must return without a hook or a display.
    platform.dispatch_keyboard_events();
    EXPECT_FALSE(platform.alt_down());
}

TEST(LinuxPlatformTest, KeyboardHookUnsupportedUnderWayland) {
    ScopedEnv env;
    // DISPLAY is left as it is, so Wayland has to win even where an X server is reachable too.
    env.set("WAYLAND_DISPLAY", "wayland-0");
    LinuxPlatform platform;
    EXPECT_FALSE(platform.install_keyboard_hook([](const KeyEvent&) { return true; }));
    EXPECT_FALSE(platform.keyboard_hook_installed());
}

TEST(LinuxPlatformTest, ExecutablePathNamesThisProgram) {
    LinuxPlatform platform;
    // Tied to the name of the test binary; renaming that target means changing this line.
    EXPECT_EQ(std::filesystem::path(platform.executable_path()).filename(),
              "tavrosel_platform_tests");
}

TEST(LinuxPlatformTest, SigtermIsHandedToTheSessionEndHandlerOnce) {
    LinuxPlatform platform;
    int ends = 0;
    platform.dispatch_session_end(); // nothing announced, no handler: nothing happens
    // raise returns after the signal has been handled, so the next line already sees it recorded.
    // The platform must exist by now, because the default action would end the test process.
    ASSERT_EQ(::raise(SIGTERM), 0);  // arrives before a handler is set: kept for the first one
    platform.on_session_end([&] { ++ends; });
    EXPECT_EQ(ends, 0) << "only the UI thread's dispatch calls the handler";
    platform.dispatch_session_end();
    EXPECT_EQ(ends, 1);
    // The request was used up by the previous dispatch.
    platform.dispatch_session_end();
    EXPECT_EQ(ends, 1);
}

// Each block runs in a child process, where exit code 3 would mean that SIGTERM was survived. The
// second block nests two platforms so that the old disposition has to return after both are
// destroyed.
TEST(LinuxPlatformTest, SecondSigtermEndsTheProcess) {
    // A client whose exit steps hang (or whose UI thread is stuck) still ends on the next request.
    EXPECT_EXIT(
        {
            LinuxPlatform platform;
            platform.on_session_end([] {});
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    // Once the last platform is gone the signal's old disposition is back: the default ends us.
    EXPECT_EXIT(
        {
            {
                LinuxPlatform first;
                { LinuxPlatform second; }
            }
            ::raise(SIGTERM);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace tavrosel::platform
