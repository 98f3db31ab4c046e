#pragma once

#include <cstdint>

namespace folimar {

struct Run;

// Prints the page's progress text and appends the commands between its bop and eop: font
// selections in their shortest form after the font's definition at its first use, in-page
// font definitions dropped, everything else unchanged.
void copyPageBody(Run& run, std::uint16_t page);

// Appends font k's fnt_def1 from the input postamble, unchanged.
void copyFontDef(Run& run, int k);

} // namespace folimar
