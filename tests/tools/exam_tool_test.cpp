/*
 * Runs the exam tool's entry and qr commands in-process through run_tool and checks exit code,
 * standard output and error output together. Results, including explained failures, are JSON on
 * the output stream, while usage errors go to the error stream and leave the output empty. The qr
 * command passes decoded text through the same classification that entry prints, so its result
 * nests an "entry" object.
 */
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "commands.h"
#include "common/strict_json.h"
#include "entry/qr_decoder.h"

namespace tavrosel::tool {
namespace {

// The two streams are kept apart because the usage tests require one of them to stay empty.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun r;
    r.code = run_tool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// On output that is not JSON this records a failure and returns an empty value, so the caller's
// own comparison still runs and reports its case.
json::Json parse_out(const ToolRun& r) {
    auto doc = json::parse(r.out);
    EXPECT_TRUE(doc.ok()) << doc.message() << "\n" << r.out;
    return doc.ok() ? doc.value().root() : json::Json();
}

TEST(ExamToolTest, EntryExplainsTheClassification) {
    struct Case {
        const char* name;
        std::string input;
        const char* key;
        json::Json value;
    };
    // Each case checks one key of the printed object. MTIz shows why several are needed: the
    // server code is the decoded 123, while the offline fallback keeps the typed text in upper
    // case, MTIZ. The token " ab_c-12 " becomes ABC-12 by trimming, dropping the underscore and
    // upper-casing.
    const Case cases[] = {
        {"decoded code", "MTIz", "normalized", "123"},
        {"decoded code is resolved at the server", "MTIz", "server_code", "123"},
        {"offline fallback uses the input as typed", "MTIz", "cbt_fallback_token", "MTIZ"},
        {"hub key", "https://x.id/hub/choose/K7Q", "server_code", "K7Q"},
        {"direct hub address",
         "ujian.sekolah.example/hub/choose/K7Q",
         "target",
         {{"kind", "HubSession"}, {"url", "https://ujian.sekolah.example/hub/choose/K7Q"}}},
        {"direct google form",
         "https://forms.gle/AbC",
         "target",
         {{"kind", "PublicGoogleForm"}, {"url", "https://forms.gle/AbC"}}},
        {"unsupported",
         "quizizz.com/join",
         "target",
         {{"kind", "Unsupported"}, {"url", "https://quizizz.com/join"}}},
        {"token", " ab_c-12 ", "server_code", "ABC-12"},
        {"only quotes", "''", "message", "Kode token atau URL ujian tidak boleh kosong."},
        {"blank", "  ", "message", "Masukkan kode token atau URL ujian terlebih dahulu."},
        {"invalid UTF-8 stays printable", "a\xFF", "input", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run({"entry", c.input});
        // Blank and unsupported inputs also exit with EXIT_OK, because explaining a rejection is a
        // successful run of this command.
        ASSERT_EQ(r.code, EXIT_OK) << r.err;
        EXPECT_EQ(parse_out(r)[c.key], c.value) << r.out;
    }
}

TEST(ExamToolTest, QrPrintsTextOrTheDialogMessage) {
    const std::filesystem::path dir = std::filesystem::path(TAVROSEL_FIXTURES_DIR) / "qr";
    const ToolRun ok = run({"qr", (dir / "png_named.jpg").string()});
    ASSERT_EQ(ok.code, EXIT_OK) << ok.out << ok.err;
    const json::Json j = parse_out(ok);
    EXPECT_EQ(j["text"], "https://ujian.sekolah.example/cbt/exam/XYZ9");
    // The token is taken from the last part of the decoded address.
    EXPECT_EQ(j["entry"]["target"]["token"], "XYZ9");

    const ToolRun gif = run({"qr", (dir / "token.gif").string()});
    EXPECT_EQ(gif.code, EXIT_FAILED);
    // A failed decode still prints JSON, so the message is read from the output stream. Only its
    // prefix is compared, which leaves the detail after it free to change.
    const std::string message = parse_out(gif)["message"];
    EXPECT_TRUE(message.starts_with(entry::QR_BAD_FORMAT_PREFIX)) << message;

    // A file that cannot be read has a different prefix from one in an unsupported format, so the
    // user can tell the two apart.
    const ToolRun missing = run({"qr", (dir / "tidak-ada.png").string()});
    EXPECT_EQ(missing.code, EXIT_FAILED);
    const std::string missing_message = parse_out(missing)["message"];
    EXPECT_TRUE(missing_message.starts_with(entry::QR_READ_FAILED_PREFIX)) << missing_message;
}

TEST(ExamToolTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    // Surplus arguments are refused, not joined: "a" and "b" count as two texts. An empty file
    // name is treated like a missing one and gets the usage line, not a read error.
    const Case cases[] = {
        {{}, "Penggunaan: tavrosel-exam-tool <perintah> [argumen]"},
        {{"scan"}, "Perintah tidak dikenal: scan"},
        {{"entry"}, "Penggunaan: tavrosel-exam-tool entry TEKS"},
        {{"entry", "a", "b"}, "Penggunaan: tavrosel-exam-tool entry TEKS"},
        {{"qr"}, "Penggunaan: tavrosel-exam-tool qr FILE"},
        {{"qr", ""}, "Penggunaan: tavrosel-exam-tool qr FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, EXIT_USAGE);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tavrosel::tool
