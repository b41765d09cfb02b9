#pragma once

// Where the client's files live: the per-user data directory and the machine-wide one.

#include <string>

#include "common/result.h"

namespace tavrosel::storage {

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

} // namespace tavrosel::storage
