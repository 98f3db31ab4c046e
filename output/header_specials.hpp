#pragma once
// Specials that a DVI driver applies to the whole document wherever they stand: the paper size
// of the sheets, and the PostScript headers of pages that the output leaves out.

#include "input/input_reader.hpp"
#include "output/output_stream.hpp"
#include "structure/page_table.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace folimar {

// The length of the text of the special xxx1..xxx4 (op) at position; negative where xxx4
// gives a negative one.
std::int64_t specialTextLength(InputReader& in, std::uint8_t op, WidePosition position);

// One special command of this text: xxx1, or xxx4 for a text of 256 bytes or more.
void putSpecial(OutputStream& out, std::string_view text);

// True for a special's text that sets the paper size.
bool isPaperSizeText(std::string_view start);

// A special command in a page: where it starts, where its text starts, and its length.
struct SpecialCommand {
    WidePosition command;
    WidePosition text;
    std::int64_t length;
};

// Calls visit for each special of the page, in order, until it returns false. The page is read
// command by command; a command that cannot stand in a page ends the walk, since the pages
// walked are not copied, and the result is then false.
bool forEachSpecial(InputReader& in, const PageEntry& page, bool directions,
                    const std::function<bool(const SpecialCommand&)>& visit);

// The text of the first papersize special of the pages in file order; empty when none has one.
std::string firstPaperSize(InputReader& in, const PageTable& pages, std::int32_t totalPages,
                           bool directions);

// Copies the header specials of the page (text beginning with '!', or "header="), whole and
// in order. False when a command that cannot stand in a page ended the walk: the headers
// after it are not seen.
bool copyHeaderSpecials(InputReader& in, const PageEntry& page, OutputStream& out, bool directions);

// The first bytes of a special's text at position, up to count of them, for its kind.
std::string specialStart(InputReader& in, WidePosition text, std::int64_t length);

} // namespace folimar
