#include "platform/windows/probe/session_probe.h"

#include <windows.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform::windows {

namespace {

void message_of(SessionMessage message, UINT& id, WPARAM& w, LPARAM& l) {
    id = message == SessionMessage::QueryEnd ? WM_QUERYENDSESSION : WM_ENDSESSION;
    w = message == SessionMessage::EndTrue ? TRUE : FALSE;
    l = ENDSESSION_LOGOFF;
}

} // namespace

std::intptr_t send_session_message(GLFWwindow* window, SessionMessage message) {
    UINT id = 0;
    WPARAM w = 0;
    LPARAM l = 0;
    message_of(message, id, w, l);
    return SendMessageW(glfwGetWin32Window(window), id, w, l);
}

std::optional<std::intptr_t> send_session_message(const std::string& title,
                                                  SessionMessage message) {
    HWND window = FindWindowW(nullptr, to_wide(title).c_str());
    if (window == nullptr) {
        return std::nullopt;
    }
    UINT id = 0;
    WPARAM w = 0;
    LPARAM l = 0;
    message_of(message, id, w, l);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, id, w, l, SMTO_NORMAL, 10'000, &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<std::intptr_t>(answer);
}

void send_close(GLFWwindow* window) { SendMessageW(glfwGetWin32Window(window), WM_CLOSE, 0, 0); }

std::intptr_t window_procedure(GLFWwindow* window) {
    return GetWindowLongPtrW(glfwGetWin32Window(window), GWLP_WNDPROC);
}

namespace {

constexpr const wchar_t* BEHIND_PROPERTY = L"TavroselTestProcedureBehind";

LRESULT CALLBACK procedure_in_front(HWND window, UINT message, WPARAM w, LPARAM l) {
    const auto behind = reinterpret_cast<WNDPROC>(GetPropW(window, BEHIND_PROPERTY));
    if (message == WM_NCDESTROY) {
        RemovePropW(window, BEHIND_PROPERTY);
    }
    return CallWindowProcW(behind, window, message, w, l);
}

} // namespace

void put_procedure_in_front(GLFWwindow* window) {
    HWND hwnd = glfwGetWin32Window(window);
    SetPropW(hwnd, BEHIND_PROPERTY,
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure_in_front));
}

} // namespace tavrosel::platform::windows
