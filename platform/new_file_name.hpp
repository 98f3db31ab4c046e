#pragma once
// The name of the new file a regular output is written to before it takes its own name:
// short, so that an output name near the system's length limit still has room beside it,
// different for every attempt of every process, and holding the number of the process that
// made it, so that a later run can tell a file of a live run from one a killed run left.

#include <array>
#include <cstddef>
#include <string_view>

namespace folimar {

inline constexpr char newFilePrefix[] = ".folimar-";
inline constexpr std::size_t newFileLetters = 6;
inline constexpr std::size_t processDigits = 20; // the most an unsigned long needs
// The prefix, the process's number, '-', the letters and the NUL.
using NewFileName = std::array<char, sizeof newFilePrefix + processDigits + 1 + newFileLetters>;

// The name for this attempt, from the process's number, the time and a count of the calls.
NewFileName newFileName(unsigned long process);

// True when name is one that newFileName makes or made (an older form held no process
// number: process is then 0).
bool isNewFileName(std::string_view name, unsigned long& process);

} // namespace folimar
