#pragma once
// The POSIX platform's outputs: a regular output is written to a new file beside it and
// renamed onto it once complete; what the run leaves when it fails or is stopped by a signal
// is the name as it was before.

#include <cstdint>
#include <sys/stat.h>

namespace folimar {

// st_mtim in nanoseconds.
std::int64_t modifiedOf(const struct stat& status);

// True when d is the descriptor an output's bytes go to.
bool isOutputDescriptor(int d);

// Closes the output written through d and removes the new files it made: its new file, and
// the name itself when the run created it. True when the close succeeded.
bool abandonOutput(int d);

} // namespace folimar
