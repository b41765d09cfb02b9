#include "platform/environment.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tavrosel::platform {

namespace {

// Environment values reach the program as bytes; only well-formed UTF-8 counts as "valid
// Unicode", as the Windows wide-string environment would guarantee.
bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            i += 1;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        const bool overlong =
            (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

} // namespace

std::optional<std::string> env_var(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable that is set but empty is not null and comes back as an empty string.
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::tm local_calendar_time(std::time_t t) {
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

std::string temp_dir() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return "/tmp";
    }
    return dir.string();
}

std::string program_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// The Linux stand-in for C:\ProgramData: persistent, shared by every user of the PC.
std::string default_program_data_dir() { return "/var/tmp"; }

void request_software_rendering() { ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1); }

void release_free_heap() { malloc_trim(0); }

void release_read_only_pages(const void* data, std::size_t size) {
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size <= 0 || data == nullptr) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(page_size);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size) / page * page;
    if (last <= first) {
        return;
    }
    // Clean pages of a private file mapping: dropped now, read from the file again on the next
    // touch, never lost. Data that was written to would be lost, hence read-only data only.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace tavrosel::platform
