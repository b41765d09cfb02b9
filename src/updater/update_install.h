#pragma once

// Downloading, verifying and handing over to the Windows installer of a known update.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "common/result.h"
#include "platform/platform.h"
#include "updater/http_exchange.h"
#include "updater/update_check.h"

namespace tavrosel::updater {

inline constexpr std::uint64_t MIN_INSTALLER_BYTES = 65'536;
// The server's `file_bytes` can raise the minimum, but never above this.
inline constexpr std::uint64_t MIN_INSTALLER_BYTES_CAP = 100'000;
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{300};
// An installer may be this much larger than the `file_bytes` the server announced (a size
// rounded down, a rebuilt file), and this large when the server announced none.
inline constexpr std::uint64_t INSTALLER_SIZE_MARGIN = 1024ull * 1024;
inline constexpr std::uint64_t MAX_UNANNOUNCED_INSTALLER_BYTES = 512ull * 1024 * 1024;
// The digest is computed in blocks of this size.
inline constexpr std::size_t SHA256_BLOCK_BYTES = 65'536;

inline constexpr const char* DOWNLOAD_BUSY_TEXT = "Mengunduh & memverifikasi SHA-256 pembaruan...";
inline constexpr const char* INSTALLER_LOG_NAME = "tavrosel_zembra_update.log";

// The three files of one update, all in the system temporary directory.
struct UpdateFiles {
    std::string partial;   // "tavrosel_exam_zembra_v{code}.part"
    std::string installer; // "Tavrosel_Exam_Windows_Zembra_Setup_v{code}.exe"
    std::string log;       // INSTALLER_LOG_NAME
};

[[nodiscard]] UpdateFiles update_files(const std::string& temp_dir, std::uint32_t version_code);

// `file_bytes` raised to MIN_INSTALLER_BYTES and capped at MIN_INSTALLER_BYTES_CAP.
[[nodiscard]] std::uint64_t minimum_installer_size(std::uint64_t file_bytes);

// The digest of a whole file, read in SHA256_BLOCK_BYTES blocks; the error is the system's.
[[nodiscard]] Result<std::string> sha256_file_hex(const std::string& path);

// Checks the downloaded file: size against `min_size`, the "MZ" header, then the SHA-256 digest
// against `expected_sha256` (trimmed, lower-cased; nothing or blank never matches). On every
// failure the file is deleted and the ready-to-show message returned.
Status verify_installer(const std::string& path, std::uint64_t min_size,
                        const std::optional<std::string>& expected_sha256);

// The most body bytes an installer download takes: the announced `file_bytes` plus
// INSTALLER_SIZE_MARGIN, or MAX_UNANNOUNCED_INSTALLER_BYTES when the server announced none.
[[nodiscard]] std::uint64_t installer_body_limit(std::uint64_t file_bytes);

// Everything after the request, whose body went into `files.partial` with the outcome `written`:
// status, body, verification, rename and the "UPDATE" log entry. Every failure before the
// verification deletes the partial file too. Returns the verified installer's path.
[[nodiscard]] Result<std::string> store_downloaded_update(const UpdateCheckResponse& update,
                                                          const UpdateFiles& files,
                                                          const Result<ExchangeResponse>& exchanged,
                                                          const Status& written);

// The download task: GET `download_url` unchanged with `total_limit` for the whole request (300
// seconds in the client), the body streamed into the partial file as it arrives and refused
// beyond installer_body_limit (the transfer stops there: "Gagal menerima body pembaruan:
// balasan server terlalu besar (lebih dari …)"), then store_downloaded_update. `progress` (may be
// empty) is called on the HTTP engine's thread.
[[nodiscard]] asio::awaitable<Result<std::string>>
download_update(HttpExchange exchange, UpdateCheckResponse update, std::string temp_dir,
                ProgressCallback progress,
                std::chrono::milliseconds total_limit = DOWNLOAD_TIMEOUT);

// The busy text while the download runs: DOWNLOAD_BUSY_TEXT followed by what has arrived
// ("... 35% (1,2 / 3,4 MB)", or "... 1,2 MB diterima" while the total is unknown).
[[nodiscard]] std::string download_busy_text(std::uint64_t received,
                                             std::optional<std::uint64_t> total);

// ---- handing over to the installer ----

// The command text that cmd.exe receives after "/c": a one-second wait, then the installer
// started silently with its log file.
[[nodiscard]] std::string installer_command_text(std::string_view installer_path,
                                                 std::string_view log_path);

// What install_update does once the installer's interpreter runs. In the client these end the
// lockdown, remove active_session.json and end the process (exit code 0, no further frame).
struct InstallHooks {
    std::function<void()> release_kiosk;
    std::function<void()> remove_active_session;
    std::function<void(int exit_code)> exit_process;
};

// UI thread. Starts `cmd.exe /c <installer_command_text>` detached and without a window, the log
// next to the installer, then runs the hooks in order. When the interpreter cannot be started:
// "Gagal menjalankan installer pembaruan: {error}", no hook runs and the installer stays.
Status install_update(platform::Platform& platform, const std::string& installer_path,
                      const InstallHooks& hooks);

} // namespace tavrosel::updater
