#pragma once
// The name of the new file a regular output is written to before it takes its own name:
// short, so that an output name near the system's length limit still has room beside it, and
// different for every attempt of every process.

#include <array>
#include <cstddef>

namespace folimar {

inline constexpr char newFilePrefix[] = ".folimar-";
inline constexpr std::size_t newFileLetters = 6;
using NewFileName = std::array<char, sizeof newFilePrefix + newFileLetters>; // with the NUL

// The name for this attempt, from the process's number, the time and a count of the calls.
NewFileName newFileName(unsigned long process);

} // namespace folimar
