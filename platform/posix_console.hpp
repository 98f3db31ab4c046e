#pragma once
// The POSIX console's text waits in one fixed area of the process until it is written, so
// that a signal that ends the program can still pass on what it holds.

#include <string_view>

namespace folimar {

// Appends text to what waits; writes it all when the area cannot take more.
void holdConsoleText(std::string_view text);

// Writes what waits to standard output and empties the area; what cannot be written is
// dropped. Only async-signal-safe calls: the signal handler calls it too.
void writeHeldConsoleText();

} // namespace folimar
