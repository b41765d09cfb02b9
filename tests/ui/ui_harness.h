#pragma once

// Drives ImGui frames headlessly for the UI tests: one context with the embedded fonts (the
// RGBA32 texture is built, never uploaded or rendered), a fixed display size, and synthetic mouse
// and keyboard input. Widgets are found by their visible label through the probe that the
// wrappers fill.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/exam_app.h"
#include "common/clock.h"
#include "platform/fake/fake_platform.h"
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

// An ExamApp on the test platform and a manual clock, with the entry submission's resolution
// recorded instead of started.
struct AppFixture {
    ManualClock clock;
    platform::FakePlatform platform;
    RecordingPersistence* persistence = nullptr; // owned by app
    std::vector<std::string> resolved;           // texts handed to the resolution
    std::unique_ptr<app::ExamApp> app;

    explicit AppFixture(Runtime* runtime = nullptr, bool windowed = false);
};

} // namespace tavrosel::testing
