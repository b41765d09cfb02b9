#pragma once

// The school's own root certificates, which its installer may put beside the program: the HTTP
// clients trust them in addition to the public roots built into the program. The program's folder
// is one only an administrator can change.

#include <cstddef>
#include <string>

namespace tavrosel::api {

// One or more PEM certificates.
inline constexpr const char* SCHOOL_ROOTS_FILE_NAME = "school-ca.pem";
// A larger roots file is not read.
inline constexpr std::size_t MAX_SCHOOL_ROOTS_BYTES = std::size_t{1024} * 1024;

// The PEM text of `dir`'s roots file; empty when the file is missing, unreadable, too large or
// holds no certificate (silently, like config.json).
[[nodiscard]] std::string read_school_roots(const std::string& dir);

// The roots beside the running program, read at the first call and kept for the process.
[[nodiscard]] const std::string& school_roots_pem();

} // namespace tavrosel::api
