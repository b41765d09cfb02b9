// The client's process entry: one copy per session, options, settings, the runtime, the window.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/frame_host.h"
#include "app/startup.h"
#include "app/window_shell.h"
#include "common/runtime.h"
#include "platform/linux/linux_platform.h"
#include "storage/json_store.h"

namespace {

using namespace tavrosel;

// Stands in for the application object until it is wired in: shows which server the client
// would talk to and lets every close request through.
class PlaceholderHost : public app::FrameHost {
public:
    PlaceholderHost(storage::AppConfig config, app::StartupOptions options)
        : config_(std::move(config)), options_(std::move(options)) {}

    void frame() override {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::Begin("##shell", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(app::WINDOW_TITLE);
        ImGui::Separator();
        ImGui::Text("Server: %s", config_.base_url.c_str());
        ImGui::Text("Mode: %s", options_.windowed ? "jendela (tanpa penguncian)" : "ujian");
        ImGui::End();
    }
    bool on_close_requested() override { return true; }
    void on_exit() override {}
    bool before_new_frame() override { return false; }

private:
    storage::AppConfig config_;
    app::StartupOptions options_;
};

} // namespace

int main(int argc, char** argv) {
    platform::LinuxPlatform platform;

    app::remove_update_leftover(platform);

    if (!platform.acquire_single_instance(app::SINGLE_INSTANCE_NAME)) {
        // Another copy runs in this session: bring it forward and leave without a window.
        (void)platform.raise_window_by_title(app::WINDOW_TITLE);
        return 0;
    }

    const app::StartupOptions options =
        app::scan_command_line(std::vector<std::string>(argv, argv + argc));
    storage::AppConfig config = storage::load_config(options.base_url);

    auto runtime = Runtime::start();
    if (!runtime) {
        std::fprintf(stderr, "Tavrosel Exam: kesalahan fatal: %s\n", runtime.message().c_str());
        return 1;
    }

    std::unique_ptr<app::FrameHost> host;
    const app::FrameHostFactory make_host = [&]() -> std::unique_ptr<app::FrameHost> {
        return std::make_unique<PlaceholderHost>(config, options);
    };
    (void)app::run_window_with_fallback([&](bool hardware) {
        app::WindowOptions window;
        window.title = app::WINDOW_TITLE;
        window.width = app::INITIAL_WINDOW_WIDTH;
        window.height = app::INITIAL_WINDOW_HEIGHT;
        window.min_width = app::MIN_WINDOW_WIDTH;
        window.min_height = app::MIN_WINDOW_HEIGHT;
        window.hardware_acceleration = hardware;
        const Status shown = app::run_window_shell(window, platform, make_host, host);
        if (!shown) {
            std::fprintf(stderr, "Tavrosel Exam: %s\n", shown.message().c_str());
        }
        return shown;
    });

    // The application state goes before the runtime its tasks run on; outstanding tasks are
    // abandoned. The single-instance lock goes with the platform, last.
    host.reset();
    runtime.value().reset();
    return 0;
}
