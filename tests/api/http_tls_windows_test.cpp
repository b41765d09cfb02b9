// Schannel's verification of the server certificate against the roots the client hands over
// (CURLOPT_CAINFO_BLOB), under wine. The server is the Linux demo server's HTTPS mode, started by
// tests/windows/tls_test.sh, which passes its address and its self-signed certificate; run
// without them (a plain ctest of this program) the test is skipped.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/http_fixture.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrosel::api {
namespace {

class HttpTlsWindowsTest : public testing::HttpFixture {};

TEST_F(HttpTlsWindowsTest, OnlyTheRootsHandedOverAreTrustedAndTheNameMustMatch) {
    const auto origin = platform::env_var("TAVROSEL_TLS_ORIGIN"); // https://localhost:PORT
    const auto ca_file = platform::env_var("TAVROSEL_TLS_CA_FILE");
    if (!origin || !ca_file) {
        GTEST_SKIP() << "started without tests/windows/tls_test.sh";
    }
    std::ifstream in(platform::fs_path(*ca_file), std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    ASSERT_FALSE(pem.str().empty());
    const std::string path = "/api/report-error/ping";

    // The embedded public roots do not know the demo server's certificate.
    auto refused = send(make_client(), HttpRequest::get(*origin + path));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("CERT_TRUST_IS_UNTRUSTED_ROOT"), std::string::npos)
        << refused.message();

    HttpClientSettings trusting = testing::direct();
    trusting.ca_pem = pem.str();
    auto accepted = send(make_client(trusting), HttpRequest::get(*origin + path));
    ASSERT_TRUE(accepted) << accepted.message();
    EXPECT_EQ(accepted->status, 200);

    // The right root but another name: Schannel matches the certificate's host names only, so
    // the address it also names does not count (a school server is reached by its name).
    std::string by_address = *origin;
    by_address.replace(by_address.find("localhost"), 9, "127.0.0.1");
    auto wrong_name = send(make_client(trusting), HttpRequest::get(by_address + path));
    ASSERT_FALSE(wrong_name);
    EXPECT_NE(wrong_name.message().find("failed to match connection hostname"), std::string::npos)
        << wrong_name.message();
}

} // namespace
} // namespace tavrosel::api
