#pragma once

#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "structure/postamble.hpp"

#include <array>
#include <cstdint>

namespace folimar {

struct PageEntry {
    DviPosition bopPosition = 0;
    std::int16_t pageNumber = 0; // low 16 bits of \count0
    std::int16_t runNumber = 0;  // numbering run, 0 for the first
};

// By file index, in the order of the input file.
using PageTable = std::array<PageEntry, maxPages>;
// File indices by logical position: by run number, then page number.
using LogicalOrder = std::array<std::uint16_t, maxPages>;

// Walks the bop chain from the last page back, splits the pages into numbering runs and
// sorts them into logical order. When the chain ends early only the pages found remain, and
// totalPages counts them.
void buildPageTable(InputReader& in, PostambleInfo& info, PageTable& table, LogicalOrder& order,
                    Messages& messages);

} // namespace folimar
