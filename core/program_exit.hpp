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
// A stop from outside (a signal, Ctrl+C) that the system let the program see before it ended
// it: 128 + SIGINT, as a shell reports an interrupted program.
inline constexpr int exitStopped = 130;

} // namespace folimar
