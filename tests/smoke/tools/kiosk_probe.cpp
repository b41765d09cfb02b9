// kiosk_probe: a test aid for the kiosk test under Xvfb. It opens the real client window with the
// real application object on the real Linux platform, and takes commands line by line on its
// standard input:
//   arm    start an exam session (the lockdown goes on)
//   off    kiosk_off
//   count  print "COUNT <violations>"
//   quit   close the window
// It answers "READY" after the first frame and "ARMED" / "OFF" once a command has been applied.
// The platform reports the window as always in front, so that the focus check finds nothing to
// restore and the count holds swallowed keys only.

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_wiring.h"
#include "app/startup.h"
#include "app/window_shell.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "lockdown/kiosk_guard.h"
#include "platform/linux/linux_platform.h"

namespace {

using namespace tavrosel;

class CommandInbox {
public:
    void push(std::string line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class ProbeHost final : public app::FrameHost {
public:
    ProbeHost(std::unique_ptr<app::ExamApp> app, CommandInbox& inbox)
        : app_(std::move(app)), inbox_(inbox) {}

    void frame() override {
        app_->frame();
        if (!ready_) {
            ready_ = true;
            say("READY");
        }
        for (const std::string& command : inbox_.take()) {
            if (command == "arm") {
                app_->start_exam_session("KIOSK-UJI");
                say("ARMED");
            } else if (command == "off") {
                app_->kiosk().kiosk_off();
                say("OFF");
            } else if (command == "count") {
                say("COUNT " + std::to_string(app_->blocked_count()));
            } else if (command == "quit") {
                quit_ = true;
            }
        }
    }
    bool on_close_requested() override { return app_->on_close_requested(); }
    void on_exit() override { app_->on_exit(); }
    bool before_new_frame() override { return app_->before_new_frame(); }
    [[nodiscard]] bool should_close() const override { return quit_ || app_->should_close(); }

private:
    std::unique_ptr<app::ExamApp> app_;
    CommandInbox& inbox_;
    bool ready_ = false;
    bool quit_ = false;
};

// The real Linux platform, except that the window is always in front and never minimised.
class SteadyFocusPlatform final : public platform::LinuxPlatform {
public:
    [[nodiscard]] bool window_minimized() override { return false; }
    [[nodiscard]] bool window_focused() override { return true; }
};

} // namespace

int main() {
    SteadyFocusPlatform platform;
    auto runtime = Runtime::start();
    if (!runtime) {
        std::fprintf(stderr, "runtime: %s\n", runtime.message().c_str());
        return 1;
    }
    CommandInbox inbox;
    std::thread([&inbox] {
        std::string line;
        while (std::getline(std::cin, line)) {
            inbox.push(line);
        }
    }).detach();

    SystemClock clock;
    std::unique_ptr<app::FrameHost> host;
    const app::FrameHostFactory make_host =
        [&](const app::OpenedWindow&) -> std::unique_ptr<app::FrameHost> {
        app::AppStartup startup;
        startup.config.base_url = "http://127.0.0.1:9"; // nothing answers: the probes fail fast
        startup.runtime = runtime.value().get();
        startup.platform = &platform;
        startup.clock = &clock;
        auto created = app::create_exam_app(std::move(startup));
        if (!created) {
            return nullptr;
        }
        return std::make_unique<ProbeHost>(std::move(created).value(), inbox);
    };
    app::WindowOptions window;
    window.title = app::WINDOW_TITLE;
    window.width = app::INITIAL_WINDOW_WIDTH;
    window.height = app::INITIAL_WINDOW_HEIGHT;
    window.min_width = app::MIN_WINDOW_WIDTH;
    window.min_height = app::MIN_WINDOW_HEIGHT;
    const Status shown = app::run_window_shell(window, platform, make_host, host);
    if (!shown) {
        std::fprintf(stderr, "window: %s\n", shown.message().c_str());
        return 1;
    }
    host.reset();
    runtime.value().reset();
    std::fflush(stdout);
    // The input reader may still wait on its line; the process ends without it.
    std::_Exit(0);
}
