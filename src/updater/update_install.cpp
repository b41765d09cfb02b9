#include "updater/update_install.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "common/http_status.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "storage/activity_log.h"

namespace tavrosel::updater {

namespace {

namespace fs = std::filesystem;

// Closes the file on every return path. unique_ptr skips the deleter for a null pointer, so a
// failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string errno_text(int err) { return std::strerror(err); }

using platform::Sha256;

void remove_quietly(const std::string& path) {
    std::error_code ec;
    // A file that cannot be deleted is overwritten by the next attempt.
    fs::remove(platform::fs_path(path), ec);
}

// The partial download, written while the body arrives (on the HTTP engine's thread, one chunk at
// a time), so the installer is never held in memory. Created with the first chunk, or at the end
// for an empty body, so that an answer that fails before its body creates nothing; created anew
// for this user alone (the temporary directory may be shared), never through a link. The first
// failure is kept; every later chunk is refused with it, which stops the transfer.
class PartialFile {
public:
    explicit PartialFile(std::string path) : path_(std::move(path)) {}

    Status write(std::string_view chunk) {
        // open is cheap after the first chunk: it only reports whether the file is there. If
        // creating it fails, failure_ is set and this same call already returns it.
        if (!failure_ && open()) {
            if (auto st = file_->write(chunk); !st) {
                failure_ = "Gagal menulis file pembaruan: " + st.message();
            }
        }
        return failure_ ? Status(Error{*failure_}) : Status(Ok{});
    }

    // Flushes the file to the disk and closes it; `create_empty` creates it for a body that had
    // no bytes. The first failure of the whole download, if any.
    Status finish(bool create_empty) {
        // After an earlier failure nothing is flushed, since the caller discards the file anyway.
        // Without a file and without create_empty nothing is created, and the result is still
        // success.
        if (!failure_ && (file_ || (create_empty && open()))) {
            if (auto st = file_->finish(); !st) {
                failure_ = "Gagal menulis file pembaruan: " + st.message();
            }
        }
        file_.reset();
        return failure_ ? Status(Error{*failure_}) : Status(Ok{});
    }

private:
    bool open() {
        // opened_ limits the object to one attempt at creating the file; neither a failed create
        // nor a finished file leads to a second one.
        if (!file_ && !opened_) {
            opened_ = true;
            auto created = platform::NewFile::create(path_, platform::FileAccess::OwnerOnly);
            if (created) {
                file_.emplace(std::move(created).value());
            } else {
                failure_ = "Gagal buat file temp: " + created.message();
            }
        }
        return file_.has_value();
    }

    std::string path_;
    std::optional<platform::NewFile> file_;
    bool opened_ = false;
    std::optional<std::string> failure_;
};

// Reads the rest of `f` into `digest` in blocks.
Status hash_rest(std::FILE* f, Sha256& digest) {
    std::vector<unsigned char> block(SHA256_BLOCK_BYTES);
    for (;;) {
        const size_t n = std::fread(block.data(), 1, block.size(), f);
        digest.update(block.data(), n);
        // A short read means end of file or an error, and only ferror tells which. A file that is
        // an exact multiple of the block size takes one more read of 0 bytes, which the digest
        // ignores.
        if (n < block.size()) {
            if (std::ferror(f)) {
                return Error{errno_text(errno)};
            }
            return {};
        }
    }
}

Status verify_open_file(const std::string& path, std::uint64_t min_size,
                        const std::optional<std::string>& expected_sha256) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(platform::fs_path(path), ec);
    if (ec) {
        return Error{"Gagal baca metadata file: " + ec.message()};
    }
    if (size < min_size) {
        return Error{"Ukuran file terlalu kecil (" + std::to_string(size) + " bytes, minimal " +
                     std::to_string(min_size) + " bytes)."};
    }

    File f(platform::open_file(path, "rb"));
    if (!f) {
        return Error{"Gagal membuka file: " + errno_text(errno)};
    }
    std::array<unsigned char, 2> header{};
    if (std::fread(header.data(), 1, header.size(), f.get()) != header.size()) {
        const std::string why =
            std::ferror(f.get()) ? errno_text(errno) : std::string("file berakhir sebelum 2 byte");
        return Error{"Gagal baca header PE: " + why};
    }
    if (header[0] != 'M' || header[1] != 'Z') {
        return Error{"Header file bukan executable Windows (MZ) yang valid."};
    }

    Sha256 digest;
    digest.update(header.data(), header.size());
    if (auto st = hash_rest(f.get(), digest); !st) {
        return Error{"Gagal membaca file untuk SHA-256: " + st.error().message};
    }
    auto actual = digest.finish();
    if (!actual) {
        return Error{"Gagal membaca file untuk SHA-256: " + actual.error().message};
    }
    // Mandatory: a reply without a digest cannot match, so it never installs.
    const std::string expected = text::ascii_lower(text::trim(expected_sha256.value_or("")));
    if (expected != *actual) {
        return Error{"Checksum SHA-256 tidak cocok (expected=" + expected + ", actual=" + *actual +
                     ")."};
    }
    return {};
}

std::string megabytes(std::uint64_t bytes) {
    // One decimal, written with the Indonesian decimal comma.
    const std::uint64_t tenths = (bytes * 10 + 524'288) / 1'048'576;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

} // namespace

UpdateFiles update_files(const std::string& temp_dir, std::uint32_t version_code) {
    const fs::path dir = platform::fs_path(temp_dir);
    const std::string code = std::to_string(version_code);
    return UpdateFiles{
        platform::utf8_string(dir / ("tavrosel_exam_zembra_v" + code + ".part")),
        platform::utf8_string(dir / ("Tavrosel_Exam_Windows_Zembra_Setup_v" + code + ".exe")),
        platform::utf8_string(dir / INSTALLER_LOG_NAME),
    };
}

std::uint64_t minimum_installer_size(std::uint64_t file_bytes) {
    // The announced size serves as a lower bound, not as an exact match. The cap is applied last,
    // so a huge announcement cannot push the minimum beyond MIN_INSTALLER_BYTES_CAP.
    return std::min(std::max(file_bytes, MIN_INSTALLER_BYTES), MIN_INSTALLER_BYTES_CAP);
}

Result<std::string> sha256_file_hex(const std::string& path) {
    File f(platform::open_file(path, "rb"));
    if (!f) {
        return Error{errno_text(errno)};
    }
    Sha256 digest;
    if (auto st = hash_rest(f.get(), digest); !st) {
        return st.error();
    }
    return digest.finish();
}

Status verify_installer(const std::string& path, std::uint64_t min_size,
                        const std::optional<std::string>& expected_sha256) {
    // The check is a function of its own so that its file handle is closed by the time the removal
    // runs; Windows would refuse to delete a file still open through fopen.
    Status st = verify_open_file(path, min_size, expected_sha256);
    if (!st) {
        remove_quietly(path);
    }
    return st;
}

std::uint64_t installer_body_limit(std::uint64_t file_bytes) {
    if (file_bytes == 0) {
        return MAX_UNANNOUNCED_INSTALLER_BYTES;
    }
    // Compares before adding because the sum could wrap: a file_bytes of UINT64_MAX would end up
    // as INSTALLER_SIZE_MARGIN - 1. Such values are held at UINT64_MAX instead.
    return file_bytes > UINT64_MAX - INSTALLER_SIZE_MARGIN ? UINT64_MAX
                                                           : file_bytes + INSTALLER_SIZE_MARGIN;
}

Result<std::string> store_downloaded_update(const UpdateCheckResponse& update,
                                            const UpdateFiles& files,
                                            const Result<ExchangeResponse>& exchanged,
                                            const Status& written) {
    std::optional<std::string> failure;
    if (!exchanged) {
        failure = "Gagal mengunduh pembaruan: " + exchanged.error().message;
    } else if (exchanged->status < 200 || exchanged->status > 299) {
        failure = "Unduhan pembaruan gagal (HTTP " + http_status_text(exchanged->status) + ").";
    } else if (!written) {
        // The file's own failure stopped the transfer; the body error only repeats it.
        failure = written.error().message;
    } else if (exchanged->body_error) {
        failure = "Gagal menerima body pembaruan: " + exchanged->body_error->message;
    }
    if (failure) {
        remove_quietly(files.partial);
        return Error{std::move(*failure)};
    }
    if (auto st = verify_installer(files.partial, minimum_installer_size(update.file_bytes),
                                   update.sha256);
        !st) {
        return st.error();
    }
    remove_quietly(files.installer);
    if (auto st = platform::replace_file(files.partial, files.installer); !st) {
        return Error{"Gagal memindahkan file pembaruan: " + st.error().message};
    }
    storage::log_activity("UPDATE", "Pembaruan v" + update.latest_version_name + " (" +
                                        std::to_string(update.latest_version_code) +
                                        ") terverifikasi di " + files.installer);
    return files.installer;
}

asio::awaitable<Result<std::string>>
download_update(HttpExchange exchange, UpdateCheckResponse update, std::string temp_dir,
                ProgressCallback progress, std::chrono::milliseconds total_limit) {
    // Tested ahead of install_refusal, which would otherwise report an empty address as not being
    // HTTPS.
    if (text::is_blank(update.download_url)) {
        co_return Error{"URL unduhan pembaruan kosong."};
    }
    if (auto refused = install_refusal(update)) {
        co_return Error{std::move(*refused)};
    }
    const UpdateFiles files = update_files(temp_dir, update.latest_version_code);
    // Shared because the on_body callback moves away with the request while this coroutine still
    // needs the file for finish. std::function also requires a copyable callable, which a
    // shared_ptr capture provides.
    auto partial = std::make_shared<PartialFile>(files.partial);
    ExchangeRequest request;
    request.url = update.download_url;
    request.https_only = true; // a redirect to http is refused as well
    request.total_timeout = total_limit;
    request.on_progress = std::move(progress);
    request.max_body_bytes = installer_body_limit(update.file_bytes);
    request.on_body = [partial](std::string_view chunk) { return partial->write(chunk); };
    Result<ExchangeResponse> exchanged = Error{"permintaan tidak terkirim"};
    try {
        exchanged = co_await exchange(std::move(request));
    } catch (const std::exception& e) {
        exchanged = Error{e.what()};
    }
    // Only a complete 2xx answer may create an empty file, which verification then judges like any
    // other. A 404 without a body therefore leaves nothing on disk.
    const bool complete =
        exchanged && exchanged->status >= 200 && exchanged->status <= 299 && !exchanged->body_error;
    const Status written = partial->finish(complete);
    co_return store_downloaded_update(update, files, exchanged, written);
}

std::string download_busy_text(std::uint64_t received, std::optional<std::uint64_t> total) {
    std::string out = DOWNLOAD_BUSY_TEXT;
    if (total && *total > 0) {
        // Clamped so that a body longer than announced stops at 100%. With 5,242,880 of 10,485,760
        // bytes the text ends in "50% (5,0 / 10,0 MB)". A total of 0 counts as unknown, which also
        // avoids dividing by zero.
        const std::uint64_t shown = std::min(received, *total);
        out += " " + std::to_string(shown * 100 / *total) + "% (" + megabytes(shown) + " / " +
               megabytes(*total) + " MB)";
    } else {
        out += " " + megabytes(received) + " MB diterima";
    }
    return out;
}

std::string installer_command_text(std::string_view installer_path, std::string_view log_path) {
    // The ping serves as a delay of about one second, during which install_update can run its
    // hooks and exit. The single & runs start whatever ping returned. start takes its first quoted
    // argument as a window title, so one must stand before the quoted path.
    return "ping 127.0.0.1 -n 2 > nul & start \"\" \"" + std::string(installer_path) +
           "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=\"" + std::string(log_path) + "\"";
}

Status install_update(platform::Platform& platform, const std::string& installer_path,
                      const InstallHooks& hooks) {
    const std::string log_path =
        platform::utf8_string(platform::fs_path(installer_path).parent_path() / INSTALLER_LOG_NAME);
    const Status started = platform.spawn_detached(
        "cmd.exe", {"/c", installer_command_text(installer_path, log_path)});
    if (!started) {
        return Error{"Gagal menjalankan installer pembaruan: " + started.error().message};
    }
    if (hooks.release_kiosk) {
        hooks.release_kiosk();
    }
    if (hooks.remove_active_session) {
        hooks.remove_active_session();
    }
    if (hooks.exit_process) {
        hooks.exit_process(0);
    }
    return {};
}

} // namespace tavrosel::updater
