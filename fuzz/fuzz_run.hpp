#pragma once
// One run of the whole program in-process, as the fuzz targets drive it: the input written to
// a private folder, the main sequence on the three arguments, and the checks that every run
// must pass, whatever its input. A failed check aborts, so the fuzzer keeps the input.

#include "driver/edition.hpp"

#include <string>
#include <string_view>

namespace folimar::fuzz {

// Runs the program on layout and a DVI file of these bytes; aborts unless the run ended with
// exit code 0, 1 or 2, left nothing but the output in its folder and, after exit code 0, an
// output that is a well-formed DVI file.
void runChecked(Edition edition, std::string_view layout, std::string_view dvi);

} // namespace folimar::fuzz
