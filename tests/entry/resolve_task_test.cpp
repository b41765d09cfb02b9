/*
 * Checks how an exam code or typed entry becomes an exam address, using a local HTTP server whose
 * answers each test sets. A code goes to the query endpoint first and, unless that answer settles
 * the matter, to the token endpoint. Tests set the bodies and statuses, run the resolution to its
 * end, then compare the result with the recorded requests. The last two tests use clients of their
 * own to cover a refused connection and a base address that is no URL.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/test_servers.h"
#include "common/text.h"
#include "entry/resolve_task.h"

namespace tavrosel::entry {
namespace {

using tavrosel::testing::LocalServer;
using tavrosel::testing::run_sync;

// A resolution server whose two endpoints answer what the test sets, recording every request.
struct ResolveServer {
    LocalServer<> local;
    // Guards both request lists, since the HTTP server runs its handlers on its own threads.
    std::mutex mutex;
    std::vector<std::string> targets; // raw request targets, in order
    std::vector<std::string> codes;   // the decoded `code` query values of the first endpoint
    int first_status = 200;
    std::string first_body;
    std::string first_type = "application/json";
    int second_status = 200;
    std::string second_body;

    ResolveServer() {
        // The handlers capture `this` and are registered before the server starts, so the object
        // must stay at one address while it serves.
        local.server().Get("/api/resolve-exam",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               std::lock_guard lock(mutex);
                               targets.push_back(req.target);
                               codes.push_back(req.get_param_value("code"));
                               res.status = first_status;
                               res.set_content(first_body, first_type.c_str());
                           });
        // The pattern takes any remainder, slashes included, so a badly escaped code would still
        // be answered; the raw target is what reveals it.
        local.server().Get(R"(/api/token/(.*))",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               std::lock_guard lock(mutex);
                               targets.push_back(req.target);
                               res.status = second_status;
                               res.set_content(second_body, "application/json");
                           });
        local.start();
    }
    // Takes the mutex itself, so it must not be called with the lock held.
    int count(std::string_view prefix) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& t : targets) {
            n += t.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }
};

// Member order matters: the client needs the runtime's context and the server's origin, so both
// are built before it and destroyed after it.
struct ResolveTaskTest : ::testing::Test {
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    ResolveServer server;
    api::ApiClient client =
        std::move(api::ApiClient::create(runtime->context(), server.local.origin())).value();

    Result<ResolveExamResponse> resolve(const std::string& code) {
        return run_sync(*runtime, resolve_exam_code(client, code));
    }
    Result<ResolveExamResponse> resolve_input(const std::string& input) {
        return run_sync(*runtime, resolve_entry_input(client, input));
    }
};

// The answer carries neither code nor title, so the code comes from the request and the title from
// a default.
TEST_F(ResolveTaskTest, FirstUrlAcceptedWithOnlyUrlAndDefaultsFilledIn) {
    server.first_body = R"({"success":true,"url":"https://ujian.example/cbt/exam/AB-12"})";
    auto r = resolve("AB-12");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->exam_url, "https://ujian.example/cbt/exam/AB-12");
    EXPECT_EQ(r->code, "AB-12");
    EXPECT_EQ(r->title, "Ujian SMKN 1 Pelandra");
    EXPECT_EQ(server.count("/api/token/"), 0);
    EXPECT_EQ(server.codes, std::vector<std::string>{"AB-12"});
    EXPECT_EQ(server.targets, std::vector<std::string>{"/api/resolve-exam?code=AB-12"});
}

// The code in the answer wins over the one asked for: AB-12 goes out, UTS comes back.
TEST_F(ResolveTaskTest, HtmlNotFoundOnTheFirstUrlFallsToTheSecond) {
    server.first_status = 404;
    server.first_type = "text/html";
    server.first_body = "<html><body>404 Not Found</body></html>";
    server.second_body = R"({"status":"success","code":"UTS","exam_url":"https://u.example/cbt",)"
                         R"("title":"UTS","exit_password_hash":"abc"})";
    auto r = resolve("AB-12");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->exam_url, "https://u.example/cbt");
    EXPECT_EQ(r->code, "UTS");
    EXPECT_EQ(r->title, "UTS");
    EXPECT_EQ(r->exit_password_hash, "abc");
    EXPECT_EQ(server.targets,
              (std::vector<std::string>{"/api/resolve-exam?code=AB-12", "/api/token/AB-12"}));
}

// A message in the first answer ends the resolution with that text. Without a usable address or a
// message, the second endpoint is asked, and its failure gives the unknown-response error.
TEST_F(ResolveTaskTest, AnswersThatAreNotAccepted) {
    const std::string unknown = "Respons server tidak dikenal untuk token 'K1'.";
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::string error;
        // Requests expected at the second endpoint for this case alone. The refusal case puts an
        // acceptable answer there, so asking it by mistake would turn the failure into a success.
        int second_requests;
    } cases[] = {
        {"Success with a capital S", R"({"status":"Success","exam_url":"https://a/cbt"})",
         R"({"status":"Success","exam_url":"https://a/cbt"})", unknown, 1},
        {"accepted but both addresses empty", R"({"success":true,"exam_url":"","url":""})",
         R"({"success":true})", unknown, 1},
        {"both addresses empty with a message", R"({"success":true,"message":"Ujian ditutup."})",
         "", "Ujian ditutup.", 0},
        {"refusal with a message is shown at once",
         R"({"success":false,"message":"Token sudah kedaluwarsa."})",
         R"({"success":true,"url":"https://a/cbt"})", "Token sudah kedaluwarsa.", 0},
        {"wrong type fails the record", R"({"success":"true","url":"https://a/cbt"})",
         R"({"url":null})", unknown, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its record across the cases, so only the difference belongs to this
        // one.
        const int before = server.count("/api/token/");
        server.first_body = c.first;
        server.second_body = c.second;
        auto r = resolve("K1");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(server.count("/api/token/") - before, c.second_requests);
    }
}

TEST_F(ResolveTaskTest, CodeCannotChangeThePathOrQueryOfTheRequests) {
    // An empty object has no success, address or message, so both endpoints are asked and both
    // encodings can be checked.
    server.first_body = "{}";
    server.second_body = "{}";
    auto r = resolve("../x?y#z");
    ASSERT_FALSE(r);
    // Decoding gives back the exact code, so the escaping lost nothing.
    EXPECT_EQ(server.codes, std::vector<std::string>{"../x?y#z"});
    ASSERT_EQ(server.targets.size(), 2u);
    // The URL parser writes the query's escapes in lower-case hex.
    EXPECT_EQ(text::ascii_lower(server.targets[0]), "/api/resolve-exam?code=..%2fx%3fy%23z");
    // With the slash escaped, the leading dots are only part of a longer segment and can stay
    // literal.
    EXPECT_EQ(server.targets[1], "/api/token/..%2Fx%3Fy%23z");
    // A dot-only code stays one segment too.
    server.targets.clear();
    (void)resolve("..");
    // The second endpoint is asked last, so its target is at the back. Bare dots would be a
    // parent-directory segment, hence their escapes.
    EXPECT_EQ(server.targets.back(), "/api/token/%2E%2E");
}

// Covers the four outcomes of planning: a hub address gives its last segment as the code, a token
// is normalised, a web address is used directly, and an empty input is refused.
TEST_F(ResolveTaskTest, InputsPlannedBeforeAnyRequest) {
    server.first_body = R"({"success":true,"url":"https://ujian.example/hub/choose/ABC"})";
    auto hub = resolve_input("https://sekolah.example/hub/choose/ABC");
    ASSERT_TRUE(hub) << hub.message();
    EXPECT_EQ(server.codes.back(), "ABC");

    // Spaces and the underscore are dropped and letters raised, while the hyphen stays.
    auto token = resolve_input("  ab_c-12 ");
    ASSERT_TRUE(token) << token.message();
    EXPECT_EQ(server.codes.back(), "ABC-12");

    // Taken after the two lookups, so an unchanged size later proves that the inputs below sent
    // nothing.
    const size_t asked = server.targets.size();
    auto direct = resolve_input("forms.gle/AbCd");
    ASSERT_TRUE(direct) << direct.message();
    EXPECT_EQ(direct->exam_url, "https://forms.gle/AbCd");
    EXPECT_EQ(direct->code, "DIRECT");
    EXPECT_EQ(direct->title, "Ujian Online (forms.gle)");
    EXPECT_EQ(server.targets.size(), asked);

    // Quotes, backticks and spaces are stripped first, which leaves nothing here.
    auto empty = resolve_input(" \"''\" `");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Kode token atau URL ujian tidak boleh kosong.");
    EXPECT_EQ(server.targets.size(), asked);
}

TEST(ResolveTaskUnreachableTest, BothAttemptsFailWithTheConnectionError) {
    auto runtime = std::move(Runtime::start()).value();
    // Nothing listens on port 1 of the loopback interface.
    auto client =
        std::move(api::ApiClient::create(runtime->context(), "http://127.0.0.1:1")).value();
    auto r = run_sync(*runtime, resolve_exam_code(client, "AB-12"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Koneksi gagal ke server: ")) << r.error().message;
    // The prefix alone is not enough; a description of the cause must follow it.
    EXPECT_GT(r.error().message.size(), std::string("Koneksi gagal ke server: ").size());
}

TEST(ResolveTaskBadBaseTest, BaseUrlThatFormsNoUrlGivesTheParsersDescription) {
    auto runtime = std::move(Runtime::start()).value();
    // Creating the client succeeds even with this base; the error only appears when a request
    // address is formed from it, before any connection, so the connection prefix must be absent.
    auto client = std::move(api::ApiClient::create(runtime->context(), "bukan url")).value();
    auto r = run_sync(*runtime, resolve_exam_code(client, "AB-12"));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_FALSE(r.error().message.starts_with("Koneksi gagal")) << r.error().message;
}

} // namespace
} // namespace tavrosel::entry
