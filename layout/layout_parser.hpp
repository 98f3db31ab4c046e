#pragma once
// The layout argument "(num/den)[select]modulo:pagespecs", every part optional.

#include "layout/layout_text.hpp"

#include <string_view>

namespace folimar {

struct Run;

// Fills the LayoutParameters and the SelectionList from the argument, whole, however long.
// Errors end the run: a fatal message, or the usage text.
void parseLayoutArgument(Run& run, std::string_view argument);

// "(" num ["/" den] ")" at the cursor; without "(" the scale stays 1/1.
void parseScaleFraction(Run& run, LayoutText& layout);

} // namespace folimar
