#pragma once
// Edition 0.8 ends with the block cache's counters and the time used.

#include "core/console.hpp"
#include "input/block_cache.hpp"

#include <cstdint>
#include <string>

namespace folimar {

// "Time used: " for the elapsed ticks, counted at 18 a second as the program always has.
std::string timeUsedText(std::uint16_t elapsedTicks);

// The five lines of the report; ticksNow is read after the progress line ended.
void writeStatistics(Console& console, const BlockCache& cache, std::uint16_t startTicks,
                     std::uint16_t ticksNow);

} // namespace folimar
