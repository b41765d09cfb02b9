// TLS verification against a test certificate authority served in-process, with OpenSSL's own
// SSL_CERT_FILE pointed at it: Linux build only, since only the OpenSSL client could be misled by
// that variable (the Windows build checks Schannel's verification in http_tls_windows_test.cpp).

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/http_fixture.h"
#include "api/test_pki.h"
#include "api/test_servers.h"
#include "testing/scoped_env.h"

namespace tavrosel::api {
namespace {

class HttpTlsTest : public testing::HttpFixture {};

TEST_F(HttpTlsTest, TlsIsVerifiedAgainstTheRootsInForce) {
    testing::TestPki pki;
    testing::LocalServer<httplib::SSLServer> srv(pki.server_cert, pki.server_key);
    srv.server().Get("/api/report-error/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
    srv.start();
    const std::string url = srv.origin("https") + "/api/report-error/ping";

    // The built-in roots do not know the test CA, and the system's CA file is not consulted even
    // when OpenSSL is told to use it.
    const std::string ca_file = ::testing::TempDir() + "tavrosel_test_ca.pem";
    {
        std::FILE* f = std::fopen(ca_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pki.ca_pem.data(), 1, pki.ca_pem.size(), f);
        std::fclose(f);
    }
    testing::ScopedEnv cert_file;
    cert_file.set("SSL_CERT_FILE", ca_file);
    auto refused = send(make_client(), HttpRequest::get(url));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("certificate"), std::string::npos) << refused.message();
    EXPECT_EQ(refused.error().kind, ErrorKind::Tls);

    HttpClientSettings trusting = testing::direct();
    trusting.ca_pem = pki.ca_pem;
    auto accepted = send(make_client(trusting), HttpRequest::get(url));
    ASSERT_TRUE(accepted) << accepted.message();
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(accepted->body, R"({"ok":true})");
    std::remove(ca_file.c_str());
}

} // namespace
} // namespace tavrosel::api
