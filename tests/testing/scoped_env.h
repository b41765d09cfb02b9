#pragma once

// Test helpers: a fresh temporary directory, and environment variables set for one scope.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"

namespace tavrosel::testing {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tavrosel-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string str() const { return platform::utf8_string(path_); }
    [[nodiscard]] std::string file(const std::string& name) const {
        return platform::utf8_string(path_ / platform::fs_path(name));
    }

private:
    std::filesystem::path path_;
};

// `name` inside `dir`, with the system's separator (as the program joins its own paths).
inline std::string join_path(const std::string& dir, const std::string& name) {
    return platform::utf8_string(platform::fs_path(dir) / platform::fs_path(name));
}

// Sets (or, with nullopt, unsets) environment variables and restores them at scope end.
class ScopedEnv {
public:
    // The system temporary directory: TMPDIR on Linux, TMP and TEMP for GetTempPathW.
    ScopedEnv& set_temp_dir(const std::string& dir) {
        return set("TMPDIR", dir).set("TMP", dir).set("TEMP", dir);
    }
    ScopedEnv& set(const std::string& name, const std::optional<std::string>& value) {
        saved_.push_back({name, platform::env_var(name)});
        platform::set_env_var(name, value);
        return *this;
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            platform::set_env_var(it->first, it->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A data directory of its own for one test: LOCALAPPDATA and ProgramData inside a TempDir, and
// TAVROSEL_BASE_URL unset.
class IsolatedDirs {
public:
    IsolatedDirs() {
        env_.set("LOCALAPPDATA", root_.file("local"))
            .set("ProgramData", root_.file("programdata"))
            .set("TAVROSEL_BASE_URL", std::nullopt);
    }
    [[nodiscard]] const TempDir& root() const { return root_; }

private:
    TempDir root_;
    ScopedEnv env_;
};

} // namespace tavrosel::testing
