#pragma once

// Sample data for a server that offers an update: an installer body that passes the client's
// checks (above the 65 536-byte minimum, "MZ" header) and its published SHA-256. The digest is a
// constant on purpose, so that a server serving it does not need the client's hashing code.

#include <cstddef>
#include <string>

namespace tavrosel::testing {

inline constexpr std::size_t SAMPLE_INSTALLER_BYTES = 70'000;
inline constexpr const char* SAMPLE_INSTALLER_SHA256 =
    "56f9c8d582a62125e84efc2cb6277980de0156c163a8294d7739056187add70e";

// "MZ" followed by a fixed byte pattern, SAMPLE_INSTALLER_BYTES long.
inline std::string sample_installer_body() {
    std::string body(SAMPLE_INSTALLER_BYTES, '\0');
    body[0] = 'M';
    body[1] = 'Z';
    for (std::size_t i = 2; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 31 + 7) % 256);
    }
    return body;
}

// A check-update reply offering the sample installer at `download_url`.
inline std::string sample_update_reply(const std::string& download_url) {
    return std::string(R"({"success":true,"app":"windows_zembra","latest_version_code":102,)") +
           R"("latest_version_name":"1.0.2","has_update":true,"download_url":")" + download_url +
           R"(","fallback_zip_url":null,"file_size":"68 KB","file_bytes":)" +
           std::to_string(SAMPLE_INSTALLER_BYTES) + R"(,"sha256":")" + SAMPLE_INSTALLER_SHA256 +
           R"(","release_notes":"Perbaikan kecil.","released_at":"2024-07-01T08:00:00+07:00"})";
}

} // namespace tavrosel::testing
