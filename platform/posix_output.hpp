#pragma once
// The POSIX platform's outputs: a regular output is written to a new file without a name
// (or under a short name of its own where the file system has no unnamed files) and put at
// its name once complete; what the run leaves when it fails or is stopped is the name as it
// was before. A kill that no handler sees leaves nothing where unnamed files are had.

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace folimar {

// st_mtim and st_ctim in nanoseconds.
std::int64_t modifiedOf(const struct stat& status);
std::int64_t changedOf(const struct stat& status);

// True when d is the descriptor an output's bytes go to.
bool isOutputDescriptor(int d);

// Closes the output written through d and removes the new file it made. True when the close
// succeeded.
bool abandonOutput(int d);

// The last line of defence against an alias of the input that no check could see (a FUSE
// view, another mount of its folder): when the input's name no longer leads to the input
// file but to the file just committed, the input's bytes, still whole behind inputFd, are
// written back under its name. True when that happened.
bool restoreInputIfReplaced(int inputFd, const std::string& inputPath, int committedFd);

} // namespace folimar
