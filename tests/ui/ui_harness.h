#pragma once

// Drives ImGui frames headlessly for the UI tests: one context with the embedded fonts (the
// RGBA32 texture is built, never uploaded or rendered), a fixed display size, and synthetic mouse
// and keyboard input. Widgets are found by their visible label through the probe that the
// wrappers fill.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "api/http_client.h"
#include "app/exam_app.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "platform/fake/fake_platform.h"
#include "testing/loopback_server.h"
#include "ui/probe.h"

namespace tavrosel::testing {

class UiHarness {
public:
    explicit UiHarness(ImVec2 display = ImVec2(1120, 720));
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // One frame of the host (before_new_frame, NewFrame, frame, EndFrame). The probe then holds
    // what this frame drew.
    void frame(app::FrameHost& host);
    // One frame drawing `draw` inside a full-display window named "test" (for widget tests).
    void frame(const std::function<void()>& draw);
    // As frame(draw), but rendered to draw data (not drawn): returns the frame's vertex count. The
    // renderer's vertex-offset flag stays off, so a draw list past 16-bit indices aborts, as it
    // does the client on a GL 3.0/3.1 driver.
    int rendered_frame(const std::function<void()>& draw);

    [[nodiscard]] const ui::Probe& probe() const { return probe_; }
    [[nodiscard]] const ui::ProbeItem* find(std::string_view label) const {
        return probe_.find(label);
    }
    [[nodiscard]] const ui::ProbeItem* find(std::string_view label, ui::WidgetKind kind) const {
        return probe_.find(label, kind);
    }
    [[nodiscard]] bool shows(std::string_view label) const { return probe_.has_text(label); }
    // Items drawn inside the window named `window`.
    [[nodiscard]] std::vector<const ui::ProbeItem*> in_window(std::string_view window) const;

    // Draws a frame, moves the pointer onto the centre of the item labelled `label` in it, presses
    // and releases the main button: four frames. False when no such item was drawn.
    bool click(const std::function<void()>& run_frame, std::string_view label);
    bool click(app::FrameHost& host, std::string_view label);
    // click() on the item labelled `label` inside the window named `window` ("Batal" of one
    // dialog, not of another). False when that window drew no such item.
    bool click_in(app::FrameHost& host, std::string_view window, std::string_view label);
    // Draws frames of `host` one after another, without sleeping, until `done` holds; each frame
    // applies what the tasks have sent meanwhile. False once `limit` has passed (a real network
    // reply is awaited, so the bound is generous).
    bool frames_until(app::FrameHost& host, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(15));
    void hover(const std::function<void()>& run_frame, float x, float y);
    void mouse_down(bool down);
    void type(app::FrameHost& host, std::string_view utf8);
    void type(const std::function<void()>& run_frame, std::string_view utf8);
    void press_enter(app::FrameHost& host);
    // Presses and releases `key` with the given modifiers: two frames.
    struct Mods {
        bool ctrl = false;
        bool shift = false;
    };
    void press(const std::function<void()>& run_frame, ImGuiKey key, Mods mods);
    void press(const std::function<void()>& run_frame, ImGuiKey key) { press(run_frame, key, {}); }

private:
    ImGuiContext* context_ = nullptr;
    ui::Probe probe_;
};

// What the frame wrote: saved settings, activity entries, removed session files.
class RecordingPersistence final : public app::Persistence {
public:
    struct Log {
        std::string category;
        std::string message;
    };
    std::vector<storage::AppConfig> saved;
    std::vector<Log> logs;
    int session_removals = 0;
    bool fail_save = false;

    Status save_config(const storage::AppConfig& config) override {
        saved.push_back(config);
        if (fail_save) {
            return Error{"tulis file temp gagal: disk penuh"};
        }
        return Ok{};
    }
    void log_activity(std::string_view category, std::string_view message) override {
        logs.push_back({std::string(category), std::string(message)});
    }
    void remove_active_session() override { ++session_removals; }
};

// The school's server as a fresh fixture's client sees it: it keeps every request and holds each
// one unanswered until release() (or its end), so that a task the frame started stays in flight
// and the test sees exactly the state that frame left.
class HeldServer {
public:
    HeldServer();
    ~HeldServer();
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    [[nodiscard]] std::string origin() const { return server_.origin(); }
    // "GET /api/resolve-exam?code=KQ73M", in arrival order.
    [[nodiscard]] std::vector<std::string> requests();
    // The requests once at least `count` have arrived, or those that came within 10 s.
    [[nodiscard]] std::vector<std::string> wait_for(std::size_t count);
    // Lets every held request (and every later one) end with 503.
    void release();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    bool released_ = false;
    LoopbackServer server_;
};

// How an AppFixture's app is built; the defaults give a full-screen app talking to `school`.
struct AppOptions {
    Runtime* runtime = nullptr; // the fixture's own when null
    bool windowed = false;
    std::string origin;           // the server client's address; empty: `school`
    api::HttpClientSettings http; // the server client's settings
    // The client's own persistence (config.json and the activity log in the data directory)
    // instead of a recording one; `persistence` is then null.
    bool files_on_disk = false;
};

// An ExamApp on the test platform, a manual clock and a recording persistence, with a real server
// client and a real runtime: the one app fixture of the UI tests.
struct AppFixture {
    HeldServer school;
    ManualClock clock;
    platform::FakePlatform platform;
    RecordingPersistence* persistence = nullptr; // owned by app
    std::unique_ptr<Runtime> own_runtime;
    std::unique_ptr<app::ExamApp> app;

    explicit AppFixture(AppOptions options);
    explicit AppFixture(Runtime* runtime = nullptr, bool windowed = false)
        : AppFixture(AppOptions{runtime, windowed, {}, {}, false}) {}
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;
};

} // namespace tavrosel::testing
