#include "storage/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <unordered_map>

#include "common/text.h"
#include "platform/files.h"
#include "storage/data_paths.h"

namespace tavrosel::storage {

namespace fs = std::filesystem;

namespace {

// "config.json" -> "config.tmp"; "name" -> "name.tmp".
std::string temp_path_for(const std::string& path) {
    fs::path p = platform::fs_path(path);
    p.replace_extension("tmp");
    return platform::utf8_string(p);
}

// "active_session.json" -> "active_session.9f3c0a6e12b4d857.tmp".
std::string unique_temp_path_for(const std::string& path) {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t n = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        n = random();
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (char& c : hex) {
        c = DIGITS[n & 0xF];
        n >>= 4;
    }
    fs::path p = platform::fs_path(path);
    p.replace_extension(hex + ".tmp");
    return platform::utf8_string(p);
}

// A failed write leaves its temporary file at whatever size it reached, which on a full disk is
// all the space there was; left there, it keeps every other file (a failed submission on its way
// into the retry queue) from being written until this one is written again. Only a plain file
// is removed: whatever else sits under that name is not ours.
void discard_temp(const std::string& tmp) {
    std::error_code ec;
    const fs::path p = platform::fs_path(tmp);
    if (fs::is_regular_file(fs::symlink_status(p, ec))) {
        fs::remove(p, ec);
    }
}

} // namespace

std::recursive_mutex& file_lock(const std::string& path) {
    // One lock per path for the life of the process; the map only grows by the few files the
    // client owns.
    static std::mutex map_mutex;
    static std::unordered_map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    std::error_code ec;
    auto key = platform::utf8_string(fs::weakly_canonical(platform::fs_path(path), ec));
    if (ec) {
        key = path;
    }
    std::lock_guard<std::mutex> guard(map_mutex);
    auto& slot = locks[key];
    if (!slot) {
        slot = std::make_unique<std::recursive_mutex>();
    }
    return *slot;
}

Status write_atomic(const std::string& path, std::string_view bytes, FileScope scope) {
    std::lock_guard<std::recursive_mutex> guard(file_lock(path));
    if (auto st = check_location(path); !st) {
        return Error{"create_dir_all gagal: " + st.message()};
    }
    const fs::path parent = platform::fs_path(path).parent_path();
    if (!parent.empty()) {
        if (scope == FileScope::Machine) {
            if (auto st = platform::create_shared_dir(platform::utf8_string(parent)); !st) {
                return Error{"create_dir_all gagal: " + st.message()};
            }
        } else {
            std::error_code ec;
            fs::create_directories(parent, ec);
            if (ec) {
                return Error{"create_dir_all gagal: " + ec.message()};
            }
        }
    }
    const bool machine = scope == FileScope::Machine;
    const std::string tmp = machine ? unique_temp_path_for(path) : temp_path_for(path);
    const auto access =
        machine ? platform::FileAccess::SharedRead : platform::FileAccess::OwnerOnly;
    if (auto st = platform::write_file_durable(tmp, bytes, access); !st) {
        discard_temp(tmp);
        return Error{"tulis file temp gagal: " + st.message()};
    }
    // The old file is never deleted first: the rename replaces it in one step, so a reader or a
    // crash sees either the old or the new content, never a missing file.
    if (auto st = platform::replace_file(tmp, path); !st) {
        discard_temp(tmp);
        return Error{"rename atomic gagal: " + st.message()};
    }
    return {};
}

std::optional<std::string> read_file(const std::string& path) {
    if (!check_location(path)) {
        return std::nullopt;
    }
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(ss).str();
}

void remove_file(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(file_lock(path));
    if (!check_location(path)) {
        return;
    }
    std::error_code ec;
    fs::remove(platform::fs_path(path), ec);
    // What a killed writer left of a replacement goes with the file.
    discard_temp(temp_path_for(path));
}

std::optional<json::Document> read_json_file(const std::string& path) {
    const auto bytes = read_file(path);
    if (!bytes || !text::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    auto doc = json::parse(*bytes);
    if (!doc) {
        return std::nullopt;
    }
    return std::move(doc).value();
}

} // namespace tavrosel::storage
