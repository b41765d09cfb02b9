#include "app/window_shell.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/gl_font_texture.h"
#include "app/gl_textures.h"
#include "app/probe_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/frame_presenter.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "ui/fonts.h"
#include "ui/soft_renderer.h"
#include "ui/soft_textures.h"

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
// Behind everything, on both paths (navy, as the top bar).
const ImVec4 CLEAR_COLOUR(0.06f, 0.09f, 0.16f, 1.0f);

std::string g_glfw_error;

void remember_glfw_error(int, const char* description) {
    g_glfw_error = description != nullptr ? description : "";
}

std::string last_glfw_error() {
    return g_glfw_error.empty() ? std::string("GLFW tidak memberi keterangan") : g_glfw_error;
}

// GLFW stays initialised from the first attempt to the end of the process. Terminating it would
// make Mesa unload a driver it loaded, and what the driver still holds would show up as leaks
// under the sanitizers; and an attempt that follows would open the display again, which an X
// server that resets when its last client leaves (Xvfb by default) may refuse at that moment.
bool g_glfw_initialised = false;

// Everything the shell must undo, in reverse order, whatever step failed.
struct ShellSession {
    GLFWwindow* window = nullptr;
    bool imgui = false;
    bool glfw_backend = false;
    bool gl_backend = false;
    std::unique_ptr<platform::FramePresenter> presenter; // the CPU path's; holds the window's X/GDI
    platform::Platform* platform = nullptr;

    ~ShellSession() {
        if (platform != nullptr) {
            platform->attach_window(nullptr);
        }
        presenter.reset();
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

namespace {

// Makes the window (and, for Gl, its context, current on this thread). Fills `opened`.
Status open_window(const WindowOptions& options, ShellSession& session, OpenedWindow& opened) {
    glfwDefaultWindowHints(); // a declined attempt's hints must not reach this one
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "tavrosel-exam");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "tavrosel-exam");
    opened.path = options.path;
    if (options.path == RenderPath::Cpu) {
        // No client API: the window keeps the display's own visual, which the presenter needs.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    } else {
        if (const auto refuse = platform::env_var(REFUSE_GL_VARIABLE); refuse && !refuse->empty()) {
            return Error{"Gagal membuka jendela OpenGL: konteks OpenGL 3 ditolak (" +
                         std::string(REFUSE_GL_VARIABLE) + ")"};
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        // Shown once the renderer is known to stay: a declined window must not flash up.
        glfwWindowHint(GLFW_VISIBLE, options.decline_software_gl ? GLFW_FALSE : GLFW_TRUE);
    }
    // A window that may be declined gets its title only once it stays: a second copy, the
    // lockdown and the tests find the client's window by its title, and must never find this
    // one on its way out.
    const bool probe = options.path == RenderPath::Gl && options.decline_software_gl;
    const char* title = probe ? "" : options.title.c_str();
    if (options.path == RenderPath::Cpu) {
        GLFWwindow* window =
            glfwCreateWindow(options.width, options.height, title, nullptr, nullptr);
        if (window == nullptr) {
            return Error{"Gagal membuka jendela: " + last_glfw_error()};
        }
        session.window = window;
        note_startup_step("window");
        auto presenter = platform::open_frame_presenter(window);
        if (!presenter) {
            return Error{"Gagal menyiapkan gambar tanpa OpenGL: " + presenter.error().message};
        }
        session.presenter = std::move(presenter).value();
        opened.shared_memory = session.presenter->method() == platform::PresentMethod::SharedMemory;
        note_startup_step("presenter");
        return {};
    }

    // Each way of making the context in turn; one that fails leaves its reason for the log.
    const std::span<const platform::GlContextApi> apis = platform::gl_context_apis();
    for (std::size_t i = 0; i < apis.size() && session.window == nullptr; ++i) {
        const bool egl = apis[i] == platform::GlContextApi::Egl;
        glfwWindowHint(GLFW_CONTEXT_CREATION_API,
                       egl ? GLFW_EGL_CONTEXT_API : GLFW_NATIVE_CONTEXT_API);
        g_glfw_error.clear();
        GLFWwindow* window =
            glfwCreateWindow(options.width, options.height, title, nullptr, nullptr);
        std::string failure;
        if (window == nullptr) {
            failure = last_glfw_error();
        } else {
            glfwMakeContextCurrent(window);
            // A context that answers nothing (a GL library that does not reach it) is no context.
            if (glGetString(GL_RENDERER) == nullptr) {
                failure = "konteks tidak menjawab";
                glfwMakeContextCurrent(nullptr);
                glfwDestroyWindow(window);
                window = nullptr;
            }
        }
        const std::string name(platform::gl_context_api_name(apis[i]));
        if (window == nullptr) {
            if (!opened.gl_context_failures.empty()) {
                opened.gl_context_failures += "; ";
            }
            opened.gl_context_failures += name;
            opened.gl_context_failures += " gagal: ";
            opened.gl_context_failures += failure;
            continue;
        }
        session.window = window;
        opened.gl_context_api = name;
    }
    if (session.window == nullptr) {
        return Error{"Gagal membuka jendela OpenGL: " + opened.gl_context_failures};
    }
    GLFWwindow* window = session.window;
    note_startup_step("window");

    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    opened.gl_renderer = renderer != nullptr ? renderer : "";
    if (options.decline_software_gl && is_software_gl_renderer(opened.gl_renderer)) {
        return Error{"OpenGL hanya digambar perangkat lunak (" + opened.gl_renderer + ")"};
    }
    if (probe) {
        glfwSetWindowTitle(window, options.title.c_str());
        glfwShowWindow(window);
    }
    glfwSwapInterval(1);
    note_startup_step("gl_context");
    return {};
}

// Draws and shows one frame of the CPU path. `damaged`: the window lost its picture, which the
// canvas still holds, so all of it goes out again. False when the window did not get the frame
// (minimised, no canvas, refused): the next frame must go out even if it draws the same.
bool present_cpu_frame(GLFWwindow* window, ShellSession& session, ui::SoftRenderer& renderer,
                       bool damaged) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (width <= 0 || height <= 0) {
        return false; // minimised: nothing to show
    }
    auto canvas = session.presenter->canvas(width, height);
    if (!canvas) {
        // Out of memory for a new size: the next frame tries again, the window keeps its picture.
        renderer.invalidate();
        return false;
    }
    const std::span<const platform::PixelRect> changed =
        renderer.render(*ImGui::GetDrawData(), canvas.value());
    const platform::PixelRect whole{0, 0, width, height};
    const Status shown = damaged ? session.presenter->present(std::span(&whole, 1))
                                 : session.presenter->present(changed);
    if (!shown) {
        // The window may hold anything now; the next frame draws and sends all of it.
        renderer.invalidate();
        return false;
    }
    return true;
}

} // namespace

Status run_window_shell(const WindowOptions& options, platform::Platform& platform,
                        const FrameHostFactory& make_host, std::unique_ptr<FrameHost>& host) {
    const bool gl = options.path == RenderPath::Gl;
    g_glfw_error.clear();
    glfwSetErrorCallback(remember_glfw_error);
    if (gl && !options.hardware_acceleration) {
        // Mesa reads LIBGL_ALWAYS_SOFTWARE when the display is opened: one kept from the attempt
        // before must be closed first.
        if (g_glfw_initialised) {
            glfwTerminate();
            g_glfw_initialised = false;
        }
        platform::request_software_rendering();
    }

    ShellSession session;
    // Destroyed before the session, which takes the context its texture needs with it.
    GlFontTexture gl_fonts;
    if (!g_glfw_initialised) {
        // libX11 sets up the keyboard's text input inside glfwInit.
        const platform::TextInputSetup text_input = platform::prepare_text_input();
        if (glfwInit() != GLFW_TRUE) {
            return Error{"Gagal menyiapkan jendela: " + last_glfw_error()};
        }
        g_glfw_initialised = true;
    }
    note_startup_step("glfw_init");

    OpenedWindow opened;
    if (Status made = open_window(options, session, opened); !made) {
        return made;
    }
    GLFWwindow* window = session.window;

    float scale_x = 1.0f;
    float scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    glfwSetWindowSizeLimits(window, scaled(options.min_width, scale_x),
                            scaled(options.min_height, scale_y), GLFW_DONT_CARE, GLFW_DONT_CARE);

    IMGUI_CHECKVERSION();
    ImFontAtlas* fonts = options.font_atlas ? options.font_atlas() : nullptr;
    note_startup_step("fonts_ready");
    ImGui::CreateContext(fonts);
    session.imgui = true;
    // Lab PCs share accounts and folders; the shell keeps no imgui.ini anywhere.
    ImGui::GetIO().IniFilename = nullptr;
    ui::SoftRendererOptions soft_options;
    soft_options.clear_colour = CLEAR_COLOUR;
    ui::SoftRenderer soft(soft_options);
    if (gl) {
        if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
            return Error{"Gagal menyiapkan antarmuka GLFW."};
        }
        session.glfw_backend = true;
        if (!ImGui_ImplOpenGL3_Init("#version 130")) {
            return Error{"Gagal menyiapkan renderer OpenGL."};
        }
        session.gl_backend = true;
        if (!gl_fonts.make_backend_objects()) {
            return Error{"Gagal menyiapkan renderer OpenGL."};
        }
    } else {
        if (!ImGui_ImplGlfw_InitForOther(window, true)) {
            return Error{"Gagal menyiapkan antarmuka GLFW."};
        }
        session.glfw_backend = true;
        ui::SoftRenderer::install(ImGui::GetIO());
        // The CPU path reads the atlas's alpha itself, so it stays (only the RGBA copy goes).
        // Without a baked atlas the host's first before_new_frame bakes it.
        if (fonts != nullptr && !soft.set_font_atlas(*fonts)) {
            return Error{"Gagal menyiapkan huruf untuk gambar tanpa OpenGL."};
        }
    }
    note_startup_step("imgui_backends");

    platform.attach_window(window);
    session.platform = &platform;

    host = make_host ? make_host(opened) : nullptr;
    if (!host) {
        return {};
    }
    note_startup_step("app");
    // Pictures become textures of whichever path draws; the CPU renderer outlives its maker.
    GlTextureMaker gl_textures;
    ui::SoftTextureMaker soft_textures(soft);
    host->attach_textures(gl ? static_cast<ui::TextureMaker*>(&gl_textures) : &soft_textures);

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

        bool rebaked = host->before_new_frame();
        if (ui::fonts_pending()) {
            // The last frame asked for a text size that was not baked (a screen opened) and drew
            // it scaled from another: bake it in before this frame, at the same zoom.
            rebaked = ui::build_fonts(*ImGui::GetIO().Fonts, ui::zoom()) || rebaked;
        }
        if (gl) {
            // The shell uploads the atlas itself, as one channel (see GlFontTexture). A failed
            // upload leaves text blank rather than end an exam; the next rebake tries again.
            if (first_frame || rebaked) {
                (void)gl_fonts.upload(*ImGui::GetIO().Fonts);
            }
            if (first_frame) {
                note_startup_step("fonts");
            }
            ImGui_ImplOpenGL3_NewFrame();
            if (first_frame) {
                note_startup_step("gl_objects");
            }
            // The font pixels now live in the GL texture; the CPU copy would keep megabytes for
            // nothing. A zoom change bakes them anew.
            ImGui::GetIO().Fonts->ClearTexData();
        } else {
            // A rebake makes new pixels: hand them over again (which also redraws the whole
            // frame). Should that fail, the frame goes on without text rather than end an exam.
            if (rebaked || (first_frame && fonts == nullptr)) {
                (void)soft.set_font_atlas(*ImGui::GetIO().Fonts);
            }
            if (first_frame) {
                note_startup_step("fonts");
            }
        }
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        probe_file.before_frame();
        host->frame();
        probe_file.after_frame(host->shows_exam());
        ImGui::Render();
        if (first_frame) {
            note_startup_step("frame");
        }
        if (ui::fonts_pending()) {
            // This frame drew a size scaled that the next bakes: draw that one without waiting.
            frames_without_wait = std::max(frames_without_wait, 1);
        }

        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        // Most idle frames draw exactly what is on screen already; presenting them again would
        // only burn CPU (a software renderer redraws the whole window). The frame logic above
        // still runs every time; only the unchanged picture is not sent again.
        const std::size_t hash = draw_data_hash(*ImGui::GetDrawData(), fb_width, fb_height);
        if (!first_frame && !g_window_damaged && !rebaked && hash == presented_hash) {
            if (host->should_close()) {
                break;
            }
            continue;
        }
        presented_hash = hash;
        const bool damaged = g_window_damaged;
        g_window_damaged = false;
        if (gl) {
            glViewport(0, 0, fb_width, fb_height);
            glClearColor(CLEAR_COLOUR.x, CLEAR_COLOUR.y, CLEAR_COLOUR.z, CLEAR_COLOUR.w);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
        } else {
            if (!present_cpu_frame(window, session, soft, damaged && !first_frame)) {
                g_window_damaged = true;
            }
        }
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
    return {};
}

} // namespace tavrosel::app
