#pragma once
// Specials that a DVI driver applies to the whole document wherever they stand: the paper size
// of the sheets, and the PostScript headers of pages that the output leaves out.

#include "input/input_reader.hpp"
#include "output/output_stream.hpp"
#include "structure/page_table.hpp"

#include <string_view>

namespace folimar {

// One special command of this text: xxx1, or xxx4 for a text of 256 bytes or more.
void putSpecial(OutputStream& out, std::string_view text);

// True for a special's text that sets the paper size.
bool isPaperSizeText(std::string_view start);

// Copies the header specials of the page (text beginning with '!', or "header="), whole and
// in order. The page is read command by command; a command that cannot stand in a page ends
// the search, since the page itself is not copied.
void copyHeaderSpecials(InputReader& in, const PageEntry& page, OutputStream& out, bool directions);

// The first bytes of a special's text at position, up to count of them, for its kind.
std::string specialStart(InputReader& in, WidePosition text, std::int64_t length);

} // namespace folimar
