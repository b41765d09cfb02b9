#pragma once

// Files and folders by UTF-8 path. Every path the program handles is UTF-8; on Windows the system
// is asked through its wide-character calls, so names outside the local code page (a user folder
// named "Andrés") work. Other users of the PC could see or take a name first: every file the
// client writes is created anew (never an existing file opened, never a link followed), and the
// folders say who may use them.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::platform {

// Who may read a file the client creates.
enum class FileAccess {
    // Only this user: the data folder's files (mode 0600 on Linux).
    OwnerOnly,
    // Every user and the lab's own components may read it, only its writer may change it: the
    // files of the machine-wide folder (mode 0644 on Linux).
    SharedRead,
};

// A file being created and written. Destroying it closes the file without flushing it to disk.
class NewFile {
public:
    // Creates `path` as a new file for writing. A plain file or a link already under that name
    // (the leftover of a killed write, or something planted there) is removed first, the link
    // itself and never what it points to; anything else there, or a name that cannot be removed,
    // fails. The error is the system's own description.
    [[nodiscard]] static Result<NewFile> create(const std::string& path, FileAccess access);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Writes all of `bytes`, repeating an interrupted write; a write that takes nothing fails.
    Status write(std::string_view bytes);
    // Flushes the file to the disk and closes it; nothing can be written afterwards.
    Status finish();

private:
    explicit NewFile(std::intptr_t handle) : handle_(handle) {}
    void close_quietly();
    std::intptr_t handle_ = -1; // a descriptor on Linux, a HANDLE on Windows
};

// NewFile::create, all of `bytes`, flushed to the disk and closed.
Status write_file_durable(const std::string& path, std::string_view bytes,
                          FileAccess access = FileAccess::OwnerOnly);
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

// ---- folders ----

// Where this user's private folder `name` in the system temporary directory goes (the data
// folder when LOCALAPPDATA is not set); nothing is created. Linux's temporary directory is shared
// by every user, so the folder there carries the user's id: "{temp}/{name}-{uid}".
[[nodiscard]] std::string private_temp_dir_path(const std::string& name);
// Makes `path` a folder only this user can enter: created (with missing parents) when absent;
// when present, taken only if it is a real folder (no link) that this user owns, and closed to
// everyone else if it was open. The error says, ready to show, why it cannot be used.
Status ensure_private_dir(const std::string& path);
// Makes `path` a folder every user of the PC may add files to, where each file can be removed or
// replaced only by its owner (the machine-wide folder; mode 1777 on Linux, like /tmp), creating it
// and its missing parents when absent. A folder already there is used as found: it is shared on
// purpose, and the lab's installation may have set it up. The error is the system's own.
Status create_shared_dir(const std::string& path);

} // namespace tavrosel::platform
