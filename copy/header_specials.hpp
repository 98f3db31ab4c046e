#pragma once
// Specials that a DVI driver applies to the whole document wherever they stand: the paper size
// of the sheets, and the PostScript headers of pages that the output leaves out.

#include "input/input_reader.hpp"
#include "output/output_stream.hpp"
#include "structure/page_table.hpp"

#include <string>
#include <string_view>

namespace folimar {

// One special command of this text, in its shortest form.
void putSpecial(OutputStream& out, std::string_view text);

// The text of the page's first papersize special, as far as 200 bytes; empty when it has none.
std::string paperSizeOfPage(InputReader& in, const PageEntry& page, bool directions);

// Copies the header specials of the page (text beginning with '!', or "header="), whole and
// in order. False when a command that cannot stand in a page ended the walk: the headers
// after it are not seen.
bool copyHeaderSpecials(InputReader& in, const PageEntry& page, OutputStream& out, bool directions);

// The first bytes of a special's text at position, up to count of them, for its kind.
std::string specialStart(InputReader& in, WidePosition text, std::int64_t length);

} // namespace folimar
