/*
 * Drives the tool's form command from its three sources: a saved page, a file that cannot be used,
 * and a page fetched over HTTP. Each run goes through run_form, which keeps the exit code, the
 * parsed JSON and the error text. The fetch test serves a redirect and a minimal form page from a
 * local server on its own thread, then stops that server and repeats the request to get a download
 * failure.
 */
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "commands.h"
#include "common/strict_json.h"

namespace tavrosel::tool {
namespace {

struct FormRun {
    int code = -1;
    json::Json out;
    std::string err;
};

// Prepends the command name, so the tests list only what follows "form". Output is parsed only
// when there is some: usage errors print none, and out then stays null.
FormRun run_form(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"form"};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    FormRun r;
    r.code = run_tool(all, out, err);
    r.err = err.str();
    if (!out.str().empty()) {
        auto doc = json::parse(out.str());
        EXPECT_TRUE(doc.ok()) << doc.message() << "\n" << out.str();
        if (doc.ok()) {
            r.out = doc.value().root();
        }
    }
    return r;
}

const std::string SAMPLE =
    (std::filesystem::path(TAVROSEL_FIXTURES_DIR) / "gform" / "sample-05.html").string();

TEST(FormCommandTest, SavedPageIsParsedWithTheGivenFinalAddress) {
    const FormRun plain = run_form({SAMPLE});
    ASSERT_EQ(plain.code, EXIT_OK) << plain.err;
    const json::Json& model = plain.out["model"];
    // A saved page does not tell where it was loaded from, so the form address stays empty unless
    // --final-url supplies it.
    EXPECT_EQ(model["form_url"], "");
    EXPECT_TRUE(model["action_url"].get<std::string>().ends_with("/formResponse"));
    ASSERT_FALSE(model["items"].empty());
    EXPECT_TRUE(model["items"][0].contains("kind"));

    const FormRun moved = run_form({SAMPLE, "--final-url", "https://docs.google.com/x/viewform"});
    ASSERT_EQ(moved.code, EXIT_OK);
    EXPECT_EQ(moved.out["model"]["form_url"], "https://docs.google.com/x/viewform");
}

TEST(FormCommandTest, RefusalsAndUsage) {
    const FormRun bare = run_form(
        {(std::filesystem::path(TAVROSEL_FIXTURES_DIR) / "gform" / "sample-11.json").string()});
    EXPECT_EQ(bare.code, EXIT_FAILED);
    // A refusal still prints an object, with a null model beside the message.
    EXPECT_TRUE(bare.out["model"].is_null());
    EXPECT_TRUE(bare.out["message"].get<std::string>().starts_with("Data struktur Google Form"));

    const FormRun missing = run_form({"tidak-ada.html"});
    EXPECT_EQ(missing.code, EXIT_FAILED);
    EXPECT_EQ(missing.out["message"], "File tidak dapat dibuka: tidak-ada.html");

    // In order: no source, the option without a value or source, the option without a value after
    // a source, and two sources.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--final-url"}, {SAMPLE, "--final-url"}, {SAMPLE, SAMPLE}}) {
        const FormRun r = run_form(args);
        EXPECT_EQ(r.code, EXIT_USAGE);
        EXPECT_NE(r.err.find("Penggunaan: tavrosel-exam-tool form"), std::string::npos);
    }
}

// A short link that redirects to the form page: the page is fetched like a browser fetches it
// and the address after the redirect becomes the form address.
TEST(FormCommandTest, FetchFollowsRedirectsAndKeepsTheFinalAddress) {
    httplib::Server server;
    std::string accept_seen;
    // The smallest page the parser accepts here: one question whose answer id is 11, which must
    // come out as "entry.11". The form's action is empty, so the submit address has to be derived
    // from the page address.
    const std::string page =
        "<html><form action=\"\"></form><script>var FB_PUBLIC_LOAD_DATA_ = "
        "[null,[\"\",[[1,\"Nama\",null,0,[[11,null,1]]]],null,null,null,null,null,null,"
        "\"Judul\"],\"/forms\"];</script></html>";
    server.Get("/s/abc", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/docs.google.com/forms/d/e/x/viewform?usp=sf_link");
    });
    // The handler runs on the listener thread and refers to locals of this test, which must
    // therefore live until the join below.
    server.Get("/docs.google.com/forms/d/e/x/viewform",
               [&](const httplib::Request& req, httplib::Response& res) {
                   accept_seen = req.get_header_value("Accept");
                   res.set_content(page, "text/html");
               });
    const int port = server.bind_to_any_port("127.0.0.1");
    // Checked before the thread exists, because a fatal failure returns from the test at once.
    ASSERT_GT(port, 0);
    std::thread listener([&] { server.listen_after_bind(); });
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    const FormRun r = run_form({origin + "/s/abc"});
    // Stopping and joining come before the next fatal check: returning with a thread still
    // joinable would terminate the whole test program. The join also makes accept_seen ready to
    // read on this thread.
    server.stop();
    listener.join();
    ASSERT_EQ(r.code, EXIT_OK) << r.err;
    EXPECT_EQ(accept_seen, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    const json::Json& model = r.out["model"];
    EXPECT_EQ(model["form_url"], origin + "/docs.google.com/forms/d/e/x/viewform?usp=sf_link");
    // The submit address swaps viewform for formResponse and drops the query, while the form
    // address keeps "?usp=sf_link".
    EXPECT_EQ(model["action_url"], origin + "/docs.google.com/forms/d/e/x/formResponse");
    EXPECT_EQ(model["items"][0]["entry_name"], "entry.11");

    // Nothing listens on that port any more, so the same address now ends in a download message
    // and not in a usage error.
    const FormRun down = run_form({origin + "/s/abc"});
    EXPECT_EQ(down.code, EXIT_FAILED);
    EXPECT_TRUE(
        down.out["message"].get<std::string>().starts_with("Gagal mengunduh Google Form: "));
}

} // namespace
} // namespace tavrosel::tool
