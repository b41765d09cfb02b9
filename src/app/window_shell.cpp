#include "app/window_shell.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string_view>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/gl_textures.h"
#include "app/probe_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace tavrosel::app {

namespace {

// Set when the window system asks for the picture again (exposed, resized, restored).
bool g_window_damaged = true;

void hash_bytes(std::size_t& seed, const void* data, std::size_t size) {
    const std::string_view bytes(static_cast<const char*>(data), size);
    seed ^=
        std::hash<std::string_view>{}(bytes) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A fingerprint of everything the renderer would draw this frame.
std::size_t draw_data_hash(const ImDrawData& data, int fb_width, int fb_height) {
    std::size_t seed = 0;
    const int size[2] = {fb_width, fb_height};
    hash_bytes(seed, size, sizeof size);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        hash_bytes(seed, list->VtxBuffer.Data,
                   static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        hash_bytes(seed, list->IdxBuffer.Data,
                   static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const float clip[4] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
            hash_bytes(seed, clip, sizeof clip);
            const std::uintptr_t texture = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
            const unsigned counts[3] = {cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
            hash_bytes(seed, &texture, sizeof texture);
            hash_bytes(seed, counts, sizeof counts);
        }
    }
    return seed;
}

// Idle frames wait this long for input, so an idle window costs almost no CPU while timers in
// the frame (clock, focus check, toasts) still run at least four times a second.
constexpr double IDLE_WAIT_SECONDS = 0.25;
// ImGui settles a click or a key over a few frames (hover, popups opening); draw these many more
// without waiting after any input.
constexpr int FRAMES_AFTER_INPUT = 3;

std::string g_glfw_error;

void remember_glfw_error(int, const char* description) {
    g_glfw_error = description != nullptr ? description : "";
}

std::string last_glfw_error() {
    return g_glfw_error.empty() ? std::string("GLFW tidak memberi keterangan") : g_glfw_error;
}

// Everything the shell must undo, in reverse order, whatever step failed.
struct ShellSession {
    bool glfw = false;
    bool terminate_glfw = true;
    GLFWwindow* window = nullptr;
    bool imgui = false;
    bool glfw_backend = false;
    bool gl_backend = false;
    platform::Platform* platform = nullptr;

    ~ShellSession() {
        if (platform != nullptr) {
            platform->attach_window(nullptr);
        }
        if (gl_backend) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (glfw_backend) {
            ImGui_ImplGlfw_Shutdown();
        }
        if (imgui) {
            ImGui::DestroyContext();
        }
        if (window != nullptr) {
            glfwDestroyWindow(window);
        }
        if (glfw && terminate_glfw) {
            glfwTerminate();
        }
    }
};

double monotonic_ms() {
    const std::chrono::duration<double, std::milli> now =
        std::chrono::steady_clock::now().time_since_epoch();
    return now.count();
}

struct StartupStep {
    const char* name;
    double ms;
};

// The steps of the start noted so far; only the first frame reads them.
std::mutex g_steps_mutex;
std::array<StartupStep, 16> g_steps{};
std::size_t g_step_count = 0;

// Measurement aid for bench/run: when TAVROSEL_FIRST_FRAME_FILE is set, the reading of the
// monotonic clock (steady_clock, CLOCK_MONOTONIC on Linux) in milliseconds at the first presented
// frame goes into that file as "monotonic_ms=<n>", followed by one "<step>_ms=<n>" line per noted
// step of the start. The runner subtracts its own reading of the same clock taken just before it
// started the process. The file appears whole (written beside it, then renamed). Unset, nothing
// is written.
void note_first_frame() {
    const double now = monotonic_ms();
    const char* path = std::getenv("TAVROSEL_FIRST_FRAME_FILE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    const std::string target(path);
    const std::string partial = target + ".part";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << std::fixed << "monotonic_ms=" << now << "\n";
        const std::lock_guard lock(g_steps_mutex);
        for (std::size_t i = 0; i < g_step_count; ++i) {
            out << g_steps[i].name << "_ms=" << g_steps[i].ms << "\n";
        }
    }
    (void)platform::replace_file(partial, target);
}

int scaled(int logical, float scale) {
    return static_cast<int>(
        std::lround(static_cast<float>(logical) * (scale > 0.0f ? scale : 1.0f)));
}

} // namespace

void note_startup_step(const char* name) {
    const double now = monotonic_ms();
    const std::lock_guard lock(g_steps_mutex);
    if (g_step_count < g_steps.size()) {
        g_steps[g_step_count++] = {name, now};
    }
}

Status run_window_shell(const WindowOptions& options, platform::Platform& platform,
                        const FrameHostFactory& make_host, std::unique_ptr<FrameHost>& host) {
    if (!options.hardware_acceleration) {
        platform::request_software_rendering();
    }
    g_glfw_error.clear();
    glfwSetErrorCallback(remember_glfw_error);

    ShellSession session;
    if (glfwInit() != GLFW_TRUE) {
        return Error{"Gagal menyiapkan jendela: " + last_glfw_error()};
    }
    session.glfw = true;
    note_startup_step("glfw_init");

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "tavrosel-exam");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "tavrosel-exam");
    GLFWwindow* window =
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        return Error{"Gagal membuka jendela OpenGL: " + last_glfw_error()};
    }
    session.window = window;
    note_startup_step("window");

    float scale_x = 1.0f;
    float scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    glfwSetWindowSizeLimits(window, scaled(options.min_width, scale_x),
                            scaled(options.min_height, scale_y), GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    note_startup_step("gl_context");

    IMGUI_CHECKVERSION();
    ImFontAtlas* fonts = options.font_atlas ? options.font_atlas() : nullptr;
    note_startup_step("fonts_ready");
    ImGui::CreateContext(fonts);
    session.imgui = true;
    // Lab PCs share accounts and folders; the shell keeps no imgui.ini anywhere.
    ImGui::GetIO().IniFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
        return Error{"Gagal menyiapkan antarmuka GLFW."};
    }
    session.glfw_backend = true;
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        return Error{"Gagal menyiapkan renderer OpenGL."};
    }
    session.gl_backend = true;
    note_startup_step("imgui_backends");

    platform.attach_window(window);
    session.platform = &platform;

    host = make_host ? make_host() : nullptr;
    if (!host) {
        return {};
    }
    note_startup_step("app");
    GlTextureMaker textures;
    host->attach_textures(&textures);

    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { g_window_damaged = true; });

    ProbeFile probe_file(std::getenv("TAVROSEL_PROBE_FILE"));
    int frames_without_wait = 1;
    bool first_frame = true;
    std::size_t presented_hash = 0;
    while (true) {
        if (frames_without_wait > 0) {
            --frames_without_wait;
            glfwPollEvents();
        } else {
            const auto before = std::chrono::steady_clock::now();
            glfwWaitEventsTimeout(IDLE_WAIT_SECONDS);
            const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - before;
            if (waited.count() < IDLE_WAIT_SECONDS * 0.9) {
                frames_without_wait = FRAMES_AFTER_INPUT; // woken by an event, not the timer
            }
        }
        platform.dispatch_keyboard_events();
        // The end of the session runs the exit steps in the handler; no frame follows.
        platform.dispatch_session_end();
        if (host->should_close()) {
            break;
        }

        if (glfwWindowShouldClose(window) != 0) {
            if (host->on_close_requested()) {
                break;
            }
            glfwSetWindowShouldClose(window, GLFW_FALSE);
            frames_without_wait = FRAMES_AFTER_INPUT; // the frame opens its exit dialog
        }

        // The first NewFrame of the OpenGL backend makes its device objects and uploads the font
        // texture with them; only a later rebake (a zoom change) needs an upload here. Uploading
        // before that first NewFrame as well left one texture of the size of the atlas behind.
        if (host->before_new_frame() && !first_frame) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        if (first_frame) {
            note_startup_step("fonts");
        }
        ImGui_ImplOpenGL3_NewFrame();
        if (first_frame) {
            note_startup_step("gl_objects");
        }
        // The font pixels now live in the GL texture; the CPU copies (alpha and RGBA) would keep
        // tens of megabytes for nothing. A zoom change bakes them anew.
        ImGui::GetIO().Fonts->ClearTexData();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        probe_file.before_frame();
        host->frame();
        probe_file.after_frame(host->shows_exam());
        ImGui::Render();
        if (first_frame) {
            note_startup_step("frame");
        }

        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        // Most idle frames draw exactly what is on screen already; presenting them again would
        // only burn CPU (a software renderer redraws the whole window). The frame logic above
        // still runs every time; only the unchanged picture is not sent again.
        const std::size_t hash = draw_data_hash(*ImGui::GetDrawData(), fb_width, fb_height);
        if (!first_frame && !g_window_damaged && hash == presented_hash) {
            if (host->should_close()) {
                break;
            }
            continue;
        }
        presented_hash = hash;
        g_window_damaged = false;
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(0.06f, 0.09f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (first_frame) {
            first_frame = false;
            note_first_frame();
        }
        if (host->should_close()) {
            break; // the exit was confirmed in the frame (also past an exit lock)
        }
    }

    host->on_exit();
    host->attach_textures(nullptr); // the pictures' textures go while the context still exists
    // The process ends next. Terminating GLFW would make Mesa unload its driver, and what the
    // driver still holds would then show up as leaks under the sanitizers.
    session.terminate_glfw = false;
    return {};
}

} // namespace tavrosel::app
