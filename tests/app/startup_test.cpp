/*
 * Checks the steps of program start: splitting a command line into arguments, reading options from
 * them, deleting the file an update left behind, and choosing and logging the way the window is
 * drawn. The output of split_windows_command_line is the input of scan_command_line, and one test
 * runs the two in a row. The plan made by window_attempts is likewise fed to run_window_attempts.
 * Apart from the leftover tests, which work in a temporary directory, the tests compare plain
 * values.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/fake/fake_platform.h"

namespace tavrosel::app {
namespace {

using Args = std::vector<std::string>;

// Covers two sets of rules, one for the program path and one for the arguments after it. In an
// argument, backslashes count as escapes only when a quote follows them: 2n give n backslashes and
// a quote that opens or closes, 2n+1 give n backslashes and a literal quote.
TEST(StartupTest, SplitsWindowsCommandLines) {
    struct Case {
        const char* name;
        std::string line;
        Args expected;
    };
    // Read the cases without their C++ escapes. Three backslashes and a quote between a and b give
    // one backslash and a literal quote; no quoted part is open then, so the next space still ends
    // the argument and c stands alone. With two backslashes the quote opens a quoted part, and "b
    // c" stays together.
    const Case cases[] = {
        {"empty line", "", {}},
        {"program only", "C:\\app\\exam.exe", {"C:\\app\\exam.exe"}},
        {"quoted program with space",
         "\"C:\\Program Files\\Tav\\exam.exe\" --windowed",
         {"C:\\Program Files\\Tav\\exam.exe", "--windowed"}},
        // In the program path a backslash before a quote is no escape.
        {"program path keeps backslash before quote", "\"C:\\dir\\\"x --a", {"C:\\dir\\x", "--a"}},
        {"tabs and runs of spaces separate", "p \t a   b\t", {"p", "a", "b"}},
        {"quoted argument with space", "p \"--token=AB 12\"", {"p", "--token=AB 12"}},
        {"quote inside an argument toggles", "p --token=\"AB 12\"x", {"p", "--token=AB 12x"}},
        {"empty quoted argument", "p \"\" x", {"p", "", "x"}},
        {"2n backslashes before quote", "p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"2n+1 backslashes before quote", "p a\\\\\\\"b c", {"p", "a\\\"b", "c"}},
        {"one backslash quote is literal quote", "p \\\"x\\\"", {"p", "\"x\""}},
        {"backslashes not before quote are literal",
         "p C:\\a\\\\b\\ c",
         {"p", "C:\\a\\\\b\\", "c"}},
        {"trailing backslashes kept", "p \"a b\\\\\"", {"p", "a b\\"}},
        {"unclosed quote runs to end", "p \"a b", {"p", "a b"}},
        {"leading blank gives empty program", " a", {"", "a"}},
    };
    // The trace puts the case's name into a failure message, since the loop reports the same
    // source line for each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_windows_command_line(c.line), c.expected);
    }
}

TEST(StartupTest, ScansOptionsExactlyAndLaterWins) {
    struct Case {
        const char* name;
        Args args;
        // An absent option and an empty value are different results: "--token=" gives an empty
        // string, while a "--token" with nothing after it gives no value.
        std::optional<std::string> token;
        std::optional<std::string> base_url;
        bool windowed;
    };
    // A separate value is taken without looking at it, so in "--token --token --windowed" the
    // second word is the token's value and the scan goes on with the third, which sets windowed.
    const Case cases[] = {
        {"nothing", {"exam"}, std::nullopt, std::nullopt, false},
        {"token as last argument ignored", {"exam", "--token"}, std::nullopt, std::nullopt, false},
        {"base url as last argument ignored",
         {"exam", "--base-url"},
         std::nullopt,
         std::nullopt,
         false},
        {"empty token with equals", {"exam", "--token="}, "", std::nullopt, false},
        {"later token wins", {"exam", "--token", "A", "--token=B"}, "B", std::nullopt, false},
        {"value may start with dashes",
         {"exam", "--base-url", "--windowed"},
         std::nullopt,
         "--windowed",
         false},
        {"token value taken then scan continues",
         {"exam", "--token", "--token", "--windowed"},
         "--token",
         std::nullopt,
         true},
        {"other letter case ignored",
         {"exam", "--Windowed", "--TOKEN=x", "--Base-Url=y"},
         std::nullopt,
         std::nullopt,
         false},
        {"inner space kept", {"exam", "--token=AB 12"}, "AB 12", std::nullopt, false},
        {"all three",
         {"exam", "--windowed", "--base-url=http://127.0.0.1:8080", "--token", "T1"},
         "T1",
         "http://127.0.0.1:8080",
         true},
        {"prefix without equals ignored",
         {"exam", "--tokenX", "--windowedX"},
         std::nullopt,
         std::nullopt,
         false},
        // The program path is walked too.
        {"program path is scanned", {"--windowed"}, std::nullopt, std::nullopt, true},
        {"empty list", {}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupOptions o = scan_command_line(c.args);
        EXPECT_EQ(o.token, c.token);
        EXPECT_EQ(o.base_url, c.base_url);
        EXPECT_EQ(o.windowed, c.windowed);
    }
}

// The quotes are gone after splitting, so the scan sees --token=AB 12 as one argument and keeps
// the inner space.
TEST(StartupTest, SplitAndScanTogether) {
    const auto o = scan_command_line(
        split_windows_command_line("\"C:\\Tav\\exam.exe\" \"--token=AB 12\" --windowed"));
    EXPECT_EQ(o.token, "AB 12");
    EXPECT_TRUE(o.windowed);
}

// The result is the program's path with the extension of its last component replaced by
// ".exe.old", or with that text appended if there is no extension. A dot in a directory name or at
// the start of the file name does not begin an extension. A path without a file name gives no
// result, so there is nothing to delete.
TEST(StartupTest, FormsUpdateLeftoverPath) {
    struct Case {
        const char* name;
        std::string exe;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"windows exe", "C:\\Tav\\TavroselExam.exe", "C:\\Tav\\TavroselExam.exe.old"},
        {"only last extension replaced", "C:\\Tav\\exam.v2.exe", "C:\\Tav\\exam.v2.exe.old"},
        {"no extension", "/opt/tavrosel/tavrosel-exam", "/opt/tavrosel/tavrosel-exam.exe.old"},
        {"dot in directory only", "/opt/tav.d/exam", "/opt/tav.d/exam.exe.old"},
        {"hidden name has no extension", "/home/u/.exam", "/home/u/.exam.exe.old"},
        {"other extension", "/opt/exam.bin", "/opt/exam.exe.old"},
        {"empty path", "", std::nullopt},
        {"directory path", "/opt/tav/", std::nullopt},
        {"dot dot", "/opt/..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update_leftover_path(c.exe), c.expected);
    }
}

// Gives each test its own directory holding a stand-alone program file, and a fake platform that
// reports this file as the running program.
class LeftoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the directory name, so tests of this fixture that run at the
        // same time do not delete each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("tavrosel_leftover_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped before TearDown may have left the directory, and an old
        // exam.exe.old in it would change the results.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        platform_.exe_path = (dir_ / "exam.exe").string();
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the test body looks for the file.
        std::ofstream(dir_ / "exam.exe") << "program";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    platform::FakePlatform platform_;
};

TEST_F(LeftoverTest, RemovesLeftoverAndKeepsProgram) {
    // This is the name update_leftover_path forms for exam.exe, so the removal has a file to find.
    std::ofstream(dir_ / "exam.exe.old") << "old program";
    remove_update_leftover(platform_);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "exam.exe.old"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "exam.exe"));
}

TEST_F(LeftoverTest, MissingLeftoverOrUnknownPathIsIgnored) {
    remove_update_leftover(platform_);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "exam.exe"));
    // With an empty program path no leftover path can be formed. The call then only has to return,
    // which is why no check follows it.
    platform_.exe_path.clear();
    remove_update_leftover(platform_);
}

TEST_F(LeftoverTest, DirectoryWithLeftoverNameIsLeftAlone) {
    // The directory is empty, so std::filesystem::remove would delete it like a file; the check
    // passes only if the kind of entry is looked at first.
    std::filesystem::create_directories(dir_ / "exam.exe.old");
    remove_update_leftover(platform_);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "exam.exe.old"));
}

TEST(StartupTest, ScansTheRendererOption) {
    using storage::RendererChoice;
    struct Case {
        const char* name;
        Args args;
        std::optional<RendererChoice> renderer;
    };
    // An unknown word does not reset the option: "--renderer=gl" followed by "--renderer=CPU"
    // stays with Gl, because the words are compared in lower case only.
    const Case cases[] = {
        {"absent", {"exam"}, std::nullopt},
        {"with equals", {"exam", "--renderer=cpu"}, RendererChoice::Cpu},
        {"separate word", {"exam", "--renderer", "gl"}, RendererChoice::Gl},
        {"later wins", {"exam", "--renderer=cpu", "--renderer=auto"}, RendererChoice::Auto},
        {"unknown word ignored, earlier kept",
         {"exam", "--renderer=gl", "--renderer=CPU"},
         RendererChoice::Gl},
        // The word after "--renderer" is its value even when it is not a renderer's name.
        {"unknown separate word is still taken",
         {"exam", "--renderer", "--windowed"},
         std::nullopt},
        {"last argument ignored", {"exam", "--renderer"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupOptions o = scan_command_line(c.args);
        EXPECT_EQ(o.renderer, c.renderer);
        // This matters for the case where "--windowed" follows "--renderer": the word was used up
        // as a value and must not be read as an option as well.
        EXPECT_FALSE(o.windowed);
    }
}

// Order is part of the result, as the attempts are made from first to last. Auto goes from GL to
// CPU, while an explicit Gl stays with GL for both attempts and an explicit Cpu has a single one.
TEST(StartupTest, WindowAttemptsFollowTheChoice) {
    using storage::RendererChoice;
    const WindowAttempt gl_declining{RenderPath::Gl, true, true};
    const WindowAttempt gl_hardware{RenderPath::Gl, true, false};
    const WindowAttempt gl_software{RenderPath::Gl, false, false};
    const WindowAttempt cpu{RenderPath::Cpu, true, false};
    EXPECT_EQ(window_attempts(RendererChoice::Auto),
              (std::vector<WindowAttempt>{gl_declining, cpu}));
    EXPECT_EQ(window_attempts(RendererChoice::Gl),
              (std::vector<WindowAttempt>{gl_hardware, gl_software}));
    EXPECT_EQ(window_attempts(RendererChoice::Cpu), (std::vector<WindowAttempt>{cpu}));
}

TEST(StartupTest, WindowAttemptsStopAtTheFirstThatOpens) {
    // The plan for Gl has two attempts, so each case's opens list needs two entries.
    const std::vector<WindowAttempt> plan = window_attempts(storage::RendererChoice::Gl);
    struct Case {
        const char* name;
        std::vector<bool> opens; // per attempt
        int ran;
    };
    const Case cases[] = {
        {"first opens", {true, true}, 1},
        {"second opens", {false, true}, 2},
        // The last attempt's failure is not followed by anything.
        {"none opens", {false, false}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WindowAttempt> seen;
        const int ran = run_window_attempts(plan, [&](const WindowAttempt& a) -> Status {
            // The number of attempts seen so far is the index of the current one. It must be read
            // before the push_back; afterwards the second attempt would read past the end of
            // opens.
            const bool opens = c.opens[seen.size()];
            seen.push_back(a);
            return opens ? Status{} : Status{Error{"tidak ada konteks OpenGL"}};
        });
        EXPECT_EQ(ran, c.ran);
        // The count alone would not show which attempts were made, so the recorded ones must equal
        // the first ran entries of the plan.
        EXPECT_EQ(seen, std::vector<WindowAttempt>(plan.begin(), plan.begin() + c.ran));
    }
}

TEST(StartupTest, TellsSoftwareGlRenderers) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // The first name carries a version and a bit width after "llvmpipe", so a comparison with the
    // whole string would miss it. An empty name counts as not software.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GT 730/PCIe/SSE2", false},
        {"AMD Radeon(TM) Vega 8 Graphics", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software);
    }
}

TEST(StartupTest, RendererLogLineSaysHowTheContextWasMade) {
    struct Case {
        const char* name;
        OpenedWindow opened;
        std::string previous_failure;
        std::string line;
    };
    // The note about an earlier context failure goes inside the parentheses after "; ", whereas
    // the failure of a previous attempt follows them. An empty renderer name is replaced by a
    // phrase, so the line never shows an empty place before the comma.
    const Case cases[] = {
        {"egl",
         {RenderPath::Gl, "llvmpipe", "EGL", ""},
         "",
         "Antarmuka digambar dengan OpenGL (llvmpipe, EGL)"},
        {"glx after egl",
         {RenderPath::Gl, "llvmpipe", "GLX", "EGL gagal: EGL: Library not found"},
         "",
         "Antarmuka digambar dengan OpenGL (llvmpipe, GLX; EGL gagal: EGL: Library not found)"},
        {"unknown renderer",
         {RenderPath::Gl, "", "WGL", ""},
         "",
         "Antarmuka digambar dengan OpenGL (penggambar tidak diketahui, WGL)"},
        {"cpu after declined gl",
         {RenderPath::Cpu, "", "", "", true},
         "OpenGL ditolak",
         "Antarmuka digambar oleh CPU tanpa OpenGL (memori bersama); percobaan sebelumnya: "
         "OpenGL ditolak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render_path_log_message(c.opened, c.previous_failure), c.line);
    }
}

} // namespace
} // namespace tavrosel::app
