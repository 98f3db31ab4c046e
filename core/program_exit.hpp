#pragma once

namespace folimar {

// Thrown to end the run with an exit code once the console says why. It does not derive from
// std::exception, so that only the program entry (and tests) catch it.
struct ProgramExit {
    int exitCode;
};

inline constexpr int exitComplete = 0;
inline constexpr int exitFatal = 1;
inline constexpr int exitUsage = 2;

} // namespace folimar
