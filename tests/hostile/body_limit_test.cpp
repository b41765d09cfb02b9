// Servers that answer with far more than a request carries: every request kind stops the
// transfer at its own limit and says so, and the update download goes to disk as it arrives.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/cbt_protocol.h"
#include "api/http_fixture.h"
#include "app/app_wiring.h"
#include "entry/hub_task.h"
#include "entry/resolve_task.h"
#include "gform/google_form_task.h"
#include "lockdown/exit_lock.h"
#include "support/lab_agent_client.h"
#include "support/problem_report.h"
#include "testing/scoped_env.h"
#include "updater/http_exchange_client.h"
#include "updater/sample_installer.h"
#include "updater/update_check.h"
#include "updater/update_install.h"

namespace tavrosel {
namespace {

namespace fs = std::filesystem;
namespace limit = api::body_limit;

// What a flooding server sends at most per request: far beyond every limit, small enough that a
// client without limits survives it (it then fails these tests by its messages, not by running
// the machine out of memory).
constexpr std::uint64_t FLOOD_BYTES = 96 * limit::MB;
// What the kernel's socket buffers and curl's own buffer may hold beyond what the client read
// before it stopped.
constexpr std::uint64_t IN_FLIGHT = 24 * limit::MB;

// Answers every GET and POST with a body of FLOOD_BYTES, chunked (no length announced) or with
// the length announced, and counts what it handed to the socket for the last request.
class FloodServer {
public:
    explicit FloodServer(bool announce_length = false, char fill = ' ') : fill_(fill) {
        const auto flood = [this, announce_length](const httplib::Request&,
                                                   httplib::Response& res) {
            sent_ = 0;
            const auto provide = [this](size_t offset, size_t, httplib::DataSink& sink) {
                const std::string chunk(std::size_t{64} * 1024, fill_);
                if (offset >= FLOOD_BYTES) {
                    sink.done();
                    return true;
                }
                if (!sink.write(chunk.data(), chunk.size())) {
                    return false;
                }
                sent_ += chunk.size();
                return true;
            };
            if (announce_length) {
                res.set_content_provider(FLOOD_BYTES, "application/json", provide);
            } else {
                res.set_chunked_content_provider("application/json",
                                                 [provide](size_t offset, httplib::DataSink& sink) {
                                                     return provide(offset, 0, sink);
                                                 });
            }
        };
        server_.routes().Get(".*", flood);
        server_.routes().Post(".*", flood);
        server_.start();
    }
    [[nodiscard]] std::string origin() const { return server_.origin(); }
    [[nodiscard]] std::uint64_t sent() const { return sent_; }

private:
    char fill_;
    // Written by the server's side while the test reads it, and possibly still growing when the
    // client has already given up.
    std::atomic<std::uint64_t> sent_{0};
    // Declared last, hence destroyed first: the server goes away before fill_ and sent_, which its
    // handlers use.
    testing::LoopbackServer server_;
};

class BodyLimitTest : public testing::HttpFixture {
public:
    api::ApiClient api_client(const std::string& origin) {
        api::HttpClientSettings settings = testing::direct();
        // A client without limits would read the flood for this long before it gave up.
        settings.total_timeout = std::chrono::seconds(20);
        return api::ApiClient(origin, make_client(settings), make_client(settings));
    }
    template <typename T> T run(asio::awaitable<T> task) {
        return testing::run_sync(*runtime_, std::move(task));
    }
};

TEST_F(BodyLimitTest, EveryRequestKindStopsAtItsOwnLimit) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::string expected; // the whole message, body_too_large_text(limit) included
        std::function<std::string(BodyLimitTest&, const api::ApiClient&)> run;
    };
    const auto too_large = [](std::uint64_t l) { return api::body_too_large_text(l); };
    const Case cases[] = {
        {"ping", limit::SMALL, "Respons ping tidak valid: " + too_large(limit::SMALL),
         [](BodyLimitTest& t, const api::ApiClient& c) { return t.run(app::ping_task(c)).text; }},
        {"students directory", limit::LIST,
         "JSON direktori siswa tidak valid: " + too_large(limit::LIST),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(app::students_directory_task(c)).result.message();
         }},
        {"CBT index", limit::SMALL, "Respons pratinjau CBT tidak valid: " + too_large(limit::SMALL),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(api::fetch_cbt_index(c, "ABC123")).message();
         }},
        {"CBT login", limit::EXAM, "Gagal menghubungi login CBT: " + too_large(limit::EXAM),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(api::login_cbt(c, "Budi", "XII", "1", "ABC123")).message();
         }},
        {"CBT exam load", limit::EXAM, "Gagal memuat soal CBT: " + too_large(limit::EXAM),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(api::load_cbt_exam(c, "ABC123")).message();
         }},
        {"CBT submission", limit::REPLY, "Gagal mengirim jawaban CBT: " + too_large(limit::REPLY),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             retry::RetryPayload::Cbt sheet;
             sheet.token = "ABC123";
             return t.run(api::submit_cbt(c, sheet)).message();
         }},
        {"token resolution", limit::SMALL, "Koneksi gagal ke server: " + too_large(limit::SMALL),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(entry::resolve_exam_code(c, "ABC123")).message();
         }},
        {"hub session", limit::REPLY, "Gagal memuat daftar link Hub: " + too_large(limit::REPLY),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(entry::load_hub_session(c, c.url("/hub/AbC123"))).message();
         }},
        {"Google Form page", limit::FORM_PAGE,
         "Gagal membaca HTML Google Form: " + too_large(limit::FORM_PAGE),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t.run(gform::load_google_form(c.http(), c.url("/forms/d/e/x/viewform")))
                 .message();
         }},
        {"Google Form post", limit::FORM_PAGE,
         "Gagal mengirim Google Form: " + too_large(limit::FORM_PAGE),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t
                 .run(gform::submit_google_form(c.http(), c.url("/forms/d/e/x/formResponse"),
                                                {{"entry.1", "a"}}))
                 .message();
         }},
        {"update check", limit::SMALL, "JSON update tidak valid: " + too_large(limit::SMALL),
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t
                 .run(updater::check_for_update(updater::http_exchange_of(c.http()), c.base_url()))
                 .message();
         }},
        // The report is taken once the server answers 2xx; the limit only bounds the reading.
        {"problem report", limit::SMALL, "Laporan kendala berhasil dikirim ke server.",
         [](BodyLimitTest& t, const api::ApiClient& c) {
             return t
                 .run(support::post_problem_report(updater::http_exchange_of(c.http()),
                                                   c.base_url(), "{}"))
                 .message;
         }},
    };
    for (const bool announced : {false, true}) {
        FloodServer server(announced);
        const api::ApiClient client = api_client(server.origin());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (announced ? ", length announced" : ", chunked"));
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(c.run(*this, client), c.expected);
            // Stopped, not read to the end nor timed out.
            EXPECT_LT(server.sent(), c.limit + IN_FLIGHT);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        }
    }
}

// The proctor's exit-lock poll and the lab agent's status have clients of their own, limited as a
// whole; their time limits (2 s, 1.2 s) would otherwise let a flood through for that long.
TEST_F(BodyLimitTest, LabMachineClientsStopAtTheirLimit) {
    FloodServer server;
    auto proctor = app::make_proctor_http_client(runtime_->context());
    ASSERT_TRUE(proctor.ok()) << proctor.message();
    const auto reply = run(app::proctor_fetch(proctor.value())(server.origin() + "/status"));
    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_TRUE(reply->body.empty());
    EXPECT_FALSE(lockdown::parse_proctor_answer(*reply).has_value());
    EXPECT_LT(server.sent(), limit::SMALL + IN_FLIGHT);

    auto agent = support::agent_client_factory(runtime_->context())(support::AgentClientLimits{});
    ASSERT_TRUE(agent.ok()) << agent.message();
    updater::ExchangeRequest request;
    request.url = server.origin() + "/status";
    const auto status = run((*agent)(std::move(request)));
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_TRUE(status->body_error.has_value());
    EXPECT_EQ(status->body_error->message, api::body_too_large_text(limit::SMALL));
    EXPECT_EQ(status->body_error->kind, ErrorKind::BodyTooLarge);
    EXPECT_LT(server.sent(), limit::SMALL + IN_FLIGHT);
}

TEST_F(BodyLimitTest, ABodyOfExactlyTheLimitIsTakenOneMoreByteIsNot) {
    testing::LoopbackServer server;
    server.routes().Get(R"(/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    server.start();
    const api::HttpClient client = make_client();
    for (const std::uint64_t size : {std::uint64_t{1000}, std::uint64_t{1001}}) {
        SCOPED_TRACE(size);
        api::HttpRequest request =
            api::HttpRequest::get(server.origin() + "/" + std::to_string(size));
        request.max_body_bytes = 1000;
        auto response = send(client, std::move(request));
        ASSERT_TRUE(response.ok()) << response.message();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body.size(), size > 1000 ? 0u : size);
        ASSERT_EQ(response->body_error.has_value(), size > 1000);
        if (size > 1000) {
            EXPECT_EQ(response->body_error->message,
                      "balasan server terlalu besar (lebih dari 1000 bytes)");
            EXPECT_EQ(response->body_error->kind, ErrorKind::BodyTooLarge);
        }
    }
}

class UpdateStreamTest : public BodyLimitTest {
public:
    // The version code 102 also picks the file names that the tests look up through update_files.
    // If the two part, the checks that no file is left would look at names that were never written
    // and pass for nothing.
    updater::UpdateCheckResponse offered(const std::string& origin, std::uint64_t file_bytes) {
        updater::UpdateCheckResponse u;
        u.has_update = true;
        u.latest_version_code = 102;
        u.latest_version_name = "1.0.2";
        // Offered as a check over HTTPS would offer it; the exchange below takes it to the plain
        // loopback server. What is tested here is what arrives, not how it is protected.
        u.download_url = "https://" + origin.substr(std::string("http://").size()) + "/Setup.exe";
        u.over_https = true;
        u.file_bytes = file_bytes;
        u.sha256 = testing::SAMPLE_INSTALLER_SHA256;
        return u;
    }
    Result<std::string> download(const api::ApiClient& c, const updater::UpdateCheckResponse& u) {
        updater::HttpExchange plain =
            [inner = updater::http_exchange_of(c.http())](updater::ExchangeRequest request) {
                request.url = "http://" + request.url.substr(std::string("https://").size());
                request.https_only = false;
                return inner(std::move(request));
            };
        return run(updater::download_update(plain, u, temp_.str(), {}));
    }
    testing::IsolatedDirs dirs_;
    testing::TempDir temp_;
};

TEST_F(UpdateStreamTest, AnInstallerBeyondTheAnnouncedSizeIsStoppedAndLeavesNothing) {
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "length announced" : "chunked");
        FloodServer server(announced, 'M');
        // The limit is the announced size plus INSTALLER_SIZE_MARGIN: 2 MB go in here, and the
        // message names the sum, 3 MB.
        const std::uint64_t file_bytes = 2 * limit::MB;
        const auto r = download(api_client(server.origin()), offered(server.origin(), file_bytes));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), "Gagal menerima body pembaruan: balasan server terlalu besar "
                               "(lebih dari 3 MB)");
        EXPECT_LT(server.sent(), file_bytes + updater::INSTALLER_SIZE_MARGIN + IN_FLIGHT);
        // Bytes may already be in the partial file when the limit is hit, so both names are
        // checked: nothing half-written may stay behind.
        EXPECT_FALSE(fs::exists(updater::update_files(temp_.str(), 102).partial));
        EXPECT_FALSE(fs::exists(updater::update_files(temp_.str(), 102).installer));
    }
    // A size of 0 stands for none announced and gets a fixed ceiling. At the other end the margin
    // must not wrap around: added to UINT64_MAX it would come out as a tiny limit, so the result
    // stays at UINT64_MAX.
    EXPECT_EQ(updater::installer_body_limit(0), updater::MAX_UNANNOUNCED_INSTALLER_BYTES);
    EXPECT_EQ(updater::installer_body_limit(UINT64_MAX), UINT64_MAX);
}

TEST_F(UpdateStreamTest, TheInstallerGoesToDiskAsItArrives) {
    const std::string body = testing::sample_installer_body();
    testing::LoopbackServer server;
    std::atomic<bool> partial_seen{false};
    const std::string partial = updater::update_files(temp_.str(), 102).partial;
    server.routes().Get("/Setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset,
                                                                         httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            // The second half waits until (most of) the first half is on disk; a client that
            // keeps the body in memory never gets there.
            if (offset > 0) {
                // Half of what was sent is enough, because the rest may still sit in a buffer on
                // its way to the disk. If 5 s pass first, partial_seen stays false and the body is
                // sent on anyway, so the download can end and the last check reports the failure.
                partial_seen =
                    testing::pump_until([] {},
                                        [&] {
                                            std::error_code ec;
                                            // For a missing file, file_size returns the largest
                                            // value of its type, which would pass the comparison;
                                            // !ec keeps that from counting as data on disk.
                                            return fs::file_size(partial, ec) >= offset / 2 && !ec;
                                        },
                                        std::chrono::seconds(5));
            }
            // The + 1 makes it two writes for odd sizes too: 101 bytes go as 51 and 50, where
            // plain halves would need a third write of 1 byte.
            const size_t n = std::min<size_t>(body.size() - offset, body.size() / 2 + 1);
            return sink.write(body.data() + offset, n);
        });
    });
    server.start();
    const auto r = download(api_client(server.origin()), offered(server.origin(), body.size()));
    ASSERT_TRUE(r.ok()) << r.message();
    std::ifstream in(*r, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    // The whole content is compared, so a block lost, doubled or out of order on its way to disk
    // shows up.
    EXPECT_EQ(got.str(), body);
    EXPECT_TRUE(partial_seen);
}

} // namespace
} // namespace tavrosel
