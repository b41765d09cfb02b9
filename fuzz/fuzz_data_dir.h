#pragma once
// A private data directory for the file readers: LOCALAPPDATA and ProgramData point into a fresh
// temporary directory for the whole fuzzing process, so the real readers find the input where the
// client keeps its files and nothing of the user's own files is touched.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace tavrosel::fuzzing {

inline const std::filesystem::path& fuzz_data_root() {
    static const std::filesystem::path root = [] {
        std::random_device rd;
        auto dir = std::filesystem::temp_directory_path() /
                   ("tavrosel-fuzz-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir / "local");
        std::filesystem::create_directories(dir / "machine");
        ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
        ::setenv("ProgramData", (dir / "machine").c_str(), 1);
        ::unsetenv("TAVROSEL_BASE_URL");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzz_data_root(), ec);
        });
        return dir;
    }();
    return root;
}

} // namespace tavrosel::fuzzing
