#include "structure/page_table.hpp"

#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

#include <algorithm>
#include <vector>

namespace folimar {

namespace {

// Fills the table from the last page backwards. Returns how many entries at the front the
// chain did not reach.
std::int32_t walkBopChain(Run& run) {
    std::int32_t k = run.postamble.totalPages;
    DviPosition p = readPointer(run, WidePosition{run.postamble.postPosition} + 1);
    if (p == -1) fatal(run, "! empty DVI file");
    while (k > 0 && p != -1) {
        if (readByte(run, p) != dvi::bop) fatal(run, "! missed a bop somehow");
        --k;
        PageEntry& entry = run.pageTable[static_cast<std::size_t>(k)];
        entry.bopPosition = p;
        entry.pageNumber = static_cast<std::int16_t>(readS32(run, WidePosition{p} + 1));
        p = readPointer(run, WidePosition{p} + 41);
    }
    return k;
}

// A new run starts where a page number repeats one of the current run: where the number was
// last seen at or after the run's first page.
void assignRunNumbers(PageTable& table, std::int32_t totalPages) {
    std::vector<std::int32_t> lastSeen(std::size_t{1} << 16, -1); // by page number + 32768
    std::int16_t runCount = 0;
    std::int32_t runStart = 0;
    for (std::int32_t i = 0; i < totalPages; ++i) {
        PageEntry& entry = table[static_cast<std::size_t>(i)];
        std::int32_t& seen = lastSeen[static_cast<std::size_t>(entry.pageNumber + 32768)];
        if (seen >= runStart) {
            ++runCount;
            runStart = i;
        }
        seen = i;
        entry.runNumber = runCount;
    }
}

} // namespace

void buildPageTable(Run& run) {
    PageTable& table = run.pageTable;
    const std::int32_t missing = walkBopChain(run);
    if (missing > 0) {
        reportMessage(run, "some pages are missing");
        // Only the pages found take part, in their file order, numbered from 0.
        std::copy(table.begin() + missing, table.begin() + run.postamble.totalPages, table.begin());
        run.postamble.totalPages -= missing;
    }
    const std::int32_t totalPages = run.postamble.totalPages;

    assignRunNumbers(table, totalPages);

    LogicalOrder& order = run.logicalOrder;
    for (std::int32_t i = 0; i < totalPages; ++i)
        order[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    // Keys are unique within the table, so any correct sort gives the one order.
    std::sort(order.begin(), order.begin() + totalPages,
              [&table](std::uint16_t a, std::uint16_t b) {
                  const PageEntry& x = table[a];
                  const PageEntry& y = table[b];
                  return x.runNumber != y.runNumber ? x.runNumber < y.runNumber
                                                    : x.pageNumber < y.pageNumber;
              });
}

} // namespace folimar
