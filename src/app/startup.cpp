#include "app/startup.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/platform.h"

namespace tavrosel::app {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::string_view(s).substr(0, prefix.size()) == prefix;
}

} // namespace

// An empty line gives an empty list; otherwise the list starts with a program element, which is
// empty when the line begins with a blank. For "C:\My App\a.exe" --token="x y" the quotes vanish
// and the blanks inside them stay, giving C:\My App\a.exe and --token=x y.
std::vector<std::string> split_windows_command_line(std::string_view line) {
    std::vector<std::string> args;
    if (line.empty()) {
        return args;
    }
    size_t i = 0;

    // The program path ends at the first unquoted blank; quotes only toggle, no escapes.
    std::string program;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (is_blank(c) && !quoted) {
            break;
        } else {
            program += c;
        }
    }
    args.push_back(std::move(program));

    while (true) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        // Trailing blanks end here, before an empty argument could be added. An explicit "" still
        // gets past this point and yields an empty argument.
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (c == '\\') {
                // The whole run must be counted first, because its meaning depends on the
                // character after it. Three backslashes and a quote give one backslash and a
                // literal quote (3 / 2 = 1, remainder 1); four give two backslashes and toggle
                // quoting.
                size_t count = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                    } else {
                        quoted = !quoted;
                    }
                    ++i;
                } else {
                    arg.append(count, '\\');
                }
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
            } else if (is_blank(c) && !quoted) {
                break;
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

StartupOptions scan_command_line(const std::vector<std::string>& args) {
    static constexpr std::string_view TOKEN_EQ = "--token=";
    static constexpr std::string_view BASE_URL_EQ = "--base-url=";
    static constexpr std::string_view RENDERER_EQ = "--renderer=";
    StartupOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_next = i + 1 < args.size();
        if (starts_with(arg, TOKEN_EQ)) {
            options.token = arg.substr(TOKEN_EQ.size());
        } else if (arg == "--token" && has_next) {
            options.token = args[++i];
        } else if (starts_with(arg, BASE_URL_EQ)) {
            options.base_url = arg.substr(BASE_URL_EQ.size());
        } else if (arg == "--base-url" && has_next) {
            options.base_url = args[++i];
        } else if (arg == "--windowed") {
            options.windowed = true;
        } else if (starts_with(arg, RENDERER_EQ)) {
            if (auto choice = storage::parse_renderer_choice(arg.substr(RENDERER_EQ.size()))) {
                options.renderer = choice;
            }
        } else if (arg == "--renderer" && has_next) {
            if (auto choice = storage::parse_renderer_choice(args[++i])) {
                options.renderer = choice;
            }
        }
    }
    return options;
}

std::optional<std::string> update_leftover_path(std::string_view exe_path) {
    const size_t sep = exe_path.find_last_of("/\\");
    const size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
    const std::string_view name = exe_path.substr(name_start);
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.find_last_of('.');
    // The dot position is relative to the name, so name_start is added: C:\app\exam.exe has 7 + 4
    // = 11, which keeps C:\app\exam. A dot in a folder name does not count, because just the name
    // was searched.
    std::string stem(exe_path.substr(
        0, dot == std::string_view::npos || dot == 0 ? exe_path.size() : name_start + dot));
    return stem + ".exe.old";
}

void remove_update_leftover(platform::Platform& platform) {
    const auto leftover = update_leftover_path(platform.executable_path());
    if (!leftover) {
        return;
    }
    std::error_code ec;
    const auto path = platform::fs_path(*leftover);
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || std::filesystem::is_directory(status) || !std::filesystem::exists(status)) {
        return;
    }
    std::filesystem::remove(path, ec);
}

std::vector<WindowAttempt> window_attempts(storage::RendererChoice choice) {
    switch (choice) {
    case storage::RendererChoice::Gl:
        return {{RenderPath::Gl, true, false}, {RenderPath::Gl, false, false}};
    case storage::RendererChoice::Cpu:
        return {{RenderPath::Cpu, true, false}};
    case storage::RendererChoice::Auto:
        break;
    }
    return {{RenderPath::Gl, true, true}, {RenderPath::Cpu, true, false}};
}

int run_window_attempts(const std::vector<WindowAttempt>& attempts,
                        const std::function<Status(const WindowAttempt&)>& open_window) {
    int ran = 0;
    for (const WindowAttempt& attempt : attempts) {
        ++ran;
        if (open_window(attempt).ok()) {
            break;
        }
    }
    return ran;
}

std::string render_path_log_message(const OpenedWindow& opened,
                                    const std::string& previous_failure) {
    std::string message;
    if (opened.path == RenderPath::Gl) {
        message = "Antarmuka digambar dengan OpenGL (" +
                  (opened.gl_renderer.empty() ? std::string("penggambar tidak diketahui")
                                              : opened.gl_renderer);
        if (!opened.gl_context_api.empty()) {
            message += ", " + opened.gl_context_api;
        }
        if (!opened.gl_context_failures.empty()) {
            message += "; " + opened.gl_context_failures;
        }
        message += ")";
    } else {
        message = std::string("Antarmuka digambar oleh CPU tanpa OpenGL (") +
                  (opened.shared_memory ? "memori bersama" : "disalin ke layar") + ")";
    }
    if (!previous_failure.empty()) {
        message += "; percobaan sebelumnya: " + previous_failure;
    }
    return message;
}

bool is_software_gl_renderer(std::string_view renderer) {
    // Mesa names its rasterisers in the renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)",
    // "softpipe", "Software Rasterizer" for the old swrast); Windows' built-in OpenGL 1.1 says
    // "GDI Generic". A hardware driver's string names its chip.
    static constexpr std::string_view SOFTWARE[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                                    "GDI Generic", "swrast"};
    for (std::string_view name : SOFTWARE) {
        if (renderer.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace tavrosel::app
