#include "platform/windows/probe/file_probe.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform::windows {

HeldFile::HeldFile(const std::string& path, Share share)
    : handle_(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                          share == Share::ReadOnly
                              ? FILE_SHARE_READ
                              : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
    if (open()) {
        CloseHandle(handle_);
    }
}

bool HeldFile::open() const { return handle_ != INVALID_HANDLE_VALUE; }

} // namespace tavrosel::platform::windows
