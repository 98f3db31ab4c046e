#pragma once

#include "input/input_reader.hpp"

#include <array>
#include <cstdint>

namespace folimar {

// Total length, opcode included, of each command whose length follows from its opcode alone;
// 0 for the commands the page copier handles one by one or refuses inside a page.
extern const std::array<std::uint8_t, 256> opcodeLength;

// opcodeLength of the commands that go out exactly as they stand (fnt2..fnt4 excluded, whose
// font must be checked); 0 for all others.
extern const std::array<std::uint8_t, 256> verbatimLength;

// The position after the fnt_def1..4 at position, whose opcode is op.
WidePosition positionAfterFontDef(InputReader& in, std::uint8_t op, WidePosition position);

} // namespace folimar
