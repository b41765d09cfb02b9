#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"

namespace tavrosel::platform {

namespace {

Error errno_error(int err) { return Error{std::strerror(err)}; }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// O_EXCL makes the creation fail on any existing name, a dangling link included, and O_NOFOLLOW
// says so twice: nothing under the name is ever opened, so a link planted there cannot redirect
// the write into another user's file.
constexpr int NEW_FILE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

} // namespace

// ---- NewFile ----

Result<NewFile> NewFile::create(const std::string& path, FileAccess access) {
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
    int fd = ::open(path.c_str(), NEW_FILE_FLAGS, mode);
    if (fd < 0 && errno == EEXIST) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno_error(errno);
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            return errno_error(EEXIST);
        }
        // unlink removes a link itself; in a shared sticky folder it fails for another user's
        // name, and the write fails with it rather than go anywhere else.
        if (::unlink(path.c_str()) != 0) {
            return errno_error(errno);
        }
        fd = ::open(path.c_str(), NEW_FILE_FLAGS, mode);
    }
    if (fd < 0) {
        return errno_error(errno);
    }
    return NewFile(fd);
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        close_quietly();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

NewFile::~NewFile() { close_quietly(); }

void NewFile::close_quietly() {
    if (handle_ >= 0) {
        ::close(fd_of(handle_));
        handle_ = -1;
    }
}

Status NewFile::write(std::string_view bytes) {
    if (handle_ < 0) {
        return errno_error(EBADF);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_of(handle_), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_error(errno);
        }
        if (n == 0) {
            return Error{"write accepted zero bytes"};
        }
        written += static_cast<size_t>(n);
    }
    return {};
}

Status NewFile::finish() {
    if (handle_ < 0) {
        return errno_error(EBADF);
    }
    const int fd = fd_of(handle_);
    handle_ = -1;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return errno_error(err);
    }
    if (::close(fd) != 0) {
        return errno_error(errno);
    }
    return {};
}

Status write_file_durable(const std::string& path, std::string_view bytes, FileAccess access) {
    auto file = NewFile::create(path, access);
    if (!file) {
        return file.error();
    }
    if (auto st = file->write(bytes); !st) {
        return st;
    }
    return file->finish();
}

Status replace_file(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
        return errno_error(errno);
    }
    // Make the new directory entry itself durable; a failure here does not undo the rename.
    const auto parent = std::filesystem::path(target).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::FILE* open_file(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// ---- folders ----

std::string private_temp_dir_path(const std::string& name) {
    return (std::filesystem::path(temp_dir()) / (name + "-" + std::to_string(::geteuid())))
        .string();
}

Status ensure_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (ec) {
            return Error{path + " tidak dapat dibuat: " + ec.message()};
        }
        ::mkdir(path.c_str(), 0700);
    }
    // Everything below is asked of the folder actually opened, so that nothing can be swapped in
    // between the look and the use. The temporary directory is sticky: once the folder is ours,
    // nobody else can rename or remove it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR) {
            return Error{path + " bukan folder biasa (tautan atau file), tidak dipakai"};
        }
        return Error{path + " tidak dapat dibuka: " + std::strerror(err)};
    }
    struct stat st {};
    Status result = Ok{};
    if (::fstat(fd, &st) != 0) {
        result = Error{path + " tidak dapat diperiksa: " + std::strerror(errno)};
    } else if (st.st_uid != ::geteuid()) {
        result = Error{path + " milik pengguna lain, tidak dipakai"};
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        result = Error{
            path + " terbuka bagi pengguna lain dan tidak dapat ditutup: " + std::strerror(errno)};
    }
    ::close(fd);
    return result;
}

Status create_shared_dir(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Status(Ok{}) : Status(errno_error(ENOTDIR));
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) {
        return Error{ec.message()};
    }
    if (::mkdir(path.c_str(), 01777) != 0) {
        // Another client made it a moment ago.
        return errno == EEXIST ? Status(Ok{}) : Status(errno_error(errno));
    }
    // The umask took bits off the mode; the folder is ours, so it is opened (never through a
    // link) and given the whole mode back. If that fails it still serves this user.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, 01777);
        ::close(fd);
    }
    return {};
}

} // namespace tavrosel::platform
