#include "platform/windows/windows_platform.h"

#include <atomic>
#include <functional>
#include <set>

#include <windows.h>
// windows.h first: these need its types.
#include <commdlg.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/environment.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide.h"

namespace tavrosel::platform {

// ---- sections: state, session end, single instance, own window, keyboard, devices, dialog,
// processes ----

using windows::last_error_text;
using windows::to_utf8;
using windows::to_wide;

namespace {

// SetWindowDisplayAffinity's values; the SDK of mingw-w64 may lack the newer one.
constexpr DWORD AFFINITY_NONE = 0x00;
constexpr DWORD AFFINITY_EXCLUDE_FROM_CAPTURE = 0x11;

} // namespace

struct WindowsPlatform::State {
    HANDLE instance_mutex = nullptr;
    GLFWwindow* glfw_window = nullptr;
    HWND window = nullptr;
    HHOOK hook = nullptr;
    KeyFilter filter;
    // Virtual-key codes whose key-down was swallowed and whose key-up is still to come.
    std::set<DWORD> swallowed_down;
    std::function<void()> session_end_handler;
    bool session_end_announced = false; // WM_ENDSESSION(TRUE) came
    bool session_ended = false;         // and was handed to the handler
};

namespace {

// The hook procedure is a plain callback without context: it finds the platform that installed
// it here. Only the UI thread installs, removes and runs the hook.
std::atomic<WindowsPlatform::State*> g_hook_state{nullptr};

bool is_key_down(WPARAM message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool is_key_up(WPARAM message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM data) {
    WindowsPlatform::State* state = g_hook_state.load();
    if (code < 0 || state == nullptr || !state->filter) {
        return CallNextHookEx(nullptr, code, message, data);
    }
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (is_key_up(message) && state->swallowed_down.erase(key->vkCode) > 0) {
        return 1; // the release of a swallowed press: nobody saw the press
    }
    KeyEvent event;
    event.hook_code = code;
    event.message = static_cast<std::uint32_t>(message);
    event.vk_code = key->vkCode;
    event.flags = key->flags;
    if (state->filter(event)) {
        if (is_key_down(message)) {
            state->swallowed_down.insert(key->vkCode);
        }
        return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// ---- session end ----

// The window procedure that takes the session's end from the system, in front of GLFW's. Like
// the hook procedure it has no context: the window's platform is here, and the procedure it took
// the place of is a property of the window itself. That one outlives the platform's hold on the
// window: when another procedure was put in front of ours meanwhile, ours cannot be taken out of
// the chain and must still pass everything on. UI thread only.
WindowsPlatform::State* g_window_state = nullptr;
constexpr const wchar_t* PREVIOUS_PROC_PROPERTY = L"TavroselExamPreviousWndProc";

// Hands an announced end to the handler, once.
void run_session_end(WindowsPlatform::State& state) {
    if (!state.session_end_announced || state.session_ended || !state.session_end_handler) {
        return;
    }
    state.session_ended = true;
    // A copy: the handler may replace itself while it runs.
    const std::function<void()> handler = state.session_end_handler;
    handler();
}

LRESULT CALLBACK session_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, PREVIOUS_PROC_PROPERTY));
    const auto pass_on = [&] {
        return previous != nullptr ? CallWindowProcW(previous, window, message, w, l)
                                   : DefWindowProcW(window, message, w, l);
    };
    if (message == WM_NCDESTROY) {
        RemovePropW(window, PREVIOUS_PROC_PROPERTY); // the window's last message
        return pass_on();
    }
    WindowsPlatform::State* state = g_window_state;
    if (state == nullptr || window != state->window) {
        return pass_on();
    }
    if (message == WM_QUERYENDSESSION) {
        // Never refused nor delayed: a client that holds a log-off or shutdown up gets a dialog
        // in front of the whole lab's "end now", and is killed anyway.
        return TRUE;
    }
    if (message == WM_ENDSESSION) {
        // TRUE: the session ends, and the system may end this process as soon as this message
        // returns, so the exit steps run here and now (no later frame comes). FALSE: another
        // program refused it; the session goes on and so does the client.
        if (w != FALSE) {
            state->session_end_announced = true;
            run_session_end(*state);
        }
        return 0;
    }
    return pass_on();
}

} // namespace

std::unique_ptr<Platform> make_system_platform() { return std::make_unique<WindowsPlatform>(); }

WindowsPlatform::WindowsPlatform() : state_(std::make_unique<State>()) {}

WindowsPlatform::~WindowsPlatform() {
    attach_window(nullptr);
    remove_keyboard_hook();
    if (state_->instance_mutex != nullptr) {
        CloseHandle(state_->instance_mutex);
    }
}

void WindowsPlatform::attach_window(GLFWwindow* window) {
    // The previous window's procedure goes back before the window goes (the shell hands over
    // nullptr before it destroys it); put back only if nobody took its place after us, which
    // would otherwise lose their procedure.
    HWND old = state_->window;
    if (old != nullptr && IsWindow(old) != FALSE &&
        GetWindowLongPtrW(old, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(session_window_proc)) {
        SetWindowLongPtrW(old, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(GetPropW(old, PREVIOUS_PROC_PROPERTY)));
        RemovePropW(old, PREVIOUS_PROC_PROPERTY);
    }
    if (g_window_state == state_.get()) {
        g_window_state = nullptr;
    }
    state_->glfw_window = window;
    state_->window = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (state_->window != nullptr) {
        const LONG_PTR previous = GetWindowLongPtrW(state_->window, GWLP_WNDPROC);
        if (previous == reinterpret_cast<LONG_PTR>(session_window_proc)) {
            g_window_state = state_.get(); // already in front (another platform left it there)
            return;
        }
        // The property first: a message may come as soon as the procedure is in place.
        if (previous != 0 && SetPropW(state_->window, PREVIOUS_PROC_PROPERTY,
                                      reinterpret_cast<HANDLE>(previous)) != FALSE) {
            if (SetWindowLongPtrW(state_->window, GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(session_window_proc)) != 0) {
                g_window_state = state_.get();
            } else {
                RemovePropW(state_->window, PREVIOUS_PROC_PROPERTY); // GLFW's procedure alone
            }
        }
    }
}

void WindowsPlatform::on_session_end(std::function<void()> handler) {
    state_->session_end_handler = std::move(handler);
}

// Only an end that came before any handler was set is left for the loop; the window procedure
// hands every other one over itself.
void WindowsPlatform::dispatch_session_end() { run_session_end(*state_); }

// ---- single instance ----

bool WindowsPlatform::acquire_single_instance(const std::string& name) {
    if (state_->instance_mutex != nullptr) {
        return true;
    }
    HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(name).c_str());
    if (mutex == nullptr) {
        return false; // counts as a second instance
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    // Held, never released, until the handle closes with the platform at the end of the process.
    state_->instance_mutex = mutex;
    return true;
}

bool WindowsPlatform::raise_window_by_title(const std::string& title) {
    HWND other = FindWindowW(nullptr, to_wide(title).c_str());
    if (other == nullptr) {
        return false;
    }
    ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
    return true;
}

// ---- the client's own window ----

bool WindowsPlatform::own_window_open() {
    return state_->window != nullptr && IsWindow(state_->window) != FALSE;
}

void WindowsPlatform::set_maximized(bool on) {
    if (own_window_open()) {
        ShowWindow(state_->window, on ? SW_SHOWMAXIMIZED : SW_RESTORE);
    }
}

void WindowsPlatform::set_topmost(bool on) {
    if (own_window_open()) {
        SetWindowPos(state_->window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
}

bool WindowsPlatform::set_capture_excluded(bool on) {
    if (!own_window_open()) {
        return false;
    }
    return SetWindowDisplayAffinity(state_->window,
                                    on ? AFFINITY_EXCLUDE_FROM_CAPTURE : AFFINITY_NONE) != FALSE;
}

bool WindowsPlatform::window_minimized() {
    return own_window_open() && IsIconic(state_->window) != FALSE;
}

bool WindowsPlatform::window_focused() {
    return own_window_open() && GetForegroundWindow() == state_->window;
}

void WindowsPlatform::restore_window() {
    if (own_window_open()) {
        ShowWindow(state_->window, SW_RESTORE);
    }
}

void WindowsPlatform::bring_to_front() {
    if (own_window_open()) {
        SetForegroundWindow(state_->window); // a refusal by the system is not examined
    }
}

// ---- keyboard hook ----

bool WindowsPlatform::install_keyboard_hook(KeyFilter filter) {
    state_->filter = std::move(filter);
    if (state_->hook == nullptr) {
        // Low-level hooks run in the installing process, so no module handle is needed; a system
        // that asks for one anyway (ERROR_HOOK_NEEDS_HMOD) gets the executable's.
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
        if (hook == nullptr) {
            hook =
                SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, GetModuleHandleW(nullptr), 0);
        }
        if (hook == nullptr) {
            state_->filter = nullptr;
            return false;
        }
        state_->hook = hook;
        state_->swallowed_down.clear();
    }
    g_hook_state.store(state_.get());
    return true;
}

void WindowsPlatform::remove_keyboard_hook() {
    if (state_->hook != nullptr) {
        UnhookWindowsHookEx(state_->hook);
        state_->hook = nullptr;
    }
    State* self = state_.get();
    g_hook_state.compare_exchange_strong(self, nullptr);
    state_->filter = nullptr;
    state_->swallowed_down.clear();
}

bool WindowsPlatform::keyboard_hook_installed() { return state_->hook != nullptr; }

bool WindowsPlatform::alt_down() { return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0; }

bool WindowsPlatform::ctrl_down() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

// ---- devices ----

int WindowsPlatform::monitor_count() { return GetSystemMetrics(SM_CMONITORS); }

std::optional<int> WindowsPlatform::battery_percent() {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) {
        return std::nullopt;
    }
    constexpr BYTE NO_SYSTEM_BATTERY = 128;
    constexpr BYTE UNKNOWN = 255;
    if ((status.BatteryFlag & NO_SYSTEM_BATTERY) != 0 || status.BatteryFlag == UNKNOWN ||
        status.BatteryLifePercent == UNKNOWN || status.BatteryLifePercent > 100) {
        return std::nullopt;
    }
    return static_cast<int>(status.BatteryLifePercent);
}

LocalTime WindowsPlatform::local_time() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wHour, now.wMinute};
}

// ---- dialog ----

std::optional<std::string> WindowsPlatform::open_image_file_dialog(const std::string& title) {
    // Each filter is a label and a pattern, each ended by a NUL; the list ends with another NUL.
    static const std::wstring FILTERS = to_wide(
        std::string("Gambar QR (*.png;*.jpg;*.jpeg;*.bmp)") + '\0' + "*.png;*.jpg;*.jpeg;*.bmp" +
        '\0' + "Semua File (*.*)" + '\0' + "*.*" + '\0' + '\0');
    const std::wstring wtitle = to_wide(title);
    wchar_t path[1024] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = nullptr; // modal to the desktop
    ofn.lpstrFilter = FILTERS.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(std::size(path));
    ofn.lpstrTitle = wtitle.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn) || path[0] == L'\0') {
        return std::nullopt; // cancelled (or the dialog failed, which looks the same to the user)
    }
    return to_utf8(path);
}

// ---- processes ----

Status WindowsPlatform::spawn_detached(const std::string& program,
                                       const std::vector<std::string>& args) {
    std::wstring line = to_wide(windows::build_command_line(program, args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process)) {
        return Error{last_error_text()};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

std::string WindowsPlatform::executable_path() { return program_path(); }

} // namespace tavrosel::platform
