#pragma once
// The places in the run finders' kernel that the tests must see reached, each by name: a
// finder built with a counting probe counts them, the program's own with one that does nothing.

#include <array>
#include <cstdint>

namespace folimar {

enum class KernelPoint : int {
    fewBytes,        // too few bytes for a chunk: the walk takes them all
    manyRounds,      // the chunk's starts did not settle: the walk takes its commands
    wholeChunk,      // no command of the chunk reaches past it
    pastTheChunk,    // the chunk's last command reaches into the next
    stopInChunk,     // a command for the walk ends the chunk's commands
    walkTakesStop,   // the walk takes it, and the run goes on after it
    onInTheChunk,    // it ends within the chunk, whose classes serve on from there
    walkEndsRun,     // the walk ends the run there
    nestingAnyOrder, // the chunk's pushes and pops in one count
    nestingInOrder,  // the chunk's pushes and pops in turn, since their order may matter
    popWithNoPush,   // one of them pops with no push open: the run ends before it
    lastBytes,       // the bytes after the last chunk, taken by the walk
    count
};

inline constexpr const char* kernelPointNames[] = {
    "fewBytes",        "manyRounds",     "wholeChunk",    "pastTheChunk",
    "stopInChunk",     "walkTakesStop",  "onInTheChunk",  "walkEndsRun",
    "nestingAnyOrder", "nestingInOrder", "popWithNoPush", "lastBytes"};
static_assert(std::size(kernelPointNames) == static_cast<std::size_t>(KernelPoint::count));

// What the program's finders reach: nothing is counted.
struct NoKernelPoints {
    static constexpr void reach(KernelPoint) {}
};

// The tests' probe: how often each point was reached.
struct KernelPoints {
    std::array<std::int64_t, static_cast<std::size_t>(KernelPoint::count)> reached{};
    void reach(KernelPoint p) { ++reached[static_cast<std::size_t>(p)]; }
};

} // namespace folimar
