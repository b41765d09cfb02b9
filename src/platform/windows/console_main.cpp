// The process entry of the console tools on Windows: the C runtime's wide argv in UTF-8.

#include <cstdio>

#include <windows.h>

#include "platform/entry.h"
#include "platform/windows/wide.h"

namespace tavrosel::platform {

void show_fatal_message(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

} // namespace tavrosel::platform

int wmain(int argc, wchar_t** argv) {
    using namespace tavrosel;
    // Output is UTF-8 like on Linux, whatever the console's own code page.
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        args.push_back(platform::windows::to_utf8(argv[i]));
    }
    return platform::program_main(args);
}
