/*
 * Pins how the lab agent's state is worked out, shown and repaired, with no network and no
 * PowerShell started. A reply and the presence of the program file become an AgentStatus, and
 * diagnostics_row turns that into a text and a repair offer; tables drive each stage alone and one
 * test runs them in sequence. FakeExchange answers and records requests, while FakePlatform
 * records the program and arguments it is asked to spawn. The repair tests create IsolatedDirs
 * first, because they also read the activity log and must find only their own entries there.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "storage/activity_log.h"
#include "support/lab_agent.h"
#include "testing/scoped_env.h"
#include "updater/fake_exchange.h"

namespace tavrosel::support {
namespace {

using testing::FakeExchange;
using testing::run_task;
using updater::ExchangeResponse;

// Wraps a status and body as a successful exchange; the third member stays empty, so no case rests
// on it.
Result<ExchangeResponse> answer(long status, std::string body) {
    return ExchangeResponse{status, std::move(body), {}};
}

// The first flag of AgentStatus means installed and the second means responding, as the
// diagnostics texts further down show.
TEST(LabAgentTest, StatusRuleTable) {
    struct Case {
        const char* name;
        bool program;
        Result<ExchangeResponse> reply;
        AgentStatus expected;
    };
    // A 2xx reply whose body is JSON settles both flags by itself: "full answer" has no program
    // file and still counts as installed. Any other reply leaves the installed flag to the program
    // file, so a 200 with an empty body and no file gives false, false. A responding agent shows
    // "-" for a value that is absent or not text, and a silent one has empty strings.
    const Case cases[] = {
        {"full answer",
         false,
         answer(200, R"({"version":"2.3.1","alias":"LAB-A-07"})"),
         {true, true, "2.3.1", "LAB-A-07"}},
        {"empty object", false, answer(200, "{}"), {true, true, "-", "-"}},
        {"values not text",
         true,
         answer(200, R"({"version":3,"alias":null})"),
         {true, true, "-", "-"}},
        {"JSON but not an object", false, answer(204, "[1]"), {true, true, "-", "-"}},
        {"not JSON", true, answer(200, "OK"), {true, false, "", ""}},
        {"empty body", false, answer(200, ""), {false, false, "", ""}},
        {"503 with JSON", true, answer(503, R"({"version":"2"})"), {true, false, "", ""}},
        {"nothing listening", true, Error{"Connection refused"}, {true, false, "", ""}},
        {"neither", false, Error{"Connection refused"}, {false, false, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agent_status_from_reply(c.program, c.reply), c.expected);
    }
}

TEST(LabAgentTest, QueryUsesItsOwnClientLimitsPortAndProgramPath) {
    testing::TempDir dir;
    // Two bytes are enough, since the file only has to exist for the agent to count as installed.
    std::ofstream(dir.file("KorvaneAgent.exe")) << "MZ";
    LabAgentSettings settings;
    settings.program_path = dir.file("KorvaneAgent.exe");
    settings.port = 50123;

    const auto fake = FakeExchange::failing("Connection refused");
    AgentClientLimits seen_limits{};
    // The factory receives the limits the agent chose and hands out the fake in place of a real
    // client. It captures by reference, so both locals must outlive the query.
    const LabAgent agent(settings, [&](const AgentClientLimits& limits) {
        seen_limits = limits;
        return Result<updater::HttpExchange>(fake.fn());
    });

    const AgentStatus status = run_task(agent.query_status());

    // The query has tight limits of its own: at most 800 ms to connect within 1200 ms overall.
    EXPECT_EQ(seen_limits.connect_timeout, std::chrono::milliseconds(800));
    EXPECT_EQ(seen_limits.total_timeout, std::chrono::milliseconds(1200));
    // Fatal on a mismatch, because the next line indexes the first request.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].url, "http://127.0.0.1:50123/status");
    // The refused connection clears only the second flag; the file created above keeps the first
    // one true.
    EXPECT_EQ(status, (AgentStatus{true, false, "", ""}));

    // The port in the text comes from the settings, 50123 here, and not from the status.
    const AgentRow row = agent.diagnostics_row(status);
    EXPECT_EQ(row.text, "KorvaneAgent: Terpasang (tidak merespons di :50123)");
    EXPECT_TRUE(row.offers_repair);
}

// An error from the client factory must end as an ordinary status and not escape the query. The
// program path does not exist either, so nothing lifts the result above the default one.
TEST(LabAgentTest, ClientThatCannotBeBuiltCountsAsNotActive) {
    LabAgentSettings settings;
    settings.program_path = "/nonexistent/KorvaneAgent.exe";
    const LabAgent agent(settings, [](const AgentClientLimits&) {
        return Result<updater::HttpExchange>(Error{"TLS init failed"});
    });
    EXPECT_EQ(run_task(agent.query_status()), AgentStatus{});
}

TEST(LabAgentTest, DiagnosticsRows) {
    // An empty factory is enough here because building a row sends no request. Default settings
    // supply the port 48889 expected below.
    const LabAgent agent(LabAgentSettings{}, {});
    struct Case {
        const char* name;
        AgentStatus status;
        const char* text;
        bool repair;
    };
    // Repair is offered for the two states without a responding agent, even when the agent was
    // never installed and is labelled optional.
    const Case cases[] = {
        {"active",
         {true, true, "2.3.1", "LAB-A-07"},
         "KorvaneAgent: Aktif v2.3.1 (LAB-A-07)",
         false},
        {"active with empty object", {true, true, "-", "-"}, "KorvaneAgent: Aktif v- (-)", false},
        {"installed, silent",
         {true, false, "", ""},
         "KorvaneAgent: Terpasang (tidak merespons di :48889)",
         true},
        {"neither", {}, "KorvaneAgent: Belum terpasang (opsional)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentRow row = agent.diagnostics_row(c.status);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.offers_repair, c.repair);
    }
}

TEST(LabAgentTest, SingleQuotingDoublesEveryQuotePowerShellKnows) {
    EXPECT_EQ(powershell_single_quoted("https://ujian.sekolah.example"),
              "'https://ujian.sekolah.example'");
    // Both quotes in the input are doubled, so the text remains one literal and the command inside
    // it is never run. The result ends in three quotes: the doubled last one and the closing one.
    EXPECT_EQ(powershell_single_quoted("https://x'; Remove-Item C:\\ -Recurse; '"),
              "'https://x''; Remove-Item C:\\ -Recurse; '''");
    // U+2019 ends a single-quoted string in PowerShell as well.
    EXPECT_EQ(powershell_single_quoted("a\u2019b\u2018c"), "'a\u2019\u2019b\u2018\u2018c'");
    EXPECT_EQ(powershell_single_quoted("\xE2\x80"), "'\xE2\x80'"); // a cut sequence stays as is
}

// Takes the generated command apart and checks the order of its steps as well as their text, since
// a signature check placed after the run would be worthless.
TEST(LabAgentTest, RepairRunsOnlyAVerifiedScriptFromTheHttpsOrigin) {
    testing::IsolatedDirs dirs;
    platform::FakePlatform platform;

    // The two trailing slashes must disappear, otherwise the download address and the origin
    // argument expected below would carry them.
    const RepairOutcome outcome = repair_agent(platform, "https://ujian.sekolah.example//");

    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.toast, "Korvane Agent cleaner dijalankan di latar belakang (non-blocking).");
    ASSERT_EQ(platform.count_calls("spawn_detached"), 1);
    EXPECT_EQ(platform.spawned_program, "powershell.exe");
    const std::vector<std::string>& args = platform.spawned_args;
    // Fatal on a mismatch, because the iterator range and args[5] below need six arguments.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                        "AllSigned", "-Command"}));
    const std::string& cmd = args[5];
    // The whole command travels as one process argument, where a double quote would need escaping
    // on a Windows command line; single quotes avoid that.
    EXPECT_EQ(cmd.find('"'), std::string::npos) << cmd;
    // Returns the offset of a part so that the order can be compared later. It uses EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto at = [&](const std::string& part) {
        const auto pos = cmd.find(part);
        EXPECT_NE(pos, std::string::npos) << part << "\n in: " << cmd;
        return pos;
    };
    // With zero redirections allowed, the script can only come from the given origin itself.
    const auto download = at("Invoke-WebRequest -UseBasicParsing -Uri "
                             "'https://ujian.sekolah.example/agent_cleaner.ps1' -OutFile $f "
                             "-TimeoutSec 20 -MaximumRedirection 0;");
    // Any status but Valid deletes the download and exits with 1, so the run step after it is not
    // reached.
    const auto verify =
        at("$s=Get-AuthenticodeSignature -LiteralPath $f; "
           "if($s.Status -ne 'Valid'){Remove-Item -LiteralPath $f -Force; exit 1};");
    const auto run = at("& $f -ServerBaseUrl 'https://ujian.sekolah.example'");
    // Only presence matters for these two parts, so their offsets are dropped.
    at("$f=Join-Path ([IO.Path]::GetTempPath()) 'tavrosel_agent_cleaner.ps1';");
    at("[Net.SecurityProtocolType]::Tls12");
    EXPECT_LT(download, verify);
    EXPECT_LT(verify, run);
    EXPECT_EQ(run + std::string("& $f -ServerBaseUrl 'https://ujian.sekolah.example'").size(),
              cmd.size()); // nothing after the origin

    EXPECT_NE(storage::activity_report_text().find(
                  "[AGENT] Menjalankan agent_cleaner.ps1 secara non-blocking."),
              std::string::npos);
}

TEST(LabAgentTest, RepairRefusals) {
    testing::IsolatedDirs dirs;
    platform::FakePlatform plain;
    // Plain http is refused before anything is spawned, which the zero call count below confirms.
    const RepairOutcome http = repair_agent(plain, "http://ujian.sekolah.example");
    EXPECT_FALSE(http.started);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(http.toast.rfind("Gagal menjalankan agent_cleaner.ps1: ", 0), 0u);
    EXPECT_EQ(plain.count_calls("spawn_detached"), 0);

    platform::FakePlatform broken;
    broken.spawn_result = Error{"The system cannot find the file specified."};
    // The upper-case scheme passes the https check: the toast carries the spawn error, so the
    // attempt got as far as the platform.
    const RepairOutcome failed = repair_agent(broken, "HTTPS://ujian.sekolah.example");
    EXPECT_FALSE(failed.started);
    EXPECT_EQ(failed.toast,
              "Gagal menjalankan agent_cleaner.ps1: The system cannot find the file specified.");
    // Both attempts share one log directory, so this single check shows that neither left an agent
    // entry; the entry belongs to a successful start.
    EXPECT_EQ(storage::activity_report_text().find("[AGENT]"), std::string::npos);
}

} // namespace
} // namespace tavrosel::support
