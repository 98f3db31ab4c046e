#pragma once
// The steps of the main sequence that draw on parts of several layers: each takes the run and
// hands every layer function only the parts it reads or writes. The steps that need one part
// alone are called with it straight from the main sequence.

#include "driver/run.hpp"

#include <string_view>

namespace folimar {

// The output, and the picture when one is asked for: both before the input is read, so that
// a name that cannot be written costs no reading.
void openRunOutputs(Run& run, std::string_view name);
// The postamble and the page table.
void readInputStructure(Run& run);
// The document's page size, for a print job or frames: --page-size's, else the first
// papersize special of the first page; refused when there is neither.
void resolvePageSize(Run& run);
// A print job in place of a layout: its layout argument, magnification and sheet planned from
// the pages the selection (empty: every page) picks and the document's page size, and shown
// on the console so that they can be given by hand.
void planRunJob(Run& run, std::string_view selection);
void parseRunLayout(Run& run, std::string_view argument);
void writeRunSheets(Run& run);

} // namespace folimar
