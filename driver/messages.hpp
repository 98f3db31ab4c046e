#pragma once
// The one way every step reports a problem. A text that starts with '!' is fatal and ends
// the run with exit code 1; any other text is a warning, and the caller goes on.

#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

struct Run;

// "FOLIMAR: " text " (fatal)." or " (warning).", on a line of its own.
void reportMessage(Run& run, std::string_view text);

// For texts that start with '!': prints the message and ends the run.
[[noreturn]] void fatal(Run& run, std::string_view text);

// The twelve usage lines, then exit code 2.
[[noreturn]] void showUsage(Run& run);

// Shortest decimal text, '-' for a negative value.
std::string intToText(std::int64_t value);

} // namespace folimar
