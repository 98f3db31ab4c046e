#pragma once

#include "core/edition.hpp"

#include <string>
#include <vector>

namespace folimar {

struct Run;

// The main sequence on the command-line arguments (the program name not among them). Returns
// the exit code: 0 after a complete run, 1 after a fatal message, 2 after the usage text.
int runFolimar(Run& run, const std::vector<std::string>& arguments);

// The program entry of each edition.
int folimarMain(Edition edition, int argc, char** argv);

} // namespace folimar
