#pragma once
// The options before the three arguments. Each begins with "--"; "--" ends them.

#include "core/messages.hpp"
#include "layout/layout_model.hpp"
#include "layout/print_job.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folimar {

struct RunOptions {
    // The text of the papersize special that begins the first sheet; empty: none.
    std::string paperSize;
    // --paper named a paper (a4, letter, ...) that a job may lay either way.
    bool paperTurns = false;
    bool headers = false;
    PrintJob job;
    // --page-size: the papersize special that a job takes for the document's pages; empty:
    // the one on the document's first page.
    std::string pageSize;
    bool pageSizeGiven = false;
    // Where the job's pages are of several sizes, each one's.
    JobPages jobPages;
    std::int32_t magnification = 0; // --mag; 0: the input's own
    bool frame = false;             // a thin rule around each placed page's paper
    // The options that shape a print job, as given, for a job line that repeats them.
    std::string jobOptions;
    // What the booklet's plan gives the creep: its sheets to a signature, and the sides each
    // sheet of the output is (2, or 1 for one side alone).
    std::int32_t creepSheets = 0;
    std::int32_t creepSides = 0;
    // The marks the job's plan drew, with --marks.
    JobMarks marks;
    std::string preview; // the picture's file name; empty: none
    // --in-place: an old output (and picture) is written over where it stands at the end,
    // instead of being replaced by a new file.
    bool inPlace = false;
    std::int32_t pad = 0; // 0: no padding
    bool quiet = false;   // --quiet
    bool help = false;
    bool version = false;
};

// Takes the options at the start of arguments into options. Returns the index of the first
// argument after them, or the text of a refusal that names the option and what it allows.
struct OptionsRead {
    std::size_t firstArgument = 0;
    std::string refusal; // empty: all taken
};
OptionsRead readOptions(const std::vector<std::string>& arguments, RunOptions& options);

// The magnification the output carries: --mag's, or the input's.
inline std::int32_t outputMagnification(const RunOptions& options,
                                        std::int32_t inputMagnification) {
    return options.magnification > 0 ? options.magnification : inputMagnification;
}

// Blank entries at the end of the selection until its length is a multiple of n.
void padSelection(SelectionList& selection, std::int32_t n, Messages& messages);

} // namespace folimar
