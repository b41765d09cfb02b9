#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavrosel::platform {

// Creates (truncating) `path`, writes all of `bytes`, flushes it to the disk and closes it.
// The error is the system's own description.
Status write_file_durable(const std::string& path, std::string_view bytes);
// Replaces `target` by `source` in one atomic step (POSIX rename, a replacing move on Windows);
// the old target stays readable until then. Also flushes the directory entry.
Status replace_file(const std::string& source, const std::string& target);

} // namespace tavrosel::platform
