#pragma once
// The program counts time in ticks of the PC timer, whatever clock the system has.

#include <chrono>
#include <cstdint>

namespace folimar {

// The low 16 bits of the PC timer's ticks (1193182/65536 per second) since the clock's epoch.
std::uint16_t pcTicksAt(std::chrono::nanoseconds sinceEpoch);

} // namespace folimar
