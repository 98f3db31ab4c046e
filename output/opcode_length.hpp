#pragma once

#include <array>
#include <cstdint>

namespace folimar {

// Total length, opcode included, of each command whose length follows from its opcode alone;
// 0 for the commands the page copier handles one by one or refuses inside a page.
extern const std::array<std::uint8_t, 256> opcodeLength;

} // namespace folimar
