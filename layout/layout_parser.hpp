#pragma once
// The layout argument "(num/den)[select]modulo:pagespecs", every part optional.

#include "core/edition.hpp"
#include "core/messages.hpp"
#include "layout/layout_model.hpp"
#include "layout/layout_text.hpp"
#include "layout/numbers.hpp"
#include "layout/selection.hpp"

#include <cstdint>
#include <string_view>

namespace folimar {

// What the argument fills: the sheet specs and the scale, the selection, and the unit last
// named.
struct LayoutTarget {
    LayoutParameters& layout;
    SelectionList& selection;
    UnitState& units;
};

// Fills the LayoutParameters and the SelectionList from the argument, whole, however long.
// Errors end the run: a fatal message, or the usage text.
void parseLayoutArgument(std::string_view argument, const EditionTraits& traits,
                         const PageIndex& pages, std::int32_t magnification,
                         const LayoutTarget& target, Messages& messages);

} // namespace folimar
