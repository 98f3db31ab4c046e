#pragma once

#include "core/edition.hpp"

#include <string>
#include <vector>

namespace folimar {

struct Run;

// The main sequence on the command-line arguments (the program name not among them). Returns
// the exit code: 0 after a complete run, 1 after a fatal message, 2 after the usage text.
int runFolimar(Run& run, const std::vector<std::string>& arguments);

// The command line's arguments as the program takes them: UTF-8, the program name left out.
// Windows hands them over in UTF-16.
std::vector<std::string> programArguments(int argc, char** argv);
#if defined(_WIN32)
std::vector<std::string> programArguments(int argc, wchar_t** argv);
#endif

// The program entry of each edition, on the command line's arguments in UTF-8 (the program name
// not among them).
int folimarMain(Edition edition, const std::vector<std::string>& arguments);

} // namespace folimar
