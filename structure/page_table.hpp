#pragma once

#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "structure/postamble.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace folimar {

struct PageEntry {
    DviPosition bopPosition = 0;
    std::int32_t count0 = 0;     // \count0 whole, for the output's bops
    std::int16_t pageNumber = 0; // its low 16 bits: the page's key, as the progress shows it
    std::int16_t runNumber = 0;  // numbering run, 0 for the first
};

// By file index, in the order of the input file.
using PageTable = std::array<PageEntry, maxPages>;
// File indices by logical position: by run number, then page number.
using LogicalOrder = std::array<std::uint16_t, maxPages>;

// The page's number as the progress line and the preview show it: \count0's low 16 bits, and
// the run counted from 1 after a dot for a run after the first.
std::string pageLabel(const PageEntry& entry);

// Walks the bop chain from the last page back, splits the pages into numbering runs and
// sorts them into logical order. When the chain ends early only the pages found remain, and
// totalPages counts them.
void buildPageTable(InputReader& in, PostambleInfo& info, PageTable& table, LogicalOrder& order,
                    Messages& messages);

} // namespace folimar
