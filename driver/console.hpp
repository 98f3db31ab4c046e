#pragma once
// The console: text to standard output through the platform, lines ending with its line
// break, and the two code page 437 characters shown in the console's own character set.

#include <string_view>

namespace folimar {

struct Run;

void consoleWrite(Run& run, std::string_view text);
void consoleLineBreak(Run& run);
// 79 horizontal line characters, then a line break.
void writeRuleLine(Run& run);
// The two banner lines, then a line break.
void writeBanner(Run& run);

} // namespace folimar
