#pragma once
// The page selection in square brackets: which input pages enter the layout, in which order,
// and where blank pages stand.

#include "core/messages.hpp"
#include "layout/layout_model.hpp"
#include "layout/layout_text.hpp"
#include "structure/page_table.hpp"

#include <cstdint>

namespace folimar {

// The input's pages as a selection names them: by number and run, by logical position and by
// file position.
struct PageIndex {
    const PageTable& table;
    const LogicalOrder& order;
    std::int32_t totalPages;
};

// Fills the SelectionList from "[" items "]", or with every page in file order when the
// current character is not "[" (the cursor then stays where it is).
void parseSelection(LayoutText& layout, const PageIndex& pages, SelectionList& selection,
                    Messages& messages);

} // namespace folimar
