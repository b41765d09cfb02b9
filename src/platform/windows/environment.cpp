#include "platform/environment.h"

#include <malloc.h>
#include <windows.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform {

using windows::to_utf8;
using windows::to_wide;

std::optional<std::string> env_var(const std::string& name) {
    const std::wstring wname = to_wide(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (needed == 0) {
        // 0 is both "unset" and "set to the empty text"; only the error tells them apart.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), needed);
    if (n == 0 || n >= needed) {
        return std::nullopt; // changed by another thread between the two calls
    }
    value.resize(n);
    if (!windows::valid_utf16(value)) {
        return std::nullopt;
    }
    return to_utf8(value);
}

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wname = to_wide(name);
    const std::wstring wvalue = value ? to_wide(*value) : std::wstring();
    SetEnvironmentVariableW(wname.c_str(), value ? wvalue.c_str() : nullptr);
    // The C runtime keeps a copy of its own (getenv); an empty value removes the variable there.
    _wputenv_s(wname.c_str(), wvalue.c_str());
}

std::tm local_calendar_time(std::time_t t) {
    std::tm parts{};
    localtime_s(&parts, &t);
    return parts;
}

std::string temp_dir() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1) {
        return "C:\\Windows\\Temp";
    }
    std::wstring dir(buffer, n);
    // GetTempPathW ends the path with a backslash; the other directories of the program do not.
    if (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) {
        dir.pop_back();
    }
    return to_utf8(dir);
}

std::string program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            return to_utf8(path);
        }
        path.resize(path.size() * 2); // truncated: try a larger buffer
    }
}

std::string default_program_data_dir() { return "C:\\ProgramData"; }

void request_software_rendering() { SetEnvironmentVariableW(L"LIBGL_ALWAYS_SOFTWARE", L"1"); }

void release_free_heap() { _heapmin(); }

void release_read_only_pages(const void* data, std::size_t size) {
    // On pages that are not locked, VirtualUnlock takes them out of the working set (and then
    // fails with ERROR_NOT_LOCKED, which is expected). The image's pages stay backed by the exe.
    if (data != nullptr && size > 0) {
        (void)VirtualUnlock(const_cast<void*>(data), size);
    }
}

} // namespace tavrosel::platform
