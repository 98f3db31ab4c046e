#pragma once
// The page selection in square brackets: which input pages enter the layout, in which order,
// and where blank pages stand.

#include "layout/layout_text.hpp"

#include <cstdint>

namespace folimar {

struct Run;

// Fills the SelectionList from "[" items "]", or with every page in file order when the
// current character is not "[" (the cursor then stays where it is).
void parseSelection(Run& run, LayoutText& layout);

// "#n", "#-n", "#n.k" by page number and run; "!n", "!-n" by logical position; "n", "-n" by
// file position. Returns the logical position of the page named.
std::uint16_t parsePageReference(Run& run, LayoutText& layout);

} // namespace folimar
