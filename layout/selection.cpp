/*
 * Reads the bracketed page selection into a list of file indices and blanks. Each item goes
 * through parsePageReference, which reduces every way of naming a page to one logical position;
 * parseSelection then walks from the first position to the second and turns each step into a file
 * index through the order table. Errors end the run through fatal, so no caller gets a half-read
 * list.
 */
#include "layout/selection.hpp"

#include "layout/numbers.hpp"

namespace folimar {

namespace {

bool isSelectionSeparator(int ch) {
    return ch == ',' || ch == '/';
}

// Every entry of a bracketed selection passes through here, so the limit is checked before each
// store, also in the middle of a range.
void append(SelectionList& selection, std::int32_t entry, Messages& messages) {
    if (selection.entryCount >= maxSelectionEntries) fatal(messages, "! too many pages selected");
    selection.entries[static_cast<std::size_t>(selection.entryCount)] =
        static_cast<std::int16_t>(entry);
    ++selection.entryCount;
}

std::uint16_t findByPageNumber(const PageIndex& pages, std::int32_t n, std::int32_t k,
                               Messages& messages) {
    for (std::int32_t p = 0; p < pages.totalPages; ++p) {
        const PageEntry& entry = pages.table[pages.order[static_cast<std::size_t>(p)]];
        // Runs are counted from 0 in the table and from 1 in the selection. The 64-bit subtraction
        // cannot overflow, whatever k was given.
        if (entry.pageNumber == n && std::int64_t{entry.runNumber} == std::int64_t{k} - 1)
            return static_cast<std::uint16_t>(p);
    }
    fatal(messages, "! Page " + intToText(n) + "." + intToText(k) + " not found");
}

// The reverse of the order table: finds the logical position that holds this file index.
std::uint16_t findByFileIndex(const PageIndex& pages, std::int32_t fileIndex, Messages& messages) {
    for (std::int32_t p = 0; p < pages.totalPages; ++p)
        if (pages.order[static_cast<std::size_t>(p)] == fileIndex)
            return static_cast<std::uint16_t>(p);
    fatal(messages, "! Page sort error");
}

// "#n", "#-n", "#n.k" by page number and run; "!n", "!-n" by logical position; "n", "-n" by
// file position. Returns the logical position of the page named.
std::uint16_t parsePageReference(LayoutText& layout, const PageIndex& pages, Messages& messages) {
    const int kind = layout.current();
    if (kind == '#' || kind == '!') layout.advance();
    const bool negative = layout.current() == '-';
    if (negative) layout.advance();
    std::int32_t n = parseNumber(layout, messages);

    if (kind == '#') {
        if (negative) n = -n;
        std::int32_t k = 1;
        // Two dots after the number are a range mark, not a run number.
        if (layout.current() == '.' && layout.at(layout.cursor + 1) != '.') {
            layout.advance();
            k = parseNumber(layout, messages);
        }
        return findByPageNumber(pages, n, k, messages);
    }

    const std::int32_t totalPages = pages.totalPages;
    // Negative numbers count from the end: with 10 pages, -1 is position 9 and -10 is position 0.
    // Zero falls outside either way, as -1 or 10, and is refused below.
    const std::int32_t position = negative ? totalPages - n : n - 1;
    if (position < 0 || position > totalPages - 1) fatal(messages, "! Invalid page count");
    if (kind == '!') return static_cast<std::uint16_t>(position);
    return findByFileIndex(pages, position, messages);
}

} // namespace

void parseSelection(LayoutText& layout, const PageIndex& pages, SelectionList& selection,
                    Messages& messages) {
    const std::int32_t totalPages = pages.totalPages;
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
        std::int32_t first = blankPage;
        if (layout.current() == '*')
            layout.advance();
        else
            first = parsePageReference(layout, pages, messages);
        // A single page is a range that ends where it starts, so the loop below appends it once.
        std::int32_t second = first;
        int mark = '.';
        if (layout.current() == '.' || layout.current() == '_') {
            // A blank page has no place in any order to walk from.
            if (first == blankPage) fatal(messages, "! Invalid page count");
            mark = layout.current();
            while (layout.current() == mark)
                layout.advance();
            second = parsePageReference(layout, pages, messages);
        }
        if (isSelectionSeparator(layout.current())) layout.advance();

        if (first == blankPage) {
            append(selection, blankPage, messages);
            continue;
        }
        // With order {2, 0, 1}, 1..3 goes from position 1 down to 0 and gives file indices 0, 2;
        // 1_3 gives 0, 1, 2.
        if (mark == '_') {
            // Walk over file indices instead of logical positions.
            first = pages.order[static_cast<std::size_t>(first)];
            second = pages.order[static_cast<std::size_t>(second)];
        }
        const std::int32_t step = first <= second ? 1 : -1;
        // The test for the end comes after the append, so both ends are included, in rising and
        // falling ranges alike.
        for (std::int32_t value = first;; value += step) {
            const std::int32_t entry =
                mark == '.' ? pages.order[static_cast<std::size_t>(value)] : value;
            append(selection, entry, messages);
            if (value == second) break;
        }
    }
    // The loop also ends when the text runs out, so the bracket is checked here. An empty pair of
    // brackets passes and leaves no entries.
    if (!layout.textRemains()) fatal(messages, "! No ']' found");
    layout.advance();
}

} // namespace folimar
