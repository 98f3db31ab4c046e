#include "layout/selection.hpp"

#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "layout/numbers.hpp"

namespace folimar {

namespace {

constexpr std::int32_t blankValue = -1;

bool isSelectionSeparator(int ch) {
    return ch == ',' || ch == '/';
}

void append(Run& run, std::int32_t entry) {
    SelectionList& selection = run.selection;
    if (selection.entryCount >= maxSelectionEntries) fatal(run, "! too many pages selected");
    selection.entries[static_cast<std::size_t>(selection.entryCount)] =
        static_cast<std::int16_t>(entry);
    ++selection.entryCount;
}

std::uint16_t findByPageNumber(Run& run, std::int32_t n, std::int32_t k) {
    const std::int32_t totalPages = run.postamble.totalPages;
    for (std::int32_t p = 0; p < totalPages; ++p) {
        const PageEntry& entry = run.pageTable[run.logicalOrder[static_cast<std::size_t>(p)]];
        if (entry.pageNumber == n && std::int64_t{entry.runNumber} == std::int64_t{k} - 1)
            return static_cast<std::uint16_t>(p);
    }
    fatal(run, "! Page " + intToText(n) + "." + intToText(k) + " not found");
}

std::uint16_t findByFileIndex(Run& run, std::int32_t fileIndex) {
    const std::int32_t totalPages = run.postamble.totalPages;
    for (std::int32_t p = 0; p < totalPages; ++p)
        if (run.logicalOrder[static_cast<std::size_t>(p)] == fileIndex)
            return static_cast<std::uint16_t>(p);
    fatal(run, "! Page sort error");
}

} // namespace

std::uint16_t parsePageReference(Run& run, LayoutText& layout) {
    const int kind = layout.current();
    if (kind == '#' || kind == '!') layout.advance();
    const bool negative = layout.current() == '-';
    if (negative) layout.advance();
    std::int32_t n = parseNumber(run, layout);

    if (kind == '#') {
        if (negative) n = -n;
        std::int32_t k = 1;
        // Two dots after the number are a range mark, not a run number.
        if (layout.current() == '.' && layout.at(layout.cursor + 1) != '.') {
            layout.advance();
            k = parseNumber(run, layout);
        }
        return findByPageNumber(run, n, k);
    }

    const std::int32_t totalPages = run.postamble.totalPages;
    const std::int32_t position = negative ? totalPages - n : n - 1;
    if (position < 0 || position > totalPages - 1) fatal(run, "! Invalid page count");
    if (kind == '!') return static_cast<std::uint16_t>(position);
    return findByFileIndex(run, position);
}

void parseSelection(Run& run, LayoutText& layout) {
    SelectionList& selection = run.selection;
    const std::int32_t totalPages = run.postamble.totalPages;
    if (layout.current() != '[') {
        for (std::int32_t i = 0; i < totalPages; ++i)
            selection.entries[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
        selection.entryCount = totalPages;
        return;
    }
    selection.entries.fill(0);
    selection.entryCount = 0;
    layout.advance();

    while (layout.textRemains() && layout.current() != ']') {
        std::int32_t first = blankValue;
        if (layout.current() == '*')
            layout.advance();
        else
            first = parsePageReference(run, layout);
        std::int32_t second = first;
        int mark = '.';
        if (layout.current() == '.' || layout.current() == '_') {
            // A blank page has no place in any order to walk from.
            if (first == blankValue) fatal(run, "! Invalid page count");
            mark = layout.current();
            while (layout.current() == mark)
                layout.advance();
            second = parsePageReference(run, layout);
        }
        if (isSelectionSeparator(layout.current())) layout.advance();

        if (first == blankValue) {
            append(run, blankValue);
            continue;
        }
        if (mark == '_') {
            // Walk over file indices instead of logical positions.
            first = run.logicalOrder[static_cast<std::size_t>(first)];
            second = run.logicalOrder[static_cast<std::size_t>(second)];
        }
        const std::int32_t step = first <= second ? 1 : -1;
        for (std::int32_t value = first;; value += step) {
            append(run, mark == '.' ? run.logicalOrder[static_cast<std::size_t>(value)] : value);
            if (value == second) break;
        }
    }
    if (!layout.textRemains()) fatal(run, "! No ']' found");
    layout.advance();
}

} // namespace folimar
