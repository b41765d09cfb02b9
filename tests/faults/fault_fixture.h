#pragma once

// The fault matrix: the real frame on the headless harness with the real feature flows, against
// the whole demo server in-process, whose fault modes play a bad network or a broken server on one
// path at a time. The client is built with short time limits (1 s to connect, 2 s in all) so that
// a hang costs seconds; one case per limit runs with the real ones.

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_client.h"
#include "api/test_pki.h"
#include "api/test_servers.h"
#include "app/app_wiring.h"
#include "demo_server.h"
#include "testing/loopback_server.h"
#include "testing/scoped_env.h"
#include "ui_harness.h"

namespace tavrosel::testing {

// What a row of the matrix plays: one of the server's faults, or the whole server behind a
// certificate that no client trusts.
struct FaultMode {
    const char* name;
    std::optional<demo::Fault> fault; // nothing: untrusted TLS
};

// gtest prints the mode by its name in test listings; it looks the printer up by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
inline void PrintTo(const FaultMode& mode, std::ostream* out) { *out << mode.name; }

// Names the cases of a suite instantiated over all_fault_modes() by their mode.
inline std::string mode_name(const ::testing::TestParamInfo<FaultMode>& info) {
    return info.param.name;
}

// Without a TLS server in the build (Windows) the untrusted-certificate row is left out.
inline const std::vector<FaultMode>& all_fault_modes() {
    static const std::vector<FaultMode> MODES = [] {
        std::vector<FaultMode> modes = {
            {"delay_before_headers", demo::Fault::DelayHeaders},
            {"trickle_body", demo::Fault::TrickleBody},
            {"close_mid_body", demo::Fault::CloseMidBody},
            {"http_500", demo::Fault::Http500},
            {"html_instead_of_json", demo::Fault::HtmlPage},
            {"hang", demo::Fault::Hang},
        };
        if (demo::untrusted_tls_available()) {
            modes.push_back({"untrusted_tls", std::nullopt});
        }
        return modes;
    }();
    return MODES;
}

// The demo server with every area of routes, on an ephemeral loopback port; HTTPS with an
// untrusted certificate when asked, or with the certificate of `trusted` (a CA the client is
// given). Held requests are released before it stops.
class FaultyDemoServer {
public:
    explicit FaultyDemoServer(bool untrusted_tls = false, const TestPki* trusted = nullptr)
        : tls_(untrusted_tls || trusted != nullptr) {
        if (untrusted_tls) {
            server_ = demo::make_untrusted_tls_server();
        } else if (trusted != nullptr) {
            server_ =
                std::make_unique<httplib::SSLServer>(trusted->server_cert, trusted->server_key);
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        if (!server_) {
            ADD_FAILURE() << "server not made";
            return;
        }
        // One request per connection, so that stopping does not wait out an idle keep-alive.
        server_->set_keep_alive_max_count(1);
        demo::register_fault_routes(*server_, state_);
        demo::register_support_routes(*server_, state_);
        demo::register_entry_routes(*server_, state_);
        demo::register_gform_routes(*server_, state_);
        demo::register_update_routes(*server_, state_);
        demo::register_cbt_routes(*server_, state_);
        port_ = server_->bind_to_any_port("127.0.0.1");
        EXPECT_GT(port_, 0);
        state_.origin = origin();
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FaultyDemoServer() { stop(); }
    FaultyDemoServer(const FaultyDemoServer&) = delete;
    FaultyDemoServer& operator=(const FaultyDemoServer&) = delete;

    void stop() {
        if (thread_.joinable()) {
            demo::release_faults(state_);
            server_->stop();
            thread_.join();
        }
    }
    [[nodiscard]] std::string origin() const {
        // A TLS server by the name its certificate carries (testing::TestPki).
        return std::string(tls_ ? "https://localhost:" : "http://127.0.0.1:") +
               std::to_string(port_);
    }
    [[nodiscard]] demo::DemoState& state() { return state_; }

    // Plays `fault` on every path beginning with `path_prefix` ("" for all); the delay is the
    // wait before the answer (DelayHeaders) or between body bytes (TrickleBody).
    void set_fault(std::string path_prefix, demo::Fault fault,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(1000)) {
        demo::add_fault(state_, {std::move(path_prefix), fault, delay});
    }
    void clear_faults() { demo::clear_faults(state_); }

private:
    bool tls_ = false;
    demo::DemoState state_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
};

// The limits the matrix runs with: the real ones scaled down, so that a hang costs seconds.
inline api::HttpClientSettings short_limits() {
    api::HttpClientSettings settings;
    settings.connect_timeout = std::chrono::milliseconds(1000);
    settings.total_timeout = std::chrono::milliseconds(2000);
    return settings;
}

// How the frames went while waiting: how many ran and the longest one.
struct FrameRecord {
    int frames = 0;
    std::chrono::steady_clock::duration longest{};
    std::chrono::steady_clock::duration waited{};
};

// A data directory of its own, the 2-thread runtime, the app with its real flows (the kiosk on
// the fake platform) and an exam-server client at `origin` with the given limits.
class FaultFixture {
public:
    TempDir data;
    ScopedEnv env;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<AppFixture> fx;
    // Tall enough that the sample form's second section, with its picture, fits without scrolling.
    UiHarness ui{ImVec2(1280, 1500)};

    FaultFixture() {
        env.set("LOCALAPPDATA", data.str());
        env.set("ProgramData", data.file("machine"));
        env.set_temp_dir(data.file("temp"));
        std::filesystem::create_directories(data.file("temp"));
        runtime = std::move(Runtime::start()).value();
    }
    ~FaultFixture() {
        fx.reset();
        runtime.reset();
    }

    // A fresh application state (as after a restart) talking to `origin`.
    void make_app(const std::string& origin, api::HttpClientSettings settings = short_limits()) {
        fx = std::make_unique<AppFixture>(runtime.get());
        auto client = api::ApiClient::create(runtime->context(), origin, std::move(settings));
        ASSERT_TRUE(client.ok()) << client.message();
        app().api_client = std::make_shared<const api::ApiClient>(std::move(client).value());
        app().config.base_url = origin;
        // The first frame builds the font atlas, which takes a while under the sanitizers; the
        // frames measured later are the ones that run while requests are held.
        frame();
    }
    app::ExamApp& app() { return *fx->app; }
    void frame() { ui.frame(app()); }
    // Clicks the first item with this label and kind (the option "5", not the navigation button
    // "5"); false when none was drawn.
    bool click(std::string_view label, ui::WidgetKind kind) {
        frame();
        const ui::ProbeItem* item = ui.find(label, kind);
        if (item == nullptr) {
            return false;
        }
        const float x = item->rect.cx();
        const float y = item->rect.cy();
        ui.hover([this] { frame(); }, x, y);
        ui.mouse_down(true);
        frame();
        ui.mouse_down(false);
        frame();
        return true;
    }

    // Draws frames one after another, without sleeping, until `done` holds or `limit` passes
    // (real time; the network does not follow the manual clock), like UiHarness::frames_until.
    // The record tells whether the frame kept running meanwhile.
    template <typename Pred>
    bool pump_until(Pred done, std::chrono::milliseconds limit, FrameRecord* record = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + limit;
        FrameRecord local;
        bool reached = false;
        do {
            const auto before = std::chrono::steady_clock::now();
            frame();
            ++local.frames;
            local.longest = std::max(local.longest, std::chrono::steady_clock::now() - before);
            reached = done();
        } while (!reached && std::chrono::steady_clock::now() < end);
        local.waited = std::chrono::steady_clock::now() - start;
        if (record != nullptr) {
            *record = local;
        }
        return reached;
    }

    [[nodiscard]] std::string toast_text() const {
        return fx->app->toast ? fx->app->toast->text : "";
    }
    [[nodiscard]] bool toast_is_error() const { return fx->app->toast && fx->app->toast->is_error; }
};

// The frame kept running while a request was held: frames came steadily (one at least every
// half second on average) and none blocked for a second.
inline void expect_frames_kept_running(const FrameRecord& record) {
    using namespace std::chrono;
    EXPECT_GE(record.frames,
              1 + static_cast<int>(duration_cast<milliseconds>(record.waited) / milliseconds(500)))
        << "frames: " << record.frames << " in "
        << duration_cast<milliseconds>(record.waited).count() << " ms";
    EXPECT_LT(record.longest, seconds(1))
        << "a frame took " << duration_cast<milliseconds>(record.longest).count() << " ms";
}

} // namespace tavrosel::testing
