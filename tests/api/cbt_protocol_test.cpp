#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "api/cbt_protocol.h"
#include "test_servers.h"

namespace tavrosel::testing {
namespace {

using api::ApiClient;

// A server whose one reply per path the test sets; it records the last request of each path.
struct CbtServerTest : ::testing::Test {
    // The defaults matter: a path for which no reply was set answers 200 with an empty body.
    struct Reply {
        int status = 200;
        std::string body;
        // `reply` leaves this at its default, so the HTML pages below also arrive labelled as
        // JSON. Their outcomes therefore rest on status and body, not on the content type.
        std::string content_type = "application/json";
    };
    // Clients are created on this runtime's context and `run_sync` runs their calls on it, so it
    // has to exist for the whole test.
    std::unique_ptr<Runtime> runtime = std::move(Runtime::start()).value();
    LocalServer<> server;
    std::mutex mutex;
    // Keyed by the decoded path without its query, which is how httplib fills `req.path`; a key
    // with a space or an extra slash is therefore written literally.
    std::map<std::string, Reply> replies;
    // Holds one request per path; a later request replaces the earlier one, so a test reads it
    // before sending the next.
    std::map<std::string, httplib::Request> seen;

    void SetUp() override {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen[req.path] = req;
            const Reply& r = replies[req.path];
            res.status = r.status;
            res.set_content(r.body, r.content_type);
        };
        server.server().Get(".*", handler);
        server.server().Post(".*", handler);
        server.start();
    }
    void reply(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{status, std::move(body)};
    }
    httplib::Request last(const std::string& path) {
        std::lock_guard lock(mutex);
        return seen[path];
    }
    ApiClient client(const std::string& origin) {
        return std::move(ApiClient::create(runtime->context(), origin)).value();
    }
    ApiClient client() { return client(server.origin()); }
    // An origin on which nothing listens.
    static std::string dead_origin() {
        LocalServer<> gone;
        gone.start();
        std::string origin = gone.origin();
        gone.stop();
        return origin;
    }

    Status login(ApiClient c, std::string token = "UTS-MTK-10") {
        return run_sync(
            *runtime, api::login_cbt(std::move(c), "Adi", "X TKJ 1", "0091201", std::move(token)));
    }
    Result<api::CbtExamPayload> load(ApiClient c, std::string token = "UTS-MTK-10") {
        return run_sync(*runtime, api::load_cbt_exam(std::move(c), std::move(token)));
    }
    Result<api::CbtSubmitResult> submit(ApiClient c, api::CbtSubmission s) {
        return run_sync(*runtime, api::submit_cbt(std::move(c), std::move(s)));
    }
    static api::CbtSubmission submission() {
        api::CbtSubmission s;
        s.bank_id = 0;
        s.token = "UTS-MTK-10";
        s.student_name = "Adi Nugroho";
        s.student_class = "X TKJ 1";
        s.nisn = "0091201";
        s.violations_count = 3;
        s.answers["9"] = "B";
        s.answers["10"] = json::Json::array({"A", "C"});
        s.answers["11"] = "Rp 5.000 — ß";
        return s;
    }
};

// Separates three results: a preview, a valid reply without one, and a failure, whose prefix tells
// an unreadable reply from a failed connection.
TEST_F(CbtServerTest, IndexPreviewQueryAndFailures) {
    reply("/cbt/login", 200,
          R"({"success":true,"bank_preview":{"id":4,"code":"UTS 1","title":"Matematika",)"
          R"("duration_minutes":90,"question_count":6}})");
    // The code holds a space and an '&'. Sent unescaped, the '&' would end the parameter and the
    // server would read only "UTS 1".
    auto preview = run_sync(*runtime, api::fetch_cbt_index(client(), "UTS 1&X"));
    ASSERT_TRUE(preview.ok()) << preview.message();
    ASSERT_TRUE(preview->has_value());
    EXPECT_EQ((*preview)->title, "Matematika");
    const httplib::Request r = last("/cbt/login");
    EXPECT_EQ(r.get_param_value("code"), "UTS 1&X");
    EXPECT_EQ(r.get_param_value("format"), "json");
    EXPECT_EQ(r.get_header_value("Accept"), "application/json");

    // A null preview is a success holding an empty optional, so callers test both levels before
    // they read the title.
    reply("/cbt/login", 200, R"({"success":true,"bank_preview":null})");
    preview = run_sync(*runtime, api::fetch_cbt_index(client(), "X"));
    ASSERT_TRUE(preview.ok());
    EXPECT_FALSE(preview->has_value());

    reply("/cbt/login", 200, R"({"success":true} trailing)");
    preview = run_sync(*runtime, api::fetch_cbt_index(client(), "X"));
    ASSERT_FALSE(preview.ok());
    // rfind with position 0 is a starts-with check; the rest of the message is the parser's own
    // description and is left open.
    EXPECT_EQ(preview.message().rfind("Respons pratinjau CBT tidak valid: ", 0), 0u)
        << preview.message();

    preview = run_sync(*runtime, api::fetch_cbt_index(client(dead_origin()), "X"));
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.message().rfind("Gagal memuat pratinjau CBT: ", 0), 0u) << preview.message();
}

// Each row pairs a reply with the message the user should see. The order of judgement shows in the
// rows: readable JSON decides first, then the marks of the exam page, then the general failure
// with the HTTP status.
TEST_F(CbtServerTest, LoginOutcomes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> error; // nothing: accepted
    };
    // An exam page counts as a login even with status 500. A duplicate key makes the JSON
    // unreadable, so that row ends in the general "gagal" text and not in "ditolak", which is kept
    // for a readable refusal without a message.
    const Case cases[] = {
        {"accepted", 200, R"({"success":true,"token":"X","bank_id":3})", std::nullopt},
        {"refused with message", 403, R"({"success":false,"message":"NISN tidak terdaftar."})",
         "NISN tidak terdaftar."},
        {"refused without message", 200, R"({"success":false})",
         "Login CBT ditolak (HTTP 200 OK)."},
        {"player page on 500", 500, "<html><div id=\"cbtExamPlayer\"></div></html>", std::nullopt},
        {"questions script", 200, "<script>const QUESTIONS = [];</script>", std::nullopt},
        {"duplicate success key", 200, R"({"success":true,"success":true})",
         "Login CBT gagal (HTTP 200 OK)."},
        {"other page", 502, "<html>Bad gateway</html>", "Login CBT gagal (HTTP 502 Bad Gateway)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply("/cbt/login", c.status, c.body);
        const Status s = login(client(), "uts-mtk-10");
        if (c.error) {
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.message(), *c.error);
        } else {
            EXPECT_TRUE(s.ok()) << s.message();
        }
    }
    // The loop sends the same form each time, so checking the last request covers all rows.
    const httplib::Request r = last("/cbt/login");
    // Spaces are form-encoded as '+', the field order is fixed, and the token goes out in the case
    // it was typed.
    EXPECT_EQ(r.body, "nama=Adi&kelas=X+TKJ+1&nisn=0091201&code=uts-mtk-10&format=json");
    EXPECT_EQ(r.get_header_value("Accept"), "application/json");

    const Status s = login(client(dead_origin()));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message().rfind("Gagal menghubungi login CBT: ", 0), 0u) << s.message();
}

// Walks one path through acceptance, refusal with and without a message, and a failed connection.
TEST_F(CbtServerTest, ExamLoadJsonRefusalsAndTransport) {
    reply("/cbt/exam/UTS-MTK-10", 200,
          R"({"success":true,"bank":{"id":7,"title":"MTK"},"token":"UTS-MTK-10",)"
          R"("questions":[{"id":1,"number":1,"question_type":"pg"}],"remaining_seconds":1200})");
    auto exam = load(client());
    ASSERT_TRUE(exam.ok()) << exam.message();
    EXPECT_EQ(exam->bank.id, 7);
    EXPECT_EQ(exam->remaining_seconds, 1200u);
    EXPECT_EQ(last("/cbt/exam/UTS-MTK-10").get_param_value("format"), "json");

    // The server's own message wins over the status: the 403 does not appear in the text.
    reply("/cbt/exam/UTS-MTK-10", 403, R"({"success":false,"message":"Token sudah ditutup."})");
    exam = load(client());
    ASSERT_FALSE(exam.ok());
    EXPECT_EQ(exam.message(), "Token sudah ditutup.");

    // Unlike login, a refusal without a message gives the same text as an unreadable reply, with
    // no HTTP status in it.
    reply("/cbt/exam/UTS-MTK-10", 200, R"({"success":false})");
    exam = load(client());
    ASSERT_FALSE(exam.ok());
    EXPECT_EQ(exam.message(), "Gagal membaca payload soal CBT dari server.");

    exam = load(client(dead_origin()));
    ASSERT_FALSE(exam.ok());
    EXPECT_EQ(exam.message().rfind("Gagal memuat soal CBT: ", 0), 0u) << exam.message();
}

// A token is typed text, so '/' and '?' in it must be escaped; otherwise it would add path
// segments or begin the query early. The dots can stay, since without a real slash they are
// ordinary characters.
TEST_F(CbtServerTest, TokenIsOnePathSegment) {
    EXPECT_EQ(api::cbt_exam_path("UTS-MTK-10"), "/cbt/exam/UTS-MTK-10?format=json");
    EXPECT_EQ(api::cbt_exam_path("A/../../admin?x=1"),
              "/cbt/exam/A%2F..%2F..%2Fadmin%3Fx%3D1?format=json");
    reply("/cbt/exam/A B/C", 200, R"({"success":true})");
    // A decoy: if the token were reduced to what follows its slash, this refusal would come back
    // and the load would fail.
    reply("/cbt/exam/C", 200, R"({"success":false,"message":"jalur salah"})");
    auto exam = load(client(), "A B/C");
    ASSERT_TRUE(exam.ok()) << exam.message();
}

// When the exam reply is a page and not JSON, the questions are read from the list assigned to
// `const QUESTIONS`, and the fields the page lacks are filled in by the client.
TEST_F(CbtServerTest, PlayerPageFallback) {
    struct Case {
        const char* name;
        std::string page;
        size_t questions; // 0: unreadable
        std::string first_text;
    };
    const Case cases[] = {
        {"plain list",
         "<script>var a=[1];\nconst QUESTIONS = [{\"id\":1,\"number\":1,\"question_type\":\"pg\","
         "\"question_text\":\"2+2\"},{\"id\":2,\"number\":2}];\nrender();</script>",
         2, "2+2"},
        {"bracket inside a string",
         "const QUESTIONS = [{\"id\":5,\"question_text\":\"pilih ] atau [ \"}]; x = [9];", 1,
         "pilih ] atau [ "},
        {"escaped quote before a bracket",
         R"(const QUESTIONS = [{"id":5,"question_text":"kata \"]\" dan \\"}];)", 1,
         R"(kata "]" dan \)"},
        {"no marker", "<html>const questions = [{\"id\":1}]</html>", 0, ""},
        {"list never closes", "const QUESTIONS = [{\"id\":1,\"question_text\":\"]", 0, ""},
        {"not questions", "const QUESTIONS = [1, 2];", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply("/cbt/exam/uts-ipa-10", 200, c.page);
        auto exam = load(client(), "uts-ipa-10");
        if (c.questions == 0) {
            ASSERT_FALSE(exam.ok());
            EXPECT_EQ(exam.message(), "Gagal membaca payload soal CBT dari server.");
            continue;
        }
        ASSERT_TRUE(exam.ok()) << exam.message();
        EXPECT_TRUE(exam->success);
        // The page carries no token, so this is the requested "uts-ipa-10" in upper case.
        EXPECT_EQ(exam->token, "UTS-IPA-10");
        EXPECT_EQ(exam->bank.id, 0);
        // Without a remaining time in the page the exam gets 3600 seconds, and the total is the
        // length of the list.
        EXPECT_EQ(exam->remaining_seconds, 3600u);
        EXPECT_EQ(exam->total_questions, c.questions);
        ASSERT_EQ(exam->questions.size(), c.questions);
        EXPECT_EQ(exam->questions[0].question_text, c.first_text);
    }
}

TEST_F(CbtServerTest, SubmitBodyIsCompactAndKeySorted) {
    reply("/cbt/submit", 200,
          R"({"success":true,"title":"MTK","show_score":true,"graded":{"final_score":85}})");
    auto result = submit(client(), submission());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->graded["final_score"], 85);
    const httplib::Request r = last("/cbt/submit");
    // Comparing decoded pairs checks field order and values without fixing how each character was
    // escaped.
    const url::Pairs pairs = url::form_decode_pairs(r.body);
    // A bank id of 0 is sent and not left out. The answers travel as one JSON text whose keys sort
    // as text, so "10" and "11" come before "9".
    const url::Pairs expected{
        {"bank_id", "0"},
        {"token", "UTS-MTK-10"},
        {"student_name", "Adi Nugroho"},
        {"student_class", "X TKJ 1"},
        {"nisn", "0091201"},
        {"violations_count", "3"},
        {"answers_json_payload", "{\"10\":[\"A\",\"C\"],\"11\":\"Rp 5.000 — ß\",\"9\":\"B\"}"},
        {"format", "json"}};
    EXPECT_EQ(pairs, expected);

    // The id is signed and must keep its minus sign; only the request matters here, so the result
    // is dropped.
    auto negative = submission();
    negative.bank_id = -12;
    (void)submit(client(), negative);
    EXPECT_EQ(url::form_decode_pairs(last("/cbt/submit").body)[0].second, "-12");
}

// A page with a success word is accepted only with a success status: 200 and 201 pass, 404 does
// not. Login differs, as it takes an exam page even on a 500.
TEST_F(CbtServerTest, SubmitOutcomes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> error; // nothing: accepted
        std::string title;
    };
    // The words are matched with their case, so "berhasil" in lower case is not a confirmation.
    const Case cases[] = {
        {"json refusal", 409, R"({"success":false,"message":"Ujian sudah ditutup."})",
         "Ujian sudah ditutup.", ""},
        {"json refusal without message", 400, R"({"success":false})",
         "Pengiriman CBT ditolak (HTTP 400 Bad Request).", ""},
        {"duplicate success key", 200, R"({"success":true,"success":true})",
         "Server mengembalikan HTTP 200 OK saat mengirim jawaban.", ""},
        {"success page", 200, "<h1>Berhasil</h1>", std::nullopt, "Ujian CBT UTS-MTK-10"},
        {"finished page", 201, "<h1>Ujian Selesai</h1>", std::nullopt, "Ujian CBT UTS-MTK-10"},
        {"success page on 404", 404, "<h1>Berhasil</h1>",
         "Server mengembalikan HTTP 404 Not Found saat mengirim jawaban.", ""},
        {"lower case word", 200, "<h1>berhasil</h1>",
         "Server mengembalikan HTTP 200 OK saat mengirim jawaban.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply("/cbt/submit", c.status, c.body);
        auto result = submit(client(), submission());
        if (c.error) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.message(), *c.error);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.message();
        // The accepted rows are all pages without data, so the result is built from the
        // submission: the title from the token, and name, class and violations as they were sent,
        // with no score.
        EXPECT_EQ(result->title, c.title);
        EXPECT_EQ(result->nama, "Adi Nugroho");
        EXPECT_EQ(result->kelas, "X TKJ 1");
        EXPECT_EQ(result->violations, 3u);
        EXPECT_FALSE(result->show_score);
        EXPECT_TRUE(result->graded.is_null());
        EXPECT_EQ(result->message, "Jawaban berhasil diterima server.");
    }
    auto result = submit(client(dead_origin()), submission());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message().rfind("Gagal mengirim jawaban CBT: ", 0), 0u) << result.message();
}

TEST_F(CbtServerTest, LoginCookieReachesLoadAndSubmit) {
    // The fixture's handler ignores cookies, so this test uses a server whose routes depend on
    // them.
    server.stop();
    LocalServer<> session_server;
    session_server.server().Post("/cbt/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "cbt_session=abc123; Path=/; HttpOnly");
        res.set_content(R"({"success":true})", "application/json");
    });
    // Returns a handler that owns its copy of the body, because the server calls it long after
    // this call has ended.
    auto needs_cookie = [](const std::string& ok_body) {
        return [ok_body](const httplib::Request& req, httplib::Response& res) {
            // Searches within the header, since a Cookie header may carry several pairs.
            if (req.get_header_value("Cookie").find("cbt_session=abc123") == std::string::npos) {
                res.status = 401;
                res.set_content(R"({"success":false,"message":"Sesi CBT tidak ditemukan."})",
                                "application/json");
                return;
            }
            res.set_content(ok_body, "application/json");
        };
    };
    session_server.server().Get("/cbt/exam/UTS-MTK-10",
                                needs_cookie(R"({"success":true,"token":"UTS-MTK-10"})"));
    session_server.server().Post("/cbt/submit", needs_cookie(R"({"success":true,"title":"T"})"));
    session_server.start();

    // A client that never logged in is refused; a copy of the logged-in one is let through.
    const ApiClient stranger = client(session_server.origin());
    auto refused = load(stranger);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "Sesi CBT tidak ditemukan.");

    const ApiClient logged_in = client(session_server.origin());
    // `login` takes the client by value, so the cookie arrives in a copy. The later calls succeed
    // only if copies share their cookie store.
    ASSERT_TRUE(login(logged_in).ok());
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    const ApiClient copy = logged_in;
    auto exam = load(copy);
    EXPECT_TRUE(exam.ok()) << exam.message();
    auto sent = submit(copy, submission());
    EXPECT_TRUE(sent.ok()) << sent.message();
}

} // namespace
} // namespace tavrosel::testing
