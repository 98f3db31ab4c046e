#include "structure/page_table.hpp"

#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

#include <algorithm>
#include <array>
#include <numeric>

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
        entry.pageNumber = static_cast<std::int16_t>(c0);
        p = readPointer(in, WidePosition{p} + dvi::bop_field::p);
    }
    return k;
}

// A new run starts where a page number repeats one of the current run: where the page before
// it with the same number is at or after the run's first page. Those pages come from one sort
// of the pages by number, file order among equal numbers.
void assignRunNumbers(PageTable& table, std::int32_t totalPages) {
    const auto count = static_cast<std::size_t>(totalPages);
    std::array<std::uint16_t, maxPages> byNumber{};
    std::iota(byNumber.begin(), byNumber.begin() + totalPages, std::uint16_t{0});
    std::sort(byNumber.begin(), byNumber.begin() + totalPages,
              [&table](std::uint16_t a, std::uint16_t b) {
                  const std::int16_t x = table[a].pageNumber;
                  const std::int16_t y = table[b].pageNumber;
                  return x != y ? x < y : a < b;
              });
    std::array<std::int32_t, maxPages> previousSame{}; // -1: none
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint16_t page = byNumber[k];
        const bool repeats = k > 0 && table[byNumber[k - 1]].pageNumber == table[page].pageNumber;
        previousSame[page] = repeats ? byNumber[k - 1] : -1;
    }

    std::int16_t runCount = 0;
    std::int32_t runStart = 0;
    for (std::int32_t i = 0; i < totalPages; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (previousSame[at] >= runStart) {
            ++runCount;
            runStart = i;
        }
        table[at].runNumber = runCount;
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

} // namespace folimar
