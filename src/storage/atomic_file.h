#pragma once

// How a data file is replaced atomically, read back and removed, and the lock its writers share.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::storage {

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

// read_file, then the UTF-8 check and the strict parse: the document, or nothing when the file is
// missing, unreadable, not UTF-8 or not one JSON text. The local files' readers start here, since
// such a file counts as absent without a message.
[[nodiscard]] std::optional<json::Document> read_json_file(const std::string& path);

} // namespace tavrosel::storage
