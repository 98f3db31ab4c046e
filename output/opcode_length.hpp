#pragma once

#include <array>
#include <cstdint>

namespace folimar {

// Total length, opcode included, of each command whose length follows from its opcode alone;
// 0 for the commands the page copier handles one by one or refuses inside a page.
extern const std::array<std::uint8_t, 256> opcodeLength;

// opcodeLength of the commands that go out exactly as they stand (fnt2..fnt4 excluded, whose
// font must be checked); 0 for all others.
extern const std::array<std::uint8_t, 256> verbatimLength;

} // namespace folimar
