#pragma once

#include "copy/copier_state.hpp"
#include "copy/page_scan.hpp"
#include "core/console.hpp"
#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "output/output_stream.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

namespace folimar {

// What the copy of a page reads, writes and reports to.
struct PageCopier {
    InputReader& in;
    const FontDefIndex& fontDefIndex;
    CopierState& state;
    OutputStream& out;
    Console& console;
    Messages& messages;
    // The input is of the pTeX family: dir is a page command like any other.
    bool directions = false;
    // The sheets get a paper size of their own: the pages' papersize specials stay out.
    bool dropPaperSizes = false;
    // Where the pages are scanned ahead, the copy passes on whole what lies between the
    // commands it must take on its own.
    PageScanner* scanner = nullptr;
};

// Prints the page's progress text and appends the commands between its bop and eop: font
// selections in their shortest form after the font's definition at its first use, in-page
// font definitions dropped, everything else unchanged. pageEnd, where known, is where the next
// page or the postamble starts: the runs passed on whole look no further, since the page's
// eop comes before it.
void copyPageBody(const PageCopier& copier, const PageEntry& entry, WidePosition pageEnd = -1);

// Appends font k's definition from the input postamble, unchanged.
void copyFontDef(InputReader& in, const FontDefIndex& fontDefIndex, OutputStream& out, int k);

} // namespace folimar
