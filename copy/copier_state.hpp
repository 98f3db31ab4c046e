#pragma once
// What the copy of pages keeps from one page to the next, for the whole run.

#include "copy/verbatim_length.hpp"
#include "structure/postamble.hpp"

#include <array>
#include <cstdint>

namespace folimar {

// A flag for each font: its definition is already in the output pages.
using FontWritten = std::array<bool, fontCount>;

// The length of each command that goes out as it stands when it lies whole in the bytes, 0
// for the others: verbatimLength, and fnt_num_k once font k's definition is out, since the
// selection is then already in its shortest form.
using VerbatimTable = std::array<std::uint8_t, 256>;

struct CopierState {
    FontWritten fontWritten{};
    // Kept with fontWritten: the page copier marks each font as it selects it.
    VerbatimTable verbatimTable = verbatimLength;
    std::int32_t deepestNesting = 0; // deepest push nesting inside any copied page
    bool placedAnyPage = false;
};

} // namespace folimar
