#pragma once
// One run of the whole program in-process, as the fuzz targets drive it: the input held by
// the in-memory platform, the main sequence on the three arguments, and the checks that every
// run must pass, whatever its input. A failed check aborts, so the fuzzer keeps the input.

#include "core/edition.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace folimar::fuzz {

// Runs the program on the options, layout and a DVI file of these bytes; aborts unless the run
// ended with exit code 0, 1 or 2, wrote no file but the output and the picture an option
// asked for, left the input as it was, closed every file and, after exit code 0, wrote an
// output that is a well-formed DVI file and a picture that is an SVG file: the output, the
// picture and the input never one file. viewed: the input is read through a view of the
// platform, as a system that maps files reads it, instead of block by block.
void runChecked(Edition edition, bool viewed, const std::vector<std::string>& options,
                std::string_view layout, std::string_view dvi);

} // namespace folimar::fuzz
