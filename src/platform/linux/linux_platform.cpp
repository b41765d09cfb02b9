#include "platform/linux/linux_platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/linux/x11_connection.h"

extern char** environ;

namespace tavrosel::platform {

// ---- sections: helpers, single instance, own window, keyboard, devices, dialog, processes, end
// of the session ----

namespace {

std::string system_error_text(int err) { return std::strerror(err); }

std::optional<std::string> read_trimmed(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool wayland_session() {
    const auto session = env_var("XDG_SESSION_TYPE");
    return env_var("WAYLAND_DISPLAY").has_value() || (session && *session == "wayland");
}

std::string safe_file_part(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        out += plain ? c : '_';
    }
    return out;
}

// Where the per-session lock lives: XDG_RUNTIME_DIR is private to the user; without it a private
// folder of ours in the temporary directory.
std::optional<std::string> lock_dir() {
    if (const auto runtime = env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        struct stat st {};
        if (::stat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
            return *runtime;
        }
    }
    const std::string dir = temp_dir() + "/tavrosel-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return std::nullopt;
    }
    return dir;
}

// Runs `program` with stdout captured, waiting for it to end. Nothing when it cannot start.
struct Captured {
    int exit_code = -1;
    std::string out;
};

std::optional<Captured> run_captured(const std::string& program,
                                     const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    Captured result;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::string> first_line(const std::string& out) {
    std::string path = out.substr(0, out.find('\n'));
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::unique_ptr<Platform> make_system_platform() { return std::make_unique<LinuxPlatform>(); }

namespace {

// The session's end as the SIGTERM handler leaves it for the UI thread: 0 nothing, 1 announced,
// 2 handed to the handler. Lock-free, so the handler may touch it from any thread.
std::atomic<int> g_session_end{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The handler is installed by the first platform alive and the old one put back by the last
// (tests make several; the client one). UI thread only.
struct sigaction g_previous_sigterm {};
int g_platforms_alive = 0;
bool g_sigterm_installed = false;

// Only async-signal-safe work here: the UI thread runs the exit steps at its next loop.
void on_sigterm(int signal_number) {
    int expected = 0;
    if (!g_session_end.compare_exchange_strong(expected, 1)) {
        // A second request while the exit steps run, or while the UI thread is stuck (a modal
        // file dialog): end the way the signal's default would, so a stop never hangs.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
    }
}

} // namespace

LinuxPlatform::LinuxPlatform() {
    // logind and systemd end a session's processes with SIGTERM (SIGKILL follows later), which by
    // default ends the client at once: no kiosk_off, active_session.json left behind.
    if (g_platforms_alive++ == 0) {
        struct sigaction action {};
        action.sa_handler = on_sigterm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_session_end = 0;
        g_sigterm_installed = ::sigaction(SIGTERM, &action, &g_previous_sigterm) == 0;
    }
}

LinuxPlatform::~LinuxPlatform() {
    if (--g_platforms_alive == 0 && g_sigterm_installed) {
        ::sigaction(SIGTERM, &g_previous_sigterm, nullptr);
        g_sigterm_installed = false;
    }
    x11_.reset();
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
    }
}

void LinuxPlatform::attach_window(GLFWwindow* window) { window_ = window; }

// ---- single instance ----

std::string single_instance_lock_path(const std::string& runtime_dir, const std::string& name,
                                      const std::string& display) {
    std::string base = name;
    const std::string local = "Local\\";
    if (base.compare(0, local.size(), local) == 0) {
        base = base.substr(local.size());
    }
    std::string file = safe_file_part(base);
    if (!display.empty()) {
        file += "-" + safe_file_part(display);
    }
    return runtime_dir + "/" + file + ".lock";
}

bool LinuxPlatform::acquire_single_instance(const std::string& name) {
    if (lock_fd_ >= 0) {
        return true;
    }
    const auto dir = lock_dir();
    if (!dir) {
        return false;
    }
    std::string display = env_var("WAYLAND_DISPLAY").value_or(env_var("DISPLAY").value_or(""));
    const std::string path = single_instance_lock_path(*dir, name, display);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    // flock ends with the process however it ends, so a crashed copy never blocks the next.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock_fd_ = fd;
    return true;
}

bool LinuxPlatform::raise_window_by_title(const std::string& title) {
    if (!x11_) {
        x11_ = X11Connection::open();
    }
    return x11_ && x11_->raise_window_by_title(title);
}

// ---- own window ----

bool LinuxPlatform::own_window_open() { return window_ != nullptr; }

void LinuxPlatform::set_maximized(bool on) {
    if (window_ == nullptr) {
        return;
    }
    if (on) {
        if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED) != 0) {
            glfwRestoreWindow(window_);
        }
        glfwMaximizeWindow(window_);
    } else if (glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0) {
        glfwRestoreWindow(window_);
    }
}

void LinuxPlatform::set_topmost(bool on) {
    if (window_ != nullptr) {
        glfwSetWindowAttrib(window_, GLFW_FLOATING, on ? GLFW_TRUE : GLFW_FALSE);
    }
}

// X11 has no way to keep a window out of screenshots.
bool LinuxPlatform::set_capture_excluded(bool) { return false; }

bool LinuxPlatform::window_minimized() {
    return window_ != nullptr && glfwGetWindowAttrib(window_, GLFW_ICONIFIED) != 0;
}

bool LinuxPlatform::window_focused() {
    return window_ != nullptr && glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
}

void LinuxPlatform::restore_window() {
    if (window_ != nullptr) {
        glfwRestoreWindow(window_);
    }
}

void LinuxPlatform::bring_to_front() {
    if (window_ != nullptr) {
        glfwShowWindow(window_);
        glfwFocusWindow(window_);
    }
}

// ---- keyboard ----

bool LinuxPlatform::install_keyboard_hook(KeyFilter filter) {
    if (wayland_session()) {
        return false;
    }
    if (!x11_) {
        x11_ = X11Connection::open();
    }
    if (!x11_) {
        return false;
    }
    hook_filter_ = std::move(filter);
    if (!x11_->keys_grabbed() && x11_->grab_keys() == 0) {
        hook_filter_ = nullptr;
        return false;
    }
    return true;
}

void LinuxPlatform::remove_keyboard_hook() {
    if (x11_) {
        x11_->ungrab_keys();
    }
    hook_filter_ = nullptr;
}

bool LinuxPlatform::keyboard_hook_installed() { return x11_ && x11_->keys_grabbed(); }

void LinuxPlatform::dispatch_keyboard_events() {
    if (x11_ && x11_->keys_grabbed()) {
        x11_->dispatch(hook_filter_);
    }
}

bool LinuxPlatform::alt_down() {
    if (!x11_) {
        x11_ = X11Connection::open();
    }
    return x11_ && x11_->alt_down();
}

bool LinuxPlatform::ctrl_down() {
    if (!x11_) {
        x11_ = X11Connection::open();
    }
    return x11_ && x11_->ctrl_down();
}

// ---- devices ----

int LinuxPlatform::monitor_count() {
    int count = 0;
    if (glfwGetMonitors(&count) == nullptr) {
        return 0;
    }
    return count;
}

std::optional<int> battery_percent_in(const std::string& power_supply_dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(power_supply_dir, ec);
    if (ec) {
        return std::nullopt;
    }
    int sum = 0;
    int batteries = 0;
    for (const auto& entry : it) {
        const auto& dir = entry.path();
        if (read_trimmed(dir / "type").value_or("") != "Battery") {
            continue;
        }
        // Mice and headsets report scope "Device"; only the system's own batteries count.
        if (read_trimmed(dir / "scope").value_or("System") == "Device" ||
            read_trimmed(dir / "present").value_or("1") == "0") {
            continue;
        }
        const auto capacity = read_trimmed(dir / "capacity");
        if (!capacity || capacity->empty()) {
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(capacity->c_str(), &end, 10);
        if (end == capacity->c_str() || *end != '\0') {
            continue;
        }
        sum += static_cast<int>(value < 0 ? 0 : (value > 100 ? 100 : value));
        ++batteries;
    }
    if (batteries == 0) {
        return std::nullopt;
    }
    return (sum + batteries / 2) / batteries;
}

std::optional<int> LinuxPlatform::battery_percent() {
    return battery_percent_in("/sys/class/power_supply");
}

LocalTime LinuxPlatform::local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (::localtime_r(&now, &parts) == nullptr) {
        return {};
    }
    return LocalTime{parts.tm_hour, parts.tm_min};
}

// ---- dialog ----

std::optional<std::string> LinuxPlatform::open_image_file_dialog(const std::string& title) {
    // The title travels as one argument of its own: no shell ever sees it.
    static const std::string IMAGE_FILTER = "Gambar QR (*.png;*.jpg;*.jpeg;*.bmp)";
    static const std::string ALL_FILTER = "Semua File (*.*)";
    if (auto zenity =
            run_captured("zenity", {"--file-selection", "--title=" + title,
                                    "--file-filter=" + IMAGE_FILTER +
                                        " | *.png *.jpg *.jpeg *.bmp *.PNG *.JPG *.JPEG *.BMP",
                                    "--file-filter=" + ALL_FILTER + " | *"})) {
        if (zenity->exit_code != 0) {
            return std::nullopt; // cancelled, or zenity cannot show a window
        }
        return first_line(zenity->out);
    }
    const std::string start = env_var("HOME").value_or(".");
    if (auto kdialog =
            run_captured("kdialog", {"--title", title, "--getopenfilename", start,
                                     "*.png *.jpg *.jpeg *.bmp *.PNG *.JPG *.JPEG *.BMP|" +
                                         IMAGE_FILTER + "\n*|" + ALL_FILTER})) {
        if (kdialog->exit_code != 0) {
            return std::nullopt;
        }
        return first_line(kdialog->out);
    }
    return std::nullopt;
}

// ---- processes ----

Status LinuxPlatform::spawn_detached(const std::string& program,
                                     const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No terminal and none of our streams: the child lives on after we end.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigfillset(&default_signals);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                       POSIX_SPAWN_SETSIGDEF));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return Error{system_error_text(rc)};
    }
    // The child stays ours until it ends; reap it so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

std::string LinuxPlatform::executable_path() { return program_path(); }

// ---- end of the session ----

void LinuxPlatform::on_session_end(std::function<void()> handler) {
    session_end_handler_ = std::move(handler);
}

void LinuxPlatform::dispatch_session_end() {
    int announced = 1;
    if (!session_end_handler_ || !g_session_end.compare_exchange_strong(announced, 2)) {
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const std::function<void()> handler = session_end_handler_;
    handler();
}

} // namespace tavrosel::platform
