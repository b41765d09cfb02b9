// The client's process entry: one copy per session, options, settings, the runtime, the window.

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/app_wiring.h"
#include "app/frame_host.h"
#include "app/startup.h"
#include "app/window_shell.h"
#include "common/clock.h"
#include "common/runtime.h"
#include "lockdown/exit_lock.h"
#include "platform/entry.h"
#include "platform/platform.h"
#include "storage/activity_log.h"
#include "storage/app_config.h"
#include "ui/fonts.h"

using namespace tavrosel;

int platform::program_main(const std::vector<std::string>& args) {
    app::note_startup_step("main");
    const std::unique_ptr<platform::Platform> system = platform::make_system_platform();
    platform::Platform& platform = *system;

    app::remove_update_leftover(platform);

    if (!platform.acquire_single_instance(app::SINGLE_INSTANCE_NAME)) {
        // Another copy runs in this session: bring it forward and leave without a window.
        (void)platform.raise_window_by_title(app::WINDOW_TITLE);
        return 0;
    }

    const app::StartupOptions options = app::scan_command_line(args);
    storage::AppConfig config = storage::load_config(options.base_url);
    // Baking the fonts takes about as long as making the window and its OpenGL context; the two
    // overlap. The shell takes the atlas before it makes the ImGui context.
    std::future<std::unique_ptr<ImFontAtlas>> font_bake = ui::bake_fonts_async(config.zoom_scale);
    std::unique_ptr<ImFontAtlas> font_atlas;
    const auto take_font_atlas = [&]() -> ImFontAtlas* {
        if (font_bake.valid()) {
            font_atlas = font_bake.get();
        }
        return font_atlas.get();
    };

    auto runtime = Runtime::start();
    if (!runtime) {
        platform::show_fatal_message("Tavrosel Exam: kesalahan fatal: " + runtime.message());
        return 1;
    }
    app::note_startup_step("runtime");

    SystemClock clock;
    std::unique_ptr<app::FrameHost> host;
    // Why the attempt before this one did not draw, for the activity log.
    std::string previous_failure;
    const app::FrameHostFactory make_host =
        [&](const app::OpenedWindow& opened) -> std::unique_ptr<app::FrameHost> {
        app::AppStartup startup;
        startup.config = config;
        startup.token = options.token;
        startup.windowed = options.windowed;
        startup.runtime = runtime.value().get();
        startup.platform = &platform;
        startup.clock = &clock;
        auto exam_app = app::create_exam_app(std::move(startup));
        if (!exam_app) {
            platform::show_fatal_message("Tavrosel Exam: kesalahan fatal: " +
                                         exam_app.error().message);
            std::exit(1);
        }
        storage::log_activity("RENDERER", app::render_path_log_message(opened, previous_failure));
        return std::move(exam_app).value();
    };
    // The command line wins over config.json.
    const storage::RendererChoice renderer = options.renderer.value_or(config.renderer);
    const std::vector<app::WindowAttempt> attempts = app::window_attempts(renderer);
    std::size_t attempt_index = 0;
    (void)app::run_window_attempts(attempts, [&](const app::WindowAttempt& attempt) {
        const bool last = ++attempt_index == attempts.size();
        app::WindowOptions window;
        window.title = app::WINDOW_TITLE;
        window.width = app::INITIAL_WINDOW_WIDTH;
        window.height = app::INITIAL_WINDOW_HEIGHT;
        window.min_width = app::MIN_WINDOW_WIDTH;
        window.min_height = app::MIN_WINDOW_HEIGHT;
        window.path = attempt.path;
        window.hardware_acceleration = attempt.hardware_acceleration;
        window.decline_software_gl = attempt.decline_software_gl;
        window.font_atlas = take_font_atlas;
        Status shown = app::run_window_shell(window, platform, make_host, host);
        if (!shown && !last) {
            // Another attempt follows; only a failure of the last one is the user's to see.
            std::fprintf(stderr, "Tavrosel Exam: %s\n", shown.message().c_str());
            previous_failure = shown.message();
        } else if (!shown) {
            // A message box on Windows: a GUI program's error output reaches nobody, and the
            // student would see nothing at all happen.
            platform::show_fatal_message("Tavrosel Exam: " + shown.message());
        }
        return shown;
    });

    // The exit steps once more, also when the window never opened or a second attempt ran.
    if (host) {
        host->on_exit();
    } else {
        lockdown::remove_active_session();
    }
    // The application state goes before the runtime its tasks run on; outstanding tasks are
    // abandoned. The single-instance lock goes with the platform, last.
    host.reset();
    runtime.value().reset();
    return 0;
}
