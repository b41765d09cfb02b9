#pragma once

// Where the client's files live, how a file is replaced atomically, and the settings file.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::storage {

// Deployment settings supplied with the build (CMake cache variables).
extern const char* const DEFAULT_BASE_URL;
extern const char* const FALLBACK_EXIT_PASSWORD_HASH;

constexpr float ZOOM_MIN = 0.85f;
constexpr float ZOOM_MAX = 1.4f;
constexpr float ZOOM_DEFAULT = 1.05f;

// How the interface is drawn (config.json "renderer", the "--renderer" option).
enum class RendererChoice {
    Auto, // OpenGL 3 when the driver draws in hardware, else the CPU
    Gl,   // always OpenGL, also on a software driver
    Cpu,  // always the CPU, no OpenGL context at all
};

// "auto", "gl", "cpu"; nothing for any other text.
[[nodiscard]] std::optional<RendererChoice> parse_renderer_choice(std::string_view text);
[[nodiscard]] const char* renderer_choice_name(RendererChoice choice);

// The settings record (config.json), keys in this order. "renderer" is written only when it is
// not "auto", so that the file of a PC nobody configured keeps its two keys.
struct AppConfig {
    std::string base_url = DEFAULT_BASE_URL;
    float zoom_scale = ZOOM_DEFAULT;
    RendererChoice renderer = RendererChoice::Auto;
    // Not a key of the file: the origin config.json keeps while `base_url` came from --base-url
    // or TAVROSEL_BASE_URL. Such an origin is for this run only (a technician's test, the demo's
    // loopback server), so saving another setting (the scale) must not make it permanent. Empty:
    // `base_url` itself is saved; saving an address the user typed clears it.
    std::string saved_base_url;
};

// Per-user data directory: $LOCALAPPDATA/TavroselExamZembra, else this user's private folder in
// the temporary directory (platform::private_temp_dir_path: <temp>/TavroselExamZembra-{uid} on
// Linux, whose /tmp every user shares). $LOCALAPPDATA's folder is created (with parents) the
// first time this path is returned, the private one checked and created at every call; a failure
// to create is left to the next file operation. The private folder is used only while it is a real
// folder of this user's that no one else can enter: one planted by someone else (another user's, a
// link) is never read from or written through, and every write into it fails with "create_dir_all
// gagal: {why}".
[[nodiscard]] std::string data_dir();
// Machine-wide directory: $ProgramData/TavroselExamBrowser, else the platform's default. Not
// created.
[[nodiscard]] std::string machine_dir();

// Whether a file at `path` may be read or written: refused, with the reason, inside a data folder
// that data_dir() would not use (someone else's, a link). read_file, write_atomic and remove_file
// check it themselves; code that touches a data file any other way (a rename) asks first.
[[nodiscard]] Status check_location(const std::string& path);

// The lock that serialises every writer and read-modify-write of one path. Hold it around a
// read-modify-write; write_atomic takes it itself (it is recursive, so holding it is fine).
[[nodiscard]] std::recursive_mutex& file_lock(const std::string& path);

// Who shares a file that write_atomic writes.
enum class FileScope {
    // This user's own file (the data folder): readable by this user only. The temporary file is
    // `path` with the extension "tmp".
    User,
    // A file of the machine-wide folder, which every user and the lab's components share: readable
    // by all, the folder created so that every user may add files. Each write takes a temporary
    // name of its own ("{name}.{random}.tmp"), so that writers of different users never meet on
    // one name that neither could remove.
    Machine,
};

// Writes `bytes` to a new temporary file next to `path` (never opening an existing file or
// following a link), flushes it to the disk and renames it over `path` in one step. The old
// content stays readable until then. Errors: "create_dir_all gagal: …", "tulis file temp gagal:
// …", "rename atomic gagal: …"; after a failure the old file is untouched and the temporary file is
// gone (a full disk gets its space back).
Status write_atomic(const std::string& path, std::string_view bytes,
                    FileScope scope = FileScope::User);
// Reads a whole file; nothing when it is missing or unreadable, or lies in a refused data folder.
[[nodiscard]] std::optional<std::string> read_file(const std::string& path);
// Deletes a file and any temporary file a killed write left beside it; a missing file is not an
// error. Takes the path's lock.
void remove_file(const std::string& path);

// Blanks trimmed, every trailing "/" removed, "https://" put in front unless the text begins with
// "http://" or "https://" (exactly, lower case); nothing when nothing is left.
[[nodiscard]] std::optional<std::string> normalize_origin(std::string_view text);
// normalize_origin, with the built-in default (default_base_url(): the deployment file's origin,
// else DEFAULT_BASE_URL) when nothing is left.
[[nodiscard]] std::string normalize_base_url(std::string_view text);
// Reads config.json and applies TAVROSEL_BASE_URL and then `cli_base_url`; never fails. The
// origin is the first of --base-url, TAVROSEL_BASE_URL, config.json and `default_origin` (the
// built-in default unless a test names another); when an override won, `saved_base_url` holds
// the origin it replaced.
[[nodiscard]] AppConfig load_config(const std::optional<std::string>& cli_base_url);
[[nodiscard]] AppConfig load_config(const std::optional<std::string>& cli_base_url,
                                    const std::string& default_origin);
Status save_config(const AppConfig& config);
// config.json's bytes for `config` (normalised and clamped), as save_config writes them: the
// origin is `saved_base_url` when set, else `base_url`.
[[nodiscard]] std::string config_json(const AppConfig& config);

// Wall-clock time since 1970-01-01 UTC, truncated; 0 for a clock set before 1970.
[[nodiscard]] std::uint64_t now_unix_secs();
[[nodiscard]] std::uint64_t now_unix_ms();

} // namespace tavrosel::storage
