/*
 * Shows a window that logs the key presses, releases and close requests reaching it, one per line.
 * run_key_receiver opens the log, creates the window and pumps messages; receiver_proc writes
 * through the shared g_log. The loop ends when the stop file exists or two minutes have passed.
 */
#include "platform/windows/probe/key_receiver.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <windows.h>

#include "platform/files.h"
#include "platform/windows/wide.h"

namespace tavrosel::platform::windows {

namespace {

// Must be set before the window exists, since log_line uses it unchecked.
std::FILE* g_log = nullptr;

// Left and right variants of Alt and Control share one name. Unlisted keys give their decimal
// code, so the C key is "67".
std::string vk_name(WPARAM vk) {
    switch (vk) {
    case VK_TAB:
        return "TAB";
    case VK_F4:
        return "F4";
    case VK_ESCAPE:
        return "ESCAPE";
    case VK_LWIN:
        return "LWIN";
    case VK_RWIN:
        return "RWIN";
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return "MENU";
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return "CONTROL";
    case 'A':
        return "A";
    case 'B':
        return "B";
    default:
        return std::to_string(vk);
    }
}

// Flushed per line so that another process can read each event while the window is still running.
void log_line(const std::string& line) {
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
}

LRESULT CALLBACK receiver_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down, so a held key logs one "down".
        if ((lp & (1 << 30)) == 0) { // not an auto-repeat
            log_line("down " + vk_name(wp));
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        log_line("up " + vk_name(wp));
        break;
    case WM_CLOSE:
        log_line("close");
        return 0; // refused: the test looks for the request, the window stays
    default:
        break;
    }
    // Keys go on to the default handling after logging, so Alt+F4 still becomes a WM_CLOSE and
    // adds "close" after "down F4".
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

// Returns 1 if the log or window cannot be made, and 0 for both the stop file and the timeout.
int run_key_receiver(const std::string& title, const std::string& log_path,
                     const std::string& stop_path) {
    g_log = open_file(log_path, "wb");
    if (g_log == nullptr) {
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = receiver_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavroselKeyReceiver";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, to_wide(title).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (hwnd == nullptr) {
        return 1;
    }
    log_line("ready");
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < end &&
           !std::filesystem::exists(fs_path(stop_path), ec)) {
        // Wakes on input or after 50 ms, so the stop file is noticed even when no messages arrive.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Destroyed before the log closes, so receiver_proc cannot write to a closed file.
    DestroyWindow(hwnd);
    std::fclose(g_log);
    return 0;
}

} // namespace tavrosel::platform::windows
