#pragma once
// What the copy of pages keeps from one page to the next, for the whole run.

#include "structure/postamble.hpp"

#include <array>
#include <cstdint>

namespace folimar {

// A flag a font: its definition is already in the output pages.
using FontWritten = std::array<bool, fontCount>;

struct CopierState {
    FontWritten fontWritten{};
    std::int32_t deepestNesting = 0; // deepest push nesting inside any copied page
    bool placedAnyPage = false;
};

} // namespace folimar
