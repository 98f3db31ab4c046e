#pragma once
// A picture of the sheets a run writes, drawn from the layout and the page table: each sheet as
// the outline of its paper, each page on it as the outline of its own paper where its offsets
// and the job's shifts put it. Lengths are true, in PostScript points (1/72 in), measured from
// the sheet's top left corner, where a DVI driver puts the origin one inch in from each edge.

#include "input/input_reader.hpp"
#include "layout/layout_model.hpp"
#include "layout/run_options.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folimar {

struct PreviewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct PreviewPage {
    PreviewRect paper;
    std::string label; // the page number as the progress line shows it; "blank"
    bool blank = false;
};

struct Preview {
    PreviewRect sheet;      // the paper of every sheet
    std::string sheetPaper; // where the sheet's size comes from, for the caption
    std::vector<std::vector<PreviewPage>> sheets; // the first ones, at most maxPreviewSheets
    std::vector<std::vector<PreviewRect>> marks;  // each drawn sheet's crop and fold marks
    std::int64_t sheetCount = 0;                  // all the run writes
    bool frames = false;                          // --frame: a rule around each page's paper
};

inline constexpr std::size_t maxPreviewSheets = 24;

// What the picture is drawn from. The paper sizes are papersize specials' texts, empty for
// none: the sheets' as the output states it, and the input pages' own.
struct PreviewSources {
    const PostambleInfo& postamble;
    const PageTable& pageTable;
    const LayoutParameters& layout;
    const SelectionList& selection;
    std::string_view sheetPaper;
    std::string_view pagePaper;
    // The output's: the driver scales every position about the DVI origin by it. 0: the
    // input's.
    std::int32_t magnification = 0;
    // The frames, and a job's creep and pages of several sizes.
    const RunOptions& options;
};

// The postamble's largest page height and width (l and u) are read here: a page that states no
// paper is drawn as that with an inch of margin on every side.
Preview previewOf(const PreviewSources& sources, InputReader& in);

// The picture as a self-contained SVG file, with a caption naming the layout argument, the
// sheets' paper and how many sheets there are.
std::string previewSvg(const Preview& preview, std::string_view layoutArgument);

} // namespace folimar
