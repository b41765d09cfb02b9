#pragma once

// A test fixture with its own 2-thread runtime and direct (proxy-free) HTTP clients on it.

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "api/http_client.h"
#include "api/test_servers.h"
#include "common/runtime.h"

namespace tavrosel::testing {

// Direct connections only, whatever the machine's environment says.
inline api::HttpClientSettings direct(api::HttpClientSettings s = {}) {
    s.proxy = api::ProxySettings{};
    return s;
}

class HttpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto rt = Runtime::start();
        ASSERT_TRUE(rt) << rt.message();
        runtime_ = std::move(rt).value();
    }

    api::HttpClient make_client(api::HttpClientSettings settings = direct()) {
        auto c = api::HttpClient::create(runtime_->context(), std::move(settings));
        EXPECT_TRUE(c) << c.message();
        return std::move(c).value();
    }

    Result<api::HttpResponse> send(const api::HttpClient& client, api::HttpRequest request) {
        return run_sync(*runtime_, client.send(std::move(request)));
    }

    std::unique_ptr<Runtime> runtime_;
};

} // namespace tavrosel::testing
