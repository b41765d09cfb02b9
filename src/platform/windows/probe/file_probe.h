#pragma once

// For the Windows tests only (library tavrosel_platform_probe): the system's side of what the
// platform does, seen from outside it.

#include <optional>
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

// A folder's access rules as the system has them.
struct FolderRules {
    bool owned_by_user = false; // the owner is this process's user
    // An allowing entry names someone other than this user and the system itself (LocalSystem).
    bool others_let_in = false;
};
[[nodiscard]] std::optional<FolderRules> folder_rules(const std::string& path);

} // namespace tavrosel::platform::windows
