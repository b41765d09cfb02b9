#include <gtest/gtest.h>

#include "updater/fake_exchange.h"
#include "updater/sample_installer.h"
#include "updater/update_check.h"

namespace tavrosel::updater {
namespace {

using testing::FakeExchange;
using testing::run_task;

Result<UpdateCheckResponse> check_with(const FakeExchange& fake) {
    return run_task(check_for_update(fake.fn(), "https://ujian.sekolah.example"));
}

// has_update in the result is a verdict, not a copy of the server's flag. It needs the flag, a
// download URL ending in .exe, and an app key that is either absent or this application's; letter
// case does not matter for the ending or the key.
TEST(UpdateCheckTest, VerdictTable) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool update;
    };
    // The ending is taken from the whole URL, so "setup.exe?x=1" is rejected although its path
    // ends in .exe. The last row shows that a 404 whose body parses counts like a 200.
    const Case cases[] = {
        {"plain positive", 200,
         R"({"has_update":true,"app":"windows_zembra","download_url":"https://x/setup.exe"})",
         true},
        {"upper-case .EXE", 200, R"({"has_update":true,"download_url":"https://x/SETUP.EXE"})",
         true},
        {"zip download", 200, R"({"has_update":true,"download_url":"https://x/setup.zip"})", false},
        {".exe only inside the path", 200,
         R"({"has_update":true,"download_url":"https://x/setup.exe?x=1"})", false},
        {"app key upper case", 200,
         R"({"has_update":true,"app":"WINDOWS_ZEMBRA","download_url":"https://x/a.exe"})", true},
        {"app key missing", 200, R"({"has_update":true,"download_url":"https://x/a.exe"})", true},
        {"other app", 200,
         R"({"has_update":true,"app":"android_zembra","download_url":"https://x/a.exe"})", false},
        {"server says no", 200,
         R"({"has_update":false,"app":"windows_zembra","download_url":"https://x/a.exe"})", false},
        {"empty object", 200, "{}", false},
        {"404 with a JSON body", 404, R"({"has_update":true,"download_url":"https://x/a.exe"})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = check_with(FakeExchange::answering(c.status, c.body));
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(r->has_update, c.update);
    }
}

TEST(UpdateCheckTest, ReadsEveryFieldOfTheReply) {
    const auto r = check_with(
        FakeExchange::answering(200, testing::sample_update_reply("https://x/Setup.exe")));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->latest_version_code, 102u);
    EXPECT_EQ(r->latest_version_name, "1.0.2");
    EXPECT_EQ(r->file_size, "68 KB");
    EXPECT_EQ(r->file_bytes, testing::SAMPLE_INSTALLER_BYTES);
    EXPECT_EQ(r->sha256, std::optional<std::string>(testing::SAMPLE_INSTALLER_SHA256));
    EXPECT_FALSE(r->fallback_zip_url.has_value());
    // The text uses the server's ready-made file_size string, not a size computed from file_bytes.
    EXPECT_EQ(update_available_text(*r), "Pembaruan tersedia: v1.0.2 (68 KB)");
}

TEST(UpdateCheckTest, SendsTheApplicationKeyAndVersionCodeAskingForJson) {
    // The origin here ends in a slash, and the expected URL below must still have just one before
    // "api". An empty object is enough as the reply, since only the request is examined.
    const auto fake = FakeExchange::answering(200, "{}");
    (void)run_task(check_for_update(fake.fn(), "https://ujian.sekolah.example/"));
    ASSERT_EQ(fake.requests().size(), 1u);
    const auto& req = fake.requests()[0];
    EXPECT_EQ(req.method, ExchangeMethod::Get);
    EXPECT_EQ(req.url,
              "https://ujian.sekolah.example/api/check-update?app=windows_zembra&version_code=101");
    EXPECT_EQ(req.accept, std::optional<std::string>("application/json"));
}

// The SHA-256 comes with the offer: only an offer checked over HTTPS with an https:// download is
// trusted, and an https:// server is asked without any redirect to http.
TEST(UpdateCheckTest, OnlyAnHttpsOfferMayBeInstalled) {
    const std::string reply = testing::sample_update_reply("https://unduh.example/Setup.exe");
    struct Case {
        const char* name;
        const char* origin;
        const char* download_url; // nullptr: as offered
        bool https_only;
        const char* refusal; // the start of the reason, nullptr when installable
    };
    // The origin sets https_only for the request and also decides whether the offer counts as
    // checked over HTTPS. That is why the http origin is refused even though its download address
    // is https. Schemes are compared without regard to letter case.
    const Case cases[] = {
        {"https check, https download", "https://ujian.sekolah.example", nullptr, true, nullptr},
        {"upper-case scheme", "HTTPS://ujian.sekolah.example", "HTTPS://unduh.example/a.exe", true,
         nullptr},
        {"http check", "http://ujian.sekolah.example", nullptr, false,
         "Pembaruan tidak dapat dipasang: pemeriksaan pembaruan tidak melalui HTTPS"},
        {"http download", "https://ujian.sekolah.example", "http://unduh.example/a.exe", true,
         "Pembaruan tidak dapat dipasang: alamat unduhannya bukan HTTPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fake = FakeExchange::answering(200, reply);
        auto r = run_task(check_for_update(fake.fn(), c.origin));
        ASSERT_TRUE(r.ok()) << r.message();
        ASSERT_EQ(fake.requests().size(), 1u);
        EXPECT_EQ(fake.requests()[0].https_only, c.https_only);
        // Replaced only after the check has run, so the response keeps what it learnt from the
        // origin while the download address varies on its own.
        if (c.download_url != nullptr) {
            r->download_url = c.download_url;
        }
        const auto refusal = install_refusal(*r);
        ASSERT_EQ(refusal.has_value(), c.refusal != nullptr) << refusal.value_or("");
        if (refusal) {
            // rfind with position 0 can match only at the start, which makes this a "begins with"
            // test.
            EXPECT_EQ(refusal->rfind(c.refusal, 0), 0u) << *refusal;
        }
    }
    // A reply cannot claim it came over HTTPS.
    const auto parsed = parse_update_check_response(R"({"over_https":true})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_FALSE(parsed->over_https);
}

TEST(UpdateCheckTest, FailuresAreWordedByStep) {
    struct Case {
        const char* name;
        FakeExchange fake;
        const char* prefix;
    };
    const Case cases[] = {
        {"no response", FakeExchange::failing("Couldn't connect to server"),
         "Gagal cek update: Couldn't connect to server"},
        {"body broke off", FakeExchange([](const ExchangeRequest&) {
             return Result<ExchangeResponse>(
                 ExchangeResponse{200, "{", Error{"Transferred a partial file", ErrorKind::Read}});
         }),
         "JSON update tidak valid: Transferred a partial file"},
        {"HTML page", FakeExchange::answering(502, "<html>Bad Gateway</html>"),
         "JSON update tidak valid: "},
        {"wrong type", FakeExchange::answering(200, R"({"has_update":"ya"})"),
         "JSON update tidak valid: "},
        {"null text", FakeExchange::answering(200, R"({"download_url":null})"),
         "JSON update tidak valid: "},
        {"negative code", FakeExchange::answering(200, R"({"latest_version_code":-1})"),
         "JSON update tidak valid: "},
        {"duplicate key", FakeExchange::answering(200, R"({"has_update":false,"has_update":true})"),
         "JSON update tidak valid: "},
        {"array", FakeExchange::answering(200, "[]"), "JSON update tidak valid: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = check_with(c.fake);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message().rfind(c.prefix, 0), 0u) << r.message();
    }
}

TEST(UpdateCheckTest, FeedbackForManualAndSilentChecks) {
    UpdateCheckResponse found;
    found.has_update = true;
    found.latest_version_name = "1.0.2";
    found.file_size = "24 MB";
    const Result<UpdateCheckResponse> update = found;
    const Result<UpdateCheckResponse> none = UpdateCheckResponse{};
    const Result<UpdateCheckResponse> failed = Error{"Gagal cek update: timeout"};

    struct Case {
        const char* name;
        const Result<UpdateCheckResponse>& result;
        bool manual;
        std::optional<std::string> toast;
        bool error;
        bool stored;
    };
    const Case cases[] = {
        {"manual, none", none, true, "Tavrosel Exam sudah versi terbaru (v1.0.1).", false, false},
        {"manual, error", failed, true, "Gagal cek update: timeout", true, false},
        {"manual, update", update, true, "Pembaruan tersedia: v1.0.2 (24 MB).", false, true},
        {"silent, update", update, false, std::nullopt, false, true},
        {"silent, none", none, false, std::nullopt, false, false},
        {"silent, error", failed, false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = update_check_feedback(c.result, c.manual);
        EXPECT_EQ(f.clear_busy, c.manual);
        EXPECT_EQ(f.toast, c.toast);
        EXPECT_EQ(f.toast_is_error, c.error);
        EXPECT_EQ(f.store.has_value(), c.stored);
    }
    EXPECT_EQ(check_update_button_text(), "Cek Update (v1.0.1)");
}

} // namespace
} // namespace tavrosel::updater
