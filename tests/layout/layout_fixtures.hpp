#pragma once
// Page tables filled in place and argument texts held in buffers of their exact size, for the
// layout parser's tests.

#include "layout/layout_text.hpp"
#include "layout/selection.hpp"
#include "tests/layout/layout_parts.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folimar::test {

struct Page {
    std::int16_t number;
    std::int16_t run = 0;
};
using Pages = std::vector<Page>;

// Fills the page table by file index and sorts the logical order by run, then page number.
inline void fillPages(LayoutParts<>& run, const Pages& pages) {
    run.postamble.totalPages = static_cast<std::int32_t>(pages.size());
    std::vector<std::uint16_t> order(pages.size());
    std::iota(order.begin(), order.end(), std::uint16_t{0});
    std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
        return std::pair{pages[a].run, pages[a].number} < std::pair{pages[b].run, pages[b].number};
    });
    for (std::size_t i = 0; i < pages.size(); ++i) {
        run.pageTable[i].pageNumber = pages[i].number;
        run.pageTable[i].runNumber = pages[i].run;
        run.logicalOrder[i] = order[i];
    }
}

// The text in a heap buffer of its exact size and without a terminator, so that the address
// sanitizer catches any read past its end.
class ExactText {
  public:
    explicit ExactText(const std::string& s) : chars_(s.begin(), s.end()) {}
    std::string_view view() const { return {chars_.data(), chars_.size()}; }
    LayoutText layout() const { return LayoutText{view()}; }

  private:
    std::vector<char> chars_;
};

inline PageIndex pageIndexOf(const LayoutParts<>& run) {
    return {run.pageTable, run.logicalOrder, run.postamble.totalPages};
}

inline std::vector<std::int16_t> entriesOf(const LayoutParts<>& run) {
    const auto first = run.selection.entries.begin();
    return {first, first + run.selection.entryCount};
}

} // namespace folimar::test
