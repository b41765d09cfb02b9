#include "platform/files.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform {

using windows::last_error_text;
using windows::to_wide;

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// Another process (a virus scanner, the search indexer, an outside lab component reading the
// proctor files) may hold the target open without delete sharing for a moment; the replacing
// move is refused while it does. These are the errors that mean so.
bool held_by_another(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

} // namespace

Status write_file_durable(const std::string& path, std::string_view bytes) {
    // Read, write and delete sharing: a reader never blocks this write, and a replacing move of
    // this file (or its deletion) is not refused because someone has it open.
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return Error{last_error_text()};
    }
    HandleCloser closer{h};
    size_t written = 0;
    while (written < bytes.size()) {
        const size_t left = bytes.size() - written;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + written, chunk, &n, nullptr)) {
            return Error{last_error_text()};
        }
        if (n == 0) {
            return Error{"write accepted zero bytes"};
        }
        written += n;
    }
    if (!FlushFileBuffers(h)) {
        return Error{last_error_text()};
    }
    closer.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
        return Error{last_error_text()};
    }
    return {};
}

Status replace_file(const std::string& source, const std::string& target) {
    const std::wstring from = to_wide(source);
    const std::wstring to = to_wide(target);
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk. The old target is never
    // deleted first: it stays whole until the move replaces it, or stays as it was if it fails.
    // A target held open by another process is tried five more times, 10 ms after the first
    // refusal and twice as long after each further one (0.3 s in all), before the move is given
    // up with the system's message.
    DWORD delay_ms = 10;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = GetLastError();
        if (!held_by_another(error) || attempt == 5) {
            return Error{windows::error_text(error)};
        }
        Sleep(delay_ms);
        delay_ms *= 2;
    }
}

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

} // namespace tavrosel::platform
