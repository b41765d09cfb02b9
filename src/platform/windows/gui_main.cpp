// The client's process entry on Windows: a GUI-subsystem program (no console window), whose
// command line is split by the client's own Windows rules.

#include <windows.h>

#include "app/startup.h"
#include "platform/entry.h"
#include "platform/windows/wide.h"

namespace tavrosel::platform {

void show_fatal_message(const std::string& text) {
    MessageBoxW(nullptr, windows::to_wide(text).c_str(), L"Tavrosel Exam Browser",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace tavrosel::platform

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tavrosel;
    // The whole line, program path included, as the system has it; the PWSTR parameter lacks
    // the program path.
    return platform::program_main(
        app::split_windows_command_line(platform::windows::to_utf8(GetCommandLineW())));
}
