#include "platform/pc_ticks.hpp"

namespace folimar {

std::uint16_t pcTicksAt(std::chrono::nanoseconds sinceEpoch) {
    const std::int64_t ns = sinceEpoch.count();
    // ticks = seconds × 1193182 / 65536, split so that no product leaves 64 bits.
    const std::int64_t seconds = ns / 1000000000;
    const std::int64_t rest = ns % 1000000000;
    const std::int64_t timerCounts = seconds * 1193182 + rest * 1193182 / 1000000000;
    return static_cast<std::uint16_t>(timerCounts / 65536);
}

} // namespace folimar
