#pragma once

namespace tavrosel::crash {

// crash_writer full-disk: run in a data directory on a small file system of its own. Grows the
// draft and the retry queue through the client's writers until the disk is full and checks that
// every write that did not fit reported its failure, that the files kept their last written
// state and that a failed write gave back the space it took. Returns the exit code.
int run_full_disk();

} // namespace tavrosel::crash
