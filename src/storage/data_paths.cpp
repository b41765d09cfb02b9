#include "storage/data_paths.h"

#include <filesystem>
#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"

namespace tavrosel::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* DATA_DIR_NAME = "TavroselExamZembra";
constexpr const char* MACHINE_DIR_NAME = "TavroselExamBrowser";

std::string join(const std::string& dir, const std::string& name) {
    return platform::utf8_string(platform::fs_path(dir) / name);
}

} // namespace

// Only a path inside the data folder's place in the temporary directory is in question; that
// folder is this user's own only when ensure_private_dir says so, asked anew every time.
Status check_location(const std::string& path) {
    const std::string private_dir = platform::private_temp_dir_path(DATA_DIR_NAME);
    const fs::path relative = platform::fs_path(path).lexically_normal().lexically_relative(
        platform::fs_path(private_dir));
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return platform::ensure_private_dir(private_dir);
}

std::string data_dir() {
    const auto local = platform::env_var("LOCALAPPDATA");
    if (!local || local->empty()) {
        std::string dir = platform::private_temp_dir_path(DATA_DIR_NAME);
        // Asked anew at every call, like check_location does: someone else may have planted or
        // opened the folder since. A refusal surfaces at the next file operation.
        (void)platform::ensure_private_dir(dir);
        return dir;
    }
    std::string dir = join(*local, DATA_DIR_NAME);
    // Made the first time this path is asked for, not at every call: every file name the client
    // builds asks for it, the autosave in some frames. A folder removed later is made again by
    // write_atomic, which makes a file's parent.
    static std::mutex mutex;
    static std::string made;
    const std::lock_guard<std::mutex> guard(mutex);
    if (dir != made) {
        std::error_code ec;
        fs::create_directories(platform::fs_path(dir),
                               ec); // a failure surfaces at the next file operation
        made = dir;
    }
    return dir;
}

std::string machine_dir() {
    const auto program_data = platform::env_var("ProgramData");
    const std::string base = (program_data && !program_data->empty())
                                 ? *program_data
                                 : platform::default_program_data_dir();
    return join(base, MACHINE_DIR_NAME);
}

} // namespace tavrosel::storage
