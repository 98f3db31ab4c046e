#pragma once
// The commands that the fast copy may pass on as they stand, by their opcode alone.

#include "structure/dvi_commands.hpp"

#include <array>
#include <cstdint>

namespace folimar {

namespace verbatim_detail {
constexpr std::array<std::uint8_t, 256> makeVerbatimLength() {
    std::array<std::uint8_t, 256> length = opcodeLength;
    for (int op = dvi::fnt2; op <= dvi::fnt4; ++op)
        length[static_cast<std::size_t>(op)] = 0;
    return length;
}
} // namespace verbatim_detail

// opcodeLength of the commands that go out exactly as they stand (fnt2..fnt4 excluded, whose
// font must be checked); 0 for all others.
inline constexpr std::array<std::uint8_t, 256> verbatimLength =
    verbatim_detail::makeVerbatimLength();

} // namespace folimar
