// The Win32 platform under wine: files and the environment by wide-character calls, the
// atomic replacement, the data directories, the single-instance mutex, process creation.
// The window, the keyboard hook and the monitors are tested by the scripts of tests/windows,
// which need a display and a second program.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/windows/command_line.h"
#include "platform/windows/probe/file_probe.h"
#include "platform/windows/probe/session_probe.h"
#include "platform/windows/wide.h"
#include "retry/retry_queue.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "testing/scoped_env.h"

namespace tavrosel::platform {
namespace {

namespace fs = std::filesystem;
using tavrosel::testing::ScopedEnv;
using tavrosel::testing::TempDir;

// A folder name outside every single-byte code page: Cyrillic, Japanese and an accent.
const std::string UNICODE_NAME = "Siswa \xD0\x90\xD0\xBD\xD0\xB4\xD1\x80\xD0\xB5\xD0\xB9 "
                                 "\xE6\x97\xA5\xE6\x9C\xAC Andr\xC3\xA9s";

std::string read_all(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a file that a detached child writes; the child runs on its own clock.
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        std::error_code ec;
        if (fs::exists(fs_path(path), ec) && fs::file_size(fs_path(path), ec) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WindowsFilesTest, UnicodePathsRoundTrip) {
    TempDir tmp;
    const std::string dir = tmp.file(UNICODE_NAME);
    const std::string path = utf8_string(fs_path(dir) / "config.json");
    ASSERT_TRUE(storage::write_atomic(path, "{\"a\":1}").ok());
    // The name on disk is the Unicode one, not its bytes read in the ANSI code page.
    bool found = false;
    for (const auto& e : fs::directory_iterator(tmp.path())) {
        found = found || e.path().filename().wstring() ==
                             L"Siswa \u0410\u043d\u0434\u0440\u0435\u0439 \u65e5\u672c Andr\u00e9s";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(storage::read_file(path).value_or(""), "{\"a\":1}");
    std::FILE* f = open_file(path, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // The retry queue in a data folder of that name: what is saved is found again.
    ScopedEnv env;
    env.set("LOCALAPPDATA", dir);
    retry::RetryPayload::GoogleForm form;
    form.action_url = "https://docs.google.com/forms/d/e/x/formResponse";
    ASSERT_TRUE(retry::save_queue({retry::make_gform_retry_item(form, 1)}).ok());
    EXPECT_EQ(retry::load_queue().size(), 1u);
}

TEST(WindowsFilesTest, ReplaceKeepsTheOldFileWhileAnotherProcessHoldsIt) {
    TempDir tmp;
    const std::string target = tmp.file("retry_queue.json");
    ASSERT_TRUE(storage::write_atomic(target, "old").ok());

    {
        // A reader that shares reading only (as many programs open a file): the replacing move
        // is refused, so the old content stays whole and the temporary file is cleaned away.
        windows::HeldFile held(target, windows::HeldFile::Share::ReadOnly);
        ASSERT_TRUE(held.open());
        const Status st = storage::write_atomic(target, "new");
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.message().rfind("rename atomic gagal: ", 0), 0u) << st.message();
    }
    EXPECT_EQ(read_all(target), "old");
    EXPECT_FALSE(fs::exists(fs_path(tmp.file("retry_queue.tmp"))));

    // Released, the next write goes through. (Whether a holder that shares deletion lets the
    // move through is left to a real Windows PC: wine refuses it as well.)
    EXPECT_TRUE(storage::write_atomic(target, "new").ok());
    EXPECT_EQ(read_all(target), "new");
}

TEST(WindowsFilesTest, DataDirectoriesFollowTheEnvironment) {
    TempDir tmp;
    {
        ScopedEnv env;
        env.set("LOCALAPPDATA", tmp.file(UNICODE_NAME)).set("ProgramData", tmp.file("pd"));
        const std::string data = storage::data_dir();
        EXPECT_EQ(data, utf8_string(fs_path(tmp.file(UNICODE_NAME)) / "TavroselExamZembra"));
        EXPECT_TRUE(fs::is_directory(fs_path(data)));
        EXPECT_EQ(storage::machine_dir(),
                  utf8_string(fs_path(tmp.file("pd")) / "TavroselExamBrowser"));
        EXPECT_FALSE(fs::exists(fs_path(tmp.file("pd")))); // resolving creates nothing
    }
    {
        // Without LOCALAPPDATA: the temporary directory as GetTempPathW names it (TMP first).
        ScopedEnv env;
        env.set("LOCALAPPDATA", std::nullopt)
            .set("TMP", tmp.str())
            .set("TEMP", tmp.str())
            .set("ProgramData", std::nullopt);
        EXPECT_EQ(temp_dir(), tmp.str());
        EXPECT_EQ(storage::data_dir(), tmp.file("TavroselExamZembra"));
        EXPECT_TRUE(fs::is_directory(fs_path(tmp.file("TavroselExamZembra"))));
        // TMP may point anywhere, a shared folder too: the data folder there is the user's alone.
        const auto rules = windows::folder_rules(tmp.file("TavroselExamZembra"));
        ASSERT_TRUE(rules.has_value());
        EXPECT_TRUE(rules->owned_by_user);
        EXPECT_FALSE(rules->others_let_in);
        EXPECT_EQ(storage::machine_dir(), "C:\\ProgramData\\TavroselExamBrowser");
    }
}

// What may lie under the name of a file the client creates: the leftover of a killed write, or a
// folder. (Links and junctions: wine 8 creates neither, so they are on the release checklist.)
TEST(WindowsFilesTest, NewFileReplacesALeftoverButNoFolder) {
    TempDir tmp;
    const std::string leftover = tmp.file("config.tmp");
    { std::ofstream(fs_path(leftover), std::ios::binary) << "half a write that was longer"; }
    ASSERT_TRUE(write_file_durable(leftover, "mine").ok());
    EXPECT_EQ(read_all(leftover), "mine");

    auto file = NewFile::create(tmp.file("other.tmp"), FileAccess::OwnerOnly);
    ASSERT_TRUE(file) << file.message();
    ASSERT_TRUE(file->write("x").ok());
    ASSERT_TRUE(file->finish().ok());
    EXPECT_FALSE(file->write("y").ok()); // finished: nothing more
    EXPECT_EQ(read_all(tmp.file("other.tmp")), "x");

    const std::string folder = tmp.file("drafts.tmp");
    ASSERT_TRUE(fs::create_directory(fs_path(folder)));
    { std::ofstream(fs_path(folder) / "inside.json") << "kept"; }
    EXPECT_FALSE(write_file_durable(folder, "mine").ok());
    EXPECT_EQ(read_all(utf8_string(fs_path(folder) / "inside.json")), "kept");
}

TEST(WindowsFilesTest, PrivateFolderIsTheUsersAloneOrRefused) {
    TempDir tmp;
    EXPECT_EQ(private_temp_dir_path("Nama"), utf8_string(fs_path(temp_dir()) / "Nama"));

    // Created with its missing parents, for this user alone (a folder made without the rules
    // lets everyone read under wine). Closing a folder that others may enter cannot be seen
    // here: wine answers the change of rules with success and keeps the old ones, so that is on
    // the release checklist, with the links, the junctions and someone else's folder.
    const std::string dir = utf8_string(tmp.path() / "a" / "b" / fs_path(UNICODE_NAME));
    ASSERT_TRUE(ensure_private_dir(dir).ok());
    const auto rules = windows::folder_rules(dir);
    ASSERT_TRUE(rules.has_value());
    EXPECT_TRUE(rules->owned_by_user);
    EXPECT_FALSE(rules->others_let_in);
    EXPECT_TRUE(ensure_private_dir(dir).ok()); // found again: used

    const std::string file = tmp.file("file");
    { std::ofstream(fs_path(file)) << "x"; }
    EXPECT_EQ(ensure_private_dir(file).message(),
              file + " bukan folder biasa (tautan atau file), tidak dipakai");
}

TEST(WindowsFilesTest, SharedFolderIsCreatedOrUsedAsFound) {
    TempDir tmp;
    const std::string dir = utf8_string(tmp.path() / "ProgramData" / "TavroselExamBrowser");
    ASSERT_TRUE(create_shared_dir(dir).ok());
    EXPECT_TRUE(fs::is_directory(fs_path(dir)));
    EXPECT_TRUE(create_shared_dir(dir).ok());
    const std::string file = tmp.file("taken");
    { std::ofstream(fs_path(file)) << "x"; }
    EXPECT_FALSE(create_shared_dir(file).ok());
}

TEST(WindowsEnvironmentTest, UnsetEmptyAndUnicodeValues) {
    ScopedEnv env;
    env.set("TAVROSEL_PROBE", std::nullopt);
    EXPECT_EQ(env_var("TAVROSEL_PROBE"), std::nullopt);
    env.set("TAVROSEL_PROBE", "");
    EXPECT_EQ(env_var("TAVROSEL_PROBE").value_or(""), "");
    env.set("TAVROSEL_PROBE", UNICODE_NAME);
    EXPECT_EQ(env_var("TAVROSEL_PROBE"), UNICODE_NAME);
    env.set("COMPUTERNAME", "LAB-PC-07");
    EXPECT_EQ(env_var("COMPUTERNAME"), "LAB-PC-07");
}

TEST(WindowsCommandLineTest, ArgumentsSurviveTheRuntimesSplitting) {
    struct Case {
        const char* name;
        std::string arg;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain", "-NoProfile", "-NoProfile"},
        {"empty", "", "\"\""},
        {"blank inside", "a b", "\"a b\""},
        {"quote inside", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"backslashes before a quote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"trailing backslash with a blank", "C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"backslashes alone stay", "C:\\x\\y", "C:\\x\\y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows::quote_argument(c.arg), c.quoted);
    }
    // cmd.exe /c takes its command text verbatim; anything else is quoted argument by argument.
    EXPECT_EQ(windows::build_command_line("cmd.exe", {"/c", "ping -n 2 > nul & start \"\" \"x\""}),
              "cmd.exe /c ping -n 2 > nul & start \"\" \"x\"");
    EXPECT_EQ(windows::build_command_line("CMD.EXE", {"/c", "a b"}), "CMD.EXE /c a b");
    EXPECT_EQ(windows::build_command_line("powershell.exe", {"-Command", "& 'a b'"}),
              "powershell.exe -Command \"& 'a b'\"");
    EXPECT_EQ(windows::build_command_line("cmd.exe", {"/c", "a", "b"}), "cmd.exe /c a b");
}

TEST(WindowsPlatformTest, SpawnedCmdRunsTheCommandTextVerbatim) {
    TempDir tmp;
    const std::string out = tmp.file("out.txt");
    auto platform = make_system_platform();
    // Redirection, & and quotes belong to cmd.exe: they only work if the text reaches it as is.
    const std::string text = "echo lab-pc> \"" + out + "\"& echo kedua>> \"" + out + "\"";
    ASSERT_TRUE(platform->spawn_detached("cmd.exe", {"/c", text}).ok());
    ASSERT_TRUE(wait_for_file(out));
    std::string content = read_all(out);
    for (int i = 0; i < 40 && content.find("kedua") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        content = read_all(out);
    }
    EXPECT_EQ(content, "lab-pc\r\nkedua\r\n");

    const Status missing = platform->spawn_detached("tidak-ada-program.exe", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.message().empty());
}

TEST(WindowsPlatformTest, SingleInstancePerSessionUntilTheOwnerEnds) {
    const std::string name = "Local\\TavroselExamTestSingleInstance";
    auto first = make_system_platform();
    ASSERT_TRUE(first->acquire_single_instance(name));
    {
        auto second = make_system_platform();
        EXPECT_FALSE(second->acquire_single_instance(name));
    }
    auto other_name = make_system_platform();
    EXPECT_TRUE(other_name->acquire_single_instance(name + "Lain"));
    first.reset(); // the owner ends: its handle closes with it
    auto third = make_system_platform();
    EXPECT_TRUE(third->acquire_single_instance(name));
}

TEST(WindowsPlatformTest, QueriesWithoutAWindow) {
    auto platform = make_system_platform();
    EXPECT_FALSE(platform->own_window_open());
    EXPECT_FALSE(platform->window_focused());
    EXPECT_FALSE(platform->set_capture_excluded(true));
    EXPECT_FALSE(platform->raise_window_by_title("Tidak Ada Jendela Seperti Ini 7f3a"));
    EXPECT_GE(platform->monitor_count(), 1);
    const LocalTime t = platform->local_time();
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60);
    const std::string exe = platform->executable_path();
    EXPECT_NE(exe.find("tavrosel_platform_tests.exe"), std::string::npos) << exe;
}

TEST(WindowsPlatformTest, UpdateLeftoverBesideTheExecutableIsRemoved) {
    auto platform = make_system_platform();
    const std::string exe = platform->executable_path();
    const auto leftover = app::update_leftover_path(exe);
    ASSERT_TRUE(leftover.has_value());
    EXPECT_EQ(utf8_string(fs_path(*leftover).filename()), "tavrosel_platform_tests.exe.old");
    { std::ofstream(fs_path(*leftover)) << "MZ old copy"; }
    ASSERT_TRUE(fs::exists(fs_path(*leftover)));
    app::remove_update_leftover(*platform);
    EXPECT_FALSE(fs::exists(fs_path(*leftover)));
    app::remove_update_leftover(*platform); // nothing there: nothing happens
}

// The session's end comes as two messages to the window (the test sends them as the system does,
// so each returns only once the window procedure has); everything else reaches GLFW's procedure.
TEST(WindowsPlatformTest, SessionEndRunsTheHandlerInsideTheWindowProcedureOnce) {
    using windows::SessionMessage;
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(320, 200, "Sesi", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const std::intptr_t glfw_procedure = windows::window_procedure(window);
    {
        auto platform = make_system_platform();
        int calls = 0;
        platform->on_session_end([&] { ++calls; });
        platform->attach_window(window);
        EXPECT_NE(windows::window_procedure(window), glfw_procedure);

        EXPECT_EQ(windows::send_session_message(window, SessionMessage::QueryEnd), 1); // TRUE
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndFalse), 0);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndTrue), 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndTrue), 0);
        EXPECT_EQ(calls, 1); // once

        windows::send_close(window);
        EXPECT_EQ(glfwWindowShouldClose(window), GLFW_TRUE);

        platform->attach_window(nullptr);
        EXPECT_EQ(windows::window_procedure(window), glfw_procedure);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndTrue), 0);
        EXPECT_EQ(calls, 1); // handed back: no longer the platform's
        platform->dispatch_session_end();
        EXPECT_EQ(calls, 1); // nothing left over for the loop either
    }
    {
        // An end that comes before any handler is set goes to the first one, at the loop.
        auto platform = make_system_platform();
        platform->attach_window(window);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndTrue), 0);
        int calls = 0;
        platform->on_session_end([&] { ++calls; });
        EXPECT_EQ(calls, 0);
        platform->dispatch_session_end();
        platform->dispatch_session_end();
        EXPECT_EQ(calls, 1);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}

// Another component put its procedure in front of the platform's while the window was attached:
// taking the platform's out would lose that one, so it stays and keeps passing everything on.
TEST(WindowsPlatformTest, ProcedureAddedLaterKeepsTheChainWhenTheWindowIsHandedBack) {
    using windows::SessionMessage;
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(320, 200, "Sesi", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        auto platform = make_system_platform();
        int calls = 0;
        platform->on_session_end([&] { ++calls; });
        platform->attach_window(window);
        windows::put_procedure_in_front(window);
        const std::intptr_t in_front = windows::window_procedure(window);
        EXPECT_EQ(windows::send_session_message(window, SessionMessage::EndTrue), 0);
        EXPECT_EQ(calls, 1); // through the procedure in front
        platform->attach_window(nullptr);
        EXPECT_EQ(windows::window_procedure(window), in_front);
        windows::send_close(window);
        EXPECT_EQ(glfwWindowShouldClose(window), GLFW_TRUE);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
} // namespace tavrosel::platform
