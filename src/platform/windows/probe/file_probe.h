#pragma once

// For the Windows tests only (library tavrosel_platform_probe): the system's side of what the
// platform does, seen from outside it.

#include <string>

namespace tavrosel::platform::windows {

// A file held open the way another program would hold it, for as long as this object lives.
class HeldFile {
public:
    enum class Share { ReadOnly, ReadWriteDelete };
    HeldFile(const std::string& path, Share share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    [[nodiscard]] bool open() const;

private:
    void* handle_;
};

} // namespace tavrosel::platform::windows
