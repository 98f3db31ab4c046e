#pragma once
// The POSIX platform's outputs: a regular output is prepared as a new file without a name
// (or under a hidden name of its own, locked by the run, where the file system has no unnamed
// files), published at its name once complete together with the run's other outputs, or
// discarded; what a run leaves when it fails or is stopped is every name as it was before.

#include <cstdint>
#include <sys/stat.h>

namespace folimar {

// st_mtim and st_ctim in nanoseconds.
std::int64_t modifiedOf(const struct stat& status);
std::int64_t changedOf(const struct stat& status);

// True when the two statuses are of one file: the same inode on one device, or on two
// devices, as a FUSE view or an overlay shows a file of another, the same inode number with
// the same size and times.
bool sameFileSeen(const struct stat& a, const struct stat& b);

// True when d is the descriptor an output's bytes go to.
bool isOutputDescriptor(int d);

// Closes the output written through d and removes the new file it made. True when the close
// succeeded.
bool discardOutput(int d);

} // namespace folimar
