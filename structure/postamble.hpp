#pragma once

#include "input/dvi_position.hpp"

#include <array>
#include <cstdint>

namespace folimar {

struct Run;

inline constexpr std::int32_t maxPages = 3500;
inline constexpr std::int32_t texNum = 25400000;
inline constexpr std::int32_t texDen = 473628672;

struct PostambleInfo {
    DviPosition postPosition = 0;
    std::int32_t magnification = 1000;
    std::int32_t totalPages = 0;
};

// Position of each font's fnt_def1 in the input postamble; 0 (where pre stands) for none.
using FontDefIndex = std::array<DviPosition, 256>;

// Finds the postamble through the trailer, checks it, indexes its font definitions and
// clears FontWritten. Every failed check is fatal.
void readPostamble(Run& run);

} // namespace folimar
