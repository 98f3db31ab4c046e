#pragma once
// The steps of the main sequence, each on one run: every step is handed the parts of the run
// it reads or writes and the services it uses, and nothing else.

#include "driver/run.hpp"
#include "output/page_copier.hpp"

#include <string>
#include <string_view>

namespace folimar {

void openInput(Run& run, const std::string& name);
void openOutput(Run& run, std::string_view name);
void setupBlockCache(Run& run);
void readPostamble(Run& run);
void buildPageTable(Run& run);
void parseLayoutArgument(Run& run, std::string_view argument);
void writeOutputFile(Run& run);

// The copy of pages as the sheets of this run do it.
PageCopier pageCopierOf(Run& run);

} // namespace folimar
