/*
 * Reads the version text in a program's resources and the path stored in a shortcut, through the
 * Windows version and shell interfaces. The functions are independent, and both turn a failed
 * system call into an empty optional.
 */
#include "platform/windows/probe/install_probe.h"

#include <vector>

#include <windows.h>
// windows.h first: these need its types.
#include <shlobj.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform::windows {

std::optional<std::string> file_version(const std::string& path) {
    const std::wstring wpath = to_wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(wpath.c_str(), 0, size, data.data())) {
        return std::nullopt;
    }
    struct Translation {
        WORD language;
        WORD code_page;
    };
    // VerQueryValueW hands back pointers into data, so nothing is freed separately and data must
    // stay alive until the text is copied.
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return std::nullopt;
    }
    wchar_t key[64];
    // The version strings are filed under language and code page as eight hex digits: 0x0409 and
    // 0x04b0 give \StringFileInfo\040904b0\FileVersion. Only the first listed translation is
    // looked up.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
             translations[0].code_page);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return std::nullopt;
    }
    // For a string the length counts characters with the terminator: "1.0.2" reports 6, and
    // wcsnlen cuts it to 5.
    return to_utf8(std::wstring(value, wcsnlen(value, length)));
}

std::optional<std::string> shortcut_target(const std::string& lnk_path) {
    // S_FALSE, for COM already initialized on this thread, also passes and needs its matching
    // CoUninitialize; a failure must not be matched, hence the early return.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t target[MAX_PATH] = {};
            // GetPath reads what Load put into the same shell link object, so the order matters.
            if (SUCCEEDED(file->Load(to_wide(lnk_path).c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
                out = to_utf8(target);
            }
            file->Release();
        }
        link->Release();
    }
    // Both interfaces are released by now, as they must be before COM is shut down.
    CoUninitialize();
    return out;
}

} // namespace tavrosel::platform::windows
