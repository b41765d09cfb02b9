/*
 * Pins down the JSON body of a problem report, the device name that goes with it, and how the
 * server's answer is judged. Posting runs over a FakeExchange, which gives a scripted answer and
 * records the request, so each row checks both the outcome and what was sent without a network.
 * The outcome then goes to apply_report_outcome, which decides whether the user's note is kept.
 */
#include <gtest/gtest.h>

#include "support/problem_report.h"
#include "testing/scoped_env.h"
#include "updater/fake_exchange.h"

namespace tavrosel::support {
namespace {

using testing::FakeExchange;
using testing::run_task;

TEST(ProblemReportTest, BodyIsCompactInKeyOrderWithNullStackTrace) {
    const std::string expected =
        R"j({"device_model":"LAB-PC-07","os_version":"Windows x64 (Zero-WebView Zembra)",)j"
        R"j("app_version":"1.0.1+101 (Windows Zembra)","error_type":"TAVROSEL_ZEMBRA_REPORT",)j"
        R"j("error_message":"Layar membeku saat soal 3","stack_trace":null,)j"
        R"j("additional_info":"=== REKAMAN ===\n"})j";
    // The note is trimmed at both ends, but the log text keeps its final newline, escaped in the
    // JSON.
    EXPECT_EQ(
        problem_report_body("  Layar membeku saat soal 3 \n", "=== REKAMAN ===\n", "LAB-PC-07"),
        expected);
}

TEST(ProblemReportTest, BlankNoteAndDeviceName) {
    // The no-break space is two bytes in UTF-8 and not ASCII whitespace; a trim that knew only
    // ASCII would send a message that looks empty.
    const std::string blank = problem_report_body(" \t\n\u00a0", "", "X");
    EXPECT_NE(blank.find(R"("error_message":"Laporan aktivitas Windows Zembra")"),
              std::string::npos)
        << blank;

    testing::ScopedEnv env;
    env.set("COMPUTERNAME", std::nullopt);
    EXPECT_EQ(device_model(), "Windows Zembra PC");
    // A lone surrogate in UTF-8's three-byte form: invalid as Linux bytes and as Windows UTF-16.
    env.set("COMPUTERNAME", "\xed\xa0\x80");
    EXPECT_EQ(device_model(), "Windows Zembra PC");
    env.set("COMPUTERNAME", "LAB-PC-07");
    EXPECT_EQ(device_model(), "LAB-PC-07");
}

TEST(ProblemReportTest, PostsJsonAndJudgesTheStatus) {
    struct Case {
        const char* name;
        FakeExchange fake;
        bool success;
        const char* message;
    };
    // The status alone decides: 200 succeeds even though its body is not JSON.
    const Case cases[] = {
        {"200", FakeExchange::answering(200, "not even JSON"), true,
         "Laporan kendala berhasil dikirim ke server."},
        {"201", FakeExchange::answering(201, ""), true,
         "Laporan kendala berhasil dikirim ke server."},
        {"500", FakeExchange::answering(500, R"({"ok":false})"), false,
         "Server menolak laporan (HTTP 500 Internal Server Error)."},
        {"302 not followed", FakeExchange::answering(302, ""), false,
         "Server menolak laporan (HTTP 302 Found)."},
        {"no response", FakeExchange::failing("Could not resolve host"), false,
         "Gagal kirim laporan kendala: Could not resolve host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome =
            run_task(post_problem_report(c.fake.fn(), "https://ujian.sekolah.example/", "{}"));
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.message, c.message);

        std::string note = "Tidak bisa login";
        apply_report_outcome(outcome, note);
        // The note is emptied only on success, so after a failure the user can send it again
        // without retyping.
        EXPECT_EQ(note.empty(), c.success);

        // Exactly one request, so neither a failure nor the 302 leads to a second.
        ASSERT_EQ(c.fake.requests().size(), 1u);
        const auto& req = c.fake.requests()[0];
        EXPECT_EQ(req.method, updater::ExchangeMethod::Post);
        // The base ends in a slash, which must not be doubled in the joined path.
        EXPECT_EQ(req.url, "https://ujian.sekolah.example/api/report-error");
        EXPECT_EQ(req.accept, std::optional<std::string>("application/json"));
        EXPECT_EQ(req.content_type, "application/json");
        EXPECT_EQ(req.body, "{}");
    }
}

} // namespace
} // namespace tavrosel::support
