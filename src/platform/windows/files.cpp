#include "platform/files.h"

#include <system_error>
#include <vector>

#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>

#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace tavrosel::platform {

// ---- sections: handles and accounts, NewFile, replacing, folders ----

using windows::error_text;
using windows::last_error_text;
using windows::to_wide;

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
constexpr std::intptr_t NO_HANDLE = -1; // INVALID_HANDLE_VALUE as an integer

// Read, write and delete sharing: a reader never blocks a write, and a replacing move of the file
// (or its deletion) is not refused because someone has it open.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another process (a virus scanner, the search indexer, an outside lab component reading the
// proctor files) may hold the target open without delete sharing for a moment; the replacing
// move is refused while it does. These are the errors that mean so.
bool held_by_another(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// What the process token says about the user: who they are, and whom new objects get as owner
// (the user, or the Administrators group for an elevated administrator).
struct Account {
    std::vector<unsigned char> user;  // TOKEN_USER
    std::vector<unsigned char> owner; // TOKEN_OWNER
    [[nodiscard]] PSID user_sid() const {
        return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    }
    [[nodiscard]] PSID owner_sid() const {
        return reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner;
    }
};

Result<std::vector<unsigned char>> token_information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD needed = 0;
    GetTokenInformation(token, what, nullptr, 0, &needed);
    if (needed == 0) {
        return Error{last_error_text()};
    }
    std::vector<unsigned char> data(needed);
    if (!GetTokenInformation(token, what, data.data(), needed, &needed)) {
        return Error{last_error_text()};
    }
    return data;
}

Result<Account> current_account() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return Error{last_error_text()};
    }
    HandleCloser closer{token};
    auto user = token_information(token, TokenUser);
    if (!user) {
        return user.error();
    }
    auto owner = token_information(token, TokenOwner);
    if (!owner) {
        return owner.error();
    }
    return Account{std::move(user).value(), std::move(owner).value()};
}

// A DACL with one entry, full control for the user, inherited by everything inside. Put on a
// folder with SE_DACL_PROTECTED, so nothing of the parent's rules reaches in.
Result<std::vector<unsigned char>> owner_only_acl(PSID user) {
    const DWORD size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                          GetLengthSid(user) - sizeof(DWORD));
    std::vector<unsigned char> acl((size + 3) & ~3u);
    auto* p = reinterpret_cast<PACL>(acl.data());
    if (!InitializeAcl(p, static_cast<DWORD>(acl.size()), ACL_REVISION) ||
        !AddAccessAllowedAceEx(p, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                               FILE_ALL_ACCESS, user)) {
        return Error{last_error_text()};
    }
    return acl;
}

// True when an entry of `dacl` lets in anyone but `user` and the system itself (LocalSystem, which
// is no other user: like root on Linux it gets in anyway); no DACL at all lets in everyone.
bool open_to_others(PACL dacl, PSID user) {
    if (dacl == nullptr) {
        return true;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            return true;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue; // deny entries let nobody in; object entries do not occur on files
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
        if (!EqualSid(sid, user) && !IsWellKnownSid(sid, WinLocalSystemSid)) {
            return true;
        }
    }
    return false;
}

// A name opened as itself, never through a link (also a folder): for looking at and removing.
HANDLE open_name_itself(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

// ---- NewFile ----

// Both kinds of access come from the folder: files inherit its rules. The data folder is the
// user's own (the profile's, or the owner-only one of ensure_private_dir); the machine-wide folder
// under ProgramData lets every user read and only a file's creator (and administrators) change it.
Result<NewFile> NewFile::create(const std::string& path, FileAccess) {
    const std::wstring wide = to_wide(path);
    // CREATE_NEW fails on any existing name; with FILE_FLAG_OPEN_REPARSE_POINT a link under the
    // name is never followed either, so a planted link cannot redirect the write.
    const auto create_new = [&] {
        return CreateFileW(wide.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE h = create_new();
    if (h == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        // What is there is asked of the very object that is removed, so nothing can be swapped
        // in between. A symbolic link goes (the link itself, also one to a folder); a folder or
        // a junction (a mount point) stays and the creation fails.
        HANDLE existing = open_name_itself(wide, DELETE | FILE_READ_ATTRIBUTES);
        if (existing == INVALID_HANDLE_VALUE) {
            return Error{last_error_text()};
        }
        HandleCloser closer{existing};
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(existing, FileAttributeTagInfo, &tag, sizeof(tag))) {
            return Error{last_error_text()};
        }
        const bool symlink = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                             tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
        if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !symlink) {
            return Error{error_text(ERROR_FILE_EXISTS)};
        }
        // Trap: the name goes only once every handle to it is closed. A leftover that someone
        // else still holds open (with delete sharing) keeps it, and the retry below fails.
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(existing, FileDispositionInfo, &dispose, sizeof(dispose))) {
            return Error{last_error_text()};
        }
        CloseHandle(existing);
        closer.handle = INVALID_HANDLE_VALUE;
        h = create_new();
    }
    if (h == INVALID_HANDLE_VALUE) {
        return Error{last_error_text()};
    }
    return NewFile(reinterpret_cast<std::intptr_t>(h));
}

NewFile::NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = NO_HANDLE; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        close_quietly();
        handle_ = other.handle_;
        other.handle_ = NO_HANDLE;
    }
    return *this;
}

NewFile::~NewFile() { close_quietly(); }

void NewFile::close_quietly() {
    if (handle_ != NO_HANDLE) {
        CloseHandle(handle_of(handle_));
        handle_ = NO_HANDLE;
    }
}

Status NewFile::write(std::string_view bytes) {
    if (handle_ == NO_HANDLE) {
        return Error{error_text(ERROR_INVALID_HANDLE)};
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const size_t left = bytes.size() - written;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle_of(handle_), bytes.data() + written, chunk, &n, nullptr)) {
            return Error{last_error_text()};
        }
        if (n == 0) {
            return Error{"write accepted zero bytes"};
        }
        written += n;
    }
    return {};
}

Status NewFile::finish() {
    if (handle_ == NO_HANDLE) {
        return Error{error_text(ERROR_INVALID_HANDLE)};
    }
    const HANDLE h = handle_of(handle_);
    handle_ = NO_HANDLE;
    if (!FlushFileBuffers(h)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        return Error{error_text(error)};
    }
    if (!CloseHandle(h)) {
        return Error{last_error_text()};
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

// ---- replacing ----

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
            return Error{error_text(error)};
        }
        Sleep(delay_ms);
        delay_ms *= 2;
    }
}

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

// ---- folders ----

// GetTempPathW is already the user's own folder (under the profile) unless TMP and TEMP point
// elsewhere, so the name needs no account in it; ensure_private_dir still checks what it finds.
std::string private_temp_dir_path(const std::string& name) {
    return utf8_string(fs_path(temp_dir()) / fs_path(name));
}

Status ensure_private_dir(const std::string& path) {
    auto account = current_account();
    if (!account) {
        return Error{path + " tidak dapat diperiksa: " + account.message()};
    }
    auto acl = owner_only_acl(account->user_sid());
    if (!acl) {
        return Error{path + " tidak dapat diperiksa: " + acl.message()};
    }
    auto* owner_only = reinterpret_cast<PACL>(acl->data());
    SECURITY_DESCRIPTOR sd{};
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, owner_only, FALSE);
    SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES sa{sizeof(sa), &sd, FALSE};

    const std::wstring wide = to_wide(path);
    if (!CreateDirectoryW(wide.c_str(), &sa) && GetLastError() == ERROR_PATH_NOT_FOUND) {
        std::error_code ec;
        std::filesystem::create_directories(fs_path(path).parent_path(), ec);
        if (ec) {
            return Error{path + " tidak dapat dibuat: " + ec.message()};
        }
        CreateDirectoryW(wide.c_str(), &sa);
    }
    // Everything below is asked of the folder actually opened (as itself, never through a link),
    // so that nothing can be swapped in between the look and the use.
    HANDLE h = open_name_itself(wide, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // Not allowed to change its rules: someone else's, most likely; the owner says.
        h = open_name_itself(wide, READ_CONTROL | FILE_READ_ATTRIBUTES);
    }
    if (h == INVALID_HANDLE_VALUE) {
        return Error{path + " tidak dapat dibuka: " + last_error_text()};
    }
    HandleCloser closer{h};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof(tag))) {
        return Error{path + " tidak dapat diperiksa: " + last_error_text()};
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Error{path + " bukan folder biasa (tautan atau file), tidak dipakai"};
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR found = nullptr;
    const DWORD got =
        GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &found);
    if (got != ERROR_SUCCESS) {
        return Error{path + " tidak dapat diperiksa: " + error_text(got)};
    }
    struct LocalFreer {
        PSECURITY_DESCRIPTOR sd;
        ~LocalFreer() { LocalFree(sd); }
    } freer{found};
    // An elevated administrator's folders belong to the Administrators group: still the user's.
    if (owner == nullptr ||
        (!EqualSid(owner, account->user_sid()) && !EqualSid(owner, account->owner_sid()))) {
        return Error{path + " milik pengguna lain, tidak dipakai"};
    }
    if (open_to_others(dacl, account->user_sid())) {
        const DWORD set = SetSecurityInfo(
            h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            nullptr, nullptr, owner_only, nullptr);
        if (set != ERROR_SUCCESS) {
            return Error{path +
                         " terbuka bagi pengguna lain dan tidak dapat ditutup: " + error_text(set)};
        }
    }
    return {};
}

Status create_shared_dir(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? Status(Ok{})
                   : Status(Error{error_text(ERROR_DIRECTORY)});
    }
    std::error_code ec;
    std::filesystem::create_directories(fs_path(path).parent_path(), ec);
    if (ec) {
        return Error{ec.message()};
    }
    // No security attributes: the folder inherits ProgramData's rules, under which every user
    // may add files and only a file's creator (and administrators) may change or remove it.
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        // Another client made it a moment ago.
        return error == ERROR_ALREADY_EXISTS ? Status(Ok{}) : Status(Error{error_text(error)});
    }
    return {};
}

} // namespace tavrosel::platform
