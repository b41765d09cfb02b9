#include "app/window_shell.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "platform/linux/linux_platform.h"

namespace tavrosel::app {

namespace {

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
    platform::LinuxPlatform* platform = nullptr;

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

int scaled(int logical, float scale) {
    return static_cast<int>(
        std::lround(static_cast<float>(logical) * (scale > 0.0f ? scale : 1.0f)));
}

} // namespace

Status run_window_shell(const WindowOptions& options, platform::LinuxPlatform& platform,
                        const FrameHostFactory& make_host, std::unique_ptr<FrameHost>& host) {
    if (!options.hardware_acceleration) {
        // Mesa picks its software rasteriser when this is set before the display is opened.
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    g_glfw_error.clear();
    glfwSetErrorCallback(remember_glfw_error);

    ShellSession session;
    if (glfwInit() != GLFW_TRUE) {
        return Error{"Gagal menyiapkan jendela: " + last_glfw_error()};
    }
    session.glfw = true;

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

    float scale_x = 1.0f;
    float scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    glfwSetWindowSizeLimits(window, scaled(options.min_width, scale_x),
                            scaled(options.min_height, scale_y), GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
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

    platform.attach_window(window);
    session.platform = &platform;

    host = make_host ? make_host() : nullptr;
    if (!host) {
        return {};
    }

    int frames_without_wait = 1;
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

        if (glfwWindowShouldClose(window) != 0) {
            if (host->on_close_requested()) {
                break;
            }
            glfwSetWindowShouldClose(window, GLFW_FALSE);
            frames_without_wait = FRAMES_AFTER_INPUT; // the frame opens its exit dialog
        }

        if (host->before_new_frame()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        host->frame();
        ImGui::Render();

        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(0.06f, 0.09f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (host->should_close()) {
            break; // the exit was confirmed in the frame (also past an exit lock)
        }
    }

    host->on_exit();
    // The process ends next. Terminating GLFW would make Mesa unload its driver, and what the
    // driver still holds would then show up as leaks under the sanitizers.
    session.terminate_glfw = false;
    return {};
}

} // namespace tavrosel::app
