#pragma once
// Small valid DVI files and layout arguments that start the fuzzers off.

#include <string>
#include <vector>

namespace folimar::fuzz {

// Ten pages numbered 1..5 twice, with fonts, text, rules and specials.
std::string layoutTargetDvi();

// A few small DVI files of different shapes.
std::vector<std::string> seedDviFiles();

// The usage text's layouts and a few more.
std::vector<std::string> seedLayouts();

// The program target's command lines: the layouts, and layouts after options, each option
// ending in a line feed.
std::vector<std::string> seedCommandLines();

} // namespace folimar::fuzz
