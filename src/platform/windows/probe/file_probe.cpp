/*
 * Holds a file open with a chosen sharing mode, and reads a folder's owner and access list back
 * from Windows. The two parts share no state. The folder check first takes the current user's SID
 * from the process token, then compares the folder's owner and allowing entries with it.
 */
#include "platform/windows/probe/file_probe.h"

#include <vector>

#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform::windows {

// With ReadOnly sharing, other attempts to open the file for writing or deletion are refused while
// this handle lives; ReadWriteDelete permits them. The file must already exist; a failed open
// shows only through open().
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

namespace {

// The first call passes no buffer and only reports the size needed. An empty result means failure.
// The SID pointer inside TOKEN_USER points into this same buffer, so the bytes must outlive any
// SID taken from them.
std::vector<unsigned char> token_user() {
    HANDLE token = nullptr;
    std::vector<unsigned char> data;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD needed = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
        data.resize(needed);
        if (needed == 0 || !GetTokenInformation(token, TokenUser, data.data(), needed, &needed)) {
            data.clear();
        }
        CloseHandle(token);
    }
    return data;
}

PSID user_sid(std::vector<unsigned char>& token) {
    return reinterpret_cast<TOKEN_USER*>(token.data())->User.Sid;
}

} // namespace

std::optional<FolderRules> folder_rules(const std::string& path) {
    auto token = token_user();
    if (token.empty()) {
        return std::nullopt;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring wide = to_wide(path);
    if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    FolderRules rules;
    // Only the user's own SID counts here: a folder owned by the Administrators group gives false,
    // even for an elevated member.
    rules.owned_by_user = owner != nullptr && EqualSid(owner, user_sid(token));
    // A null DACL admits everyone, while one with zero entries admits nobody and leaves this
    // false.
    rules.others_let_in = dacl == nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            rules.others_let_in = true;
            break;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
        // The type is tested first because SidStart is a SID only in this layout of entry.
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && !EqualSid(sid, user_sid(token)) &&
            !IsWellKnownSid(sid, WinLocalSystemSid)) {
            rules.others_let_in = true;
        }
    }
    // owner and dacl point into sd, so it is freed only after the last comparison.
    LocalFree(sd);
    return rules;
}

} // namespace tavrosel::platform::windows
