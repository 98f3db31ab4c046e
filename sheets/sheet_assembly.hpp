#pragma once

#include "copy/page_copier.hpp"
#include "layout/layout_model.hpp"
#include "layout/run_options.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <string_view>

namespace folimar {

// What the sheets are made of: the input's structure and the layout chosen for it.
struct SheetSources {
    const PostambleInfo& postamble;
    const PageTable& pageTable;
    const LayoutParameters& layout;
    const SelectionList& selection;
    std::string_view outputComment; // the preamble's comment
    const RunOptions& options;
};

// A picture of the sheets, written to file before the output is complete and put in place
// with it.
struct PreviewRequest {
    PlatformFile& file;
    std::string_view layoutArgument;
};

// Writes the preamble, one sheet for each group the scale fraction keeps, the postamble and
// the trailer, then closes the output. The progress line shows what each sheet holds.
void writeOutputFile(const SheetSources& sources, const PageCopier& copier,
                     const PreviewRequest* preview = nullptr);

} // namespace folimar
