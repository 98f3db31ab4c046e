#pragma once

#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstdint>

namespace folimar {

inline constexpr std::int32_t maxPages = 3500;
inline constexpr std::int32_t texNum = 25400000;
inline constexpr std::int32_t texDen = 473628672;

struct PostambleInfo {
    DviPosition postPosition = 0;
    std::int32_t magnification = 1000;
    std::int32_t totalPages = 0;
    std::uint8_t trailerId = dvi::id_byte; // id_byte_ptex: the pages may hold dir
};

// Position of each font's fnt_def1 in the input postamble; 0 (where pre stands) for none.
inline constexpr int fontCount = 256; // font numbers 0..255
using FontDefIndex = std::array<DviPosition, fontCount>;

// Finds the postamble through the trailer, checks it and indexes its font definitions. Every
// failed check is fatal.
void readPostamble(InputReader& in, PostambleInfo& info, FontDefIndex& fontDefIndex,
                   Messages& messages);

} // namespace folimar
