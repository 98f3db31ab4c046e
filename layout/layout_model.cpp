/*
 * Resets the layout and selects the pages in file order; totalPages may be at most
 * maxSelectionEntries, the array's size.
 */
#include "layout/layout_model.hpp"

namespace folimar {

void setDefaultLayout(LayoutParameters& layout, SelectionList& selection, std::int32_t totalPages) {
    layout = LayoutParameters{};
    for (std::int32_t i = 0; i < totalPages; ++i)
        selection.entries[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    selection.entryCount = totalPages;
}

} // namespace folimar
