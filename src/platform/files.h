#pragma once

// Files by UTF-8 path. Every path the program handles is UTF-8; on Windows the system is asked
// through its wide-character calls, so names outside the local code page (a user folder named
// "Andrés") work.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::platform {

// Creates (truncating) `path`, writes all of `bytes`, flushes it to the disk and closes it.
// The error is the system's own description.
Status write_file_durable(const std::string& path, std::string_view bytes);
// Replaces `target` by `source` in one atomic step (POSIX rename, a replacing move on Windows);
// the old target stays readable until then. Also flushes the directory entry.
Status replace_file(const std::string& source, const std::string& target);

// std::fopen by UTF-8 path (_wfopen on Windows). Null with errno set on failure.
[[nodiscard]] std::FILE* open_file(const std::string& path, const char* mode);

// A std::filesystem path from a UTF-8 text, and back. Trap: on Windows, std::filesystem::path
// made from a plain std::string (and its .string()) uses the ANSI code page, not UTF-8; only the
// char8_t forms are UTF-8 everywhere. Every path that meets std::filesystem goes through these.
[[nodiscard]] inline std::filesystem::path fs_path(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
[[nodiscard]] inline std::string utf8_string(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tavrosel::platform
