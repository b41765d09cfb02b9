// install_probe: what the installer left, for the installer tests under wine.
//   install_probe version <exe>                   the FileVersion of the version resource
//   install_probe shortcut <lnk>                  the program the shortcut starts
//   install_probe hold <path> <ready> <stop>      holds <path> open without write or delete
//                                                 sharing (as a second copy of a running program
//                                                 would block it), writes <ready>, and lets go
//                                                 once <stop> exists (at most five minutes)
// Prints the answer on one line; exit code 1 when it cannot be read, 2 for a usage error.

#include "platform/windows/probe/install_probe.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/windows/probe/file_probe.h"

namespace {

int print(const std::optional<std::string>& answer) {
    if (!answer) {
        return 1;
    }
    std::printf("%s\n", answer->c_str());
    return 0;
}

int hold(const std::string& path, const std::string& ready, const std::string& stop) {
    using tavrosel::platform::windows::HeldFile;
    const HeldFile held(path, HeldFile::Share::ReadOnly);
    if (!held.open()) {
        return 1;
    }
    std::ofstream(tavrosel::platform::fs_path(ready)) << "held\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!std::filesystem::exists(tavrosel::platform::fs_path(stop)) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavrosel::platform::windows;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "version" && argc == 3) {
        return print(file_version(argv[2]));
    }
    if (command == "shortcut" && argc == 3) {
        return print(shortcut_target(argv[2]));
    }
    if (command == "hold" && argc == 5) {
        return hold(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr,
                 "usage: install_probe version|shortcut <path> | hold <path> <ready> <stop>\n");
    return 2;
}
