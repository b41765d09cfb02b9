#pragma once

// For the Windows tests only (library tavrosel_platform_probe): the messages the system sends a
// window when the user's session ends, sent the way the system sends them (SendMessage: the call
// returns once the window procedure has returned), and what procedure the window has.

#include <cstdint>
#include <optional>
#include <string>

struct GLFWwindow;

namespace tavrosel::platform::windows {

enum class SessionMessage {
    QueryEnd, // WM_QUERYENDSESSION, log-off
    EndFalse, // WM_ENDSESSION, wParam FALSE: the end was called off
    EndTrue,  // WM_ENDSESSION, wParam TRUE: the session ends
};

// The window procedure's answer (its LRESULT).
[[nodiscard]] std::intptr_t send_session_message(GLFWwindow* window, SessionMessage message);
// The same to the top-level window titled exactly `title` of any process; nullopt when there is
// none or it did not answer within 10 s.
[[nodiscard]] std::optional<std::intptr_t> send_session_message(const std::string& title,
                                                                SessionMessage message);
// WM_CLOSE, sent as the system would for the close button.
void send_close(GLFWwindow* window);
// The window procedure the system calls for `window` now, as a number to compare.
[[nodiscard]] std::intptr_t window_procedure(GLFWwindow* window);
// Puts a procedure of another component in front of the window's, one that passes everything on
// to the procedure it took the place of.
void put_procedure_in_front(GLFWwindow* window);

} // namespace tavrosel::platform::windows
