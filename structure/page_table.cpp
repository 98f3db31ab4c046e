#include "structure/page_table.hpp"

#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

#include <algorithm>
#include <array>

namespace folimar {

namespace {

// Fills the table from the last page backwards. Returns how many entries at the front the
// chain did not reach.
std::int32_t walkBopChain(InputReader& in, const PostambleInfo& info, PageTable& table,
                          Messages& messages) {
    std::int32_t k = info.totalPages;
    DviPosition p = readPointer(in, WidePosition{info.postPosition} + dvi::post_field::p);
    if (p == -1) fatal(messages, "! empty DVI file");
    while (k > 0 && p != -1) {
        if (readByte(in, p) != dvi::bop) fatal(messages, "! missed a bop somehow");
        --k;
        PageEntry& entry = table[static_cast<std::size_t>(k)];
        entry.bopPosition = p;
        const std::int32_t c0 = readS32(in, WidePosition{p} + dvi::bop_field::c0);
        entry.count0 = c0;
        entry.pageNumber = static_cast<std::int16_t>(c0);
        p = readPointer(in, WidePosition{p} + dvi::bop_field::p);
    }
    return k;
}

// A new run starts where a page number repeats one of the current run: where the page before
// it with the same number is at or after the run's first page. The last page of each number
// is found in an open-addressed table of at least twice as many slots as there are pages.
void assignRunNumbers(PageTable& table, std::int32_t totalPages) {
    constexpr int mostSlotBits = 13; // 8192 slots for 3500 pages
    static_assert(std::size_t{1} << mostSlotBits >= 2 * std::size_t{maxPages});
    int slotBits = 4;
    while ((std::int32_t{1} << slotBits) < 2 * totalPages)
        ++slotBits;
    const std::uint32_t mask = (std::uint32_t{1} << slotBits) - 1;
    std::array<std::int32_t, std::size_t{1} << mostSlotBits> lastWithNumber;
    std::fill_n(lastWithNumber.begin(), mask + 1, -1); // -1: an empty slot

    std::int16_t runCount = 0;
    std::int32_t runStart = 0;
    for (std::int32_t i = 0; i < totalPages; ++i) {
        PageEntry& entry = table[static_cast<std::size_t>(i)];
        const auto key = static_cast<std::uint16_t>(entry.pageNumber);
        std::uint32_t slot = (key * 2654435769u) >> (32 - slotBits);
        while (lastWithNumber[slot] >= 0 &&
               table[static_cast<std::size_t>(lastWithNumber[slot])].pageNumber != entry.pageNumber)
            slot = (slot + 1) & mask;
        if (lastWithNumber[slot] >= runStart) {
            ++runCount;
            runStart = i;
        }
        lastWithNumber[slot] = i;
        entry.runNumber = runCount;
    }
}

} // namespace

void buildPageTable(InputReader& in, PostambleInfo& info, PageTable& table, LogicalOrder& order,
                    Messages& messages) {
    const std::int32_t missing = walkBopChain(in, info, table, messages);
    if (missing > 0) {
        reportMessage(messages, "some pages are missing");
        // Only the pages found take part, in their file order, numbered from 0.
        std::copy(table.begin() + missing, table.begin() + info.totalPages, table.begin());
        info.totalPages -= missing;
    }
    const std::int32_t totalPages = info.totalPages;

    assignRunNumbers(table, totalPages);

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

std::string pageLabel(const PageEntry& entry) {
    std::string label = intToText(entry.pageNumber);
    if (entry.runNumber != 0) {
        label += '.';
        label += intToText(entry.runNumber + 1);
    }
    return label;
}

} // namespace folimar
