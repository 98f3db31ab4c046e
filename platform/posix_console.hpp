#pragma once
// The POSIX console's text waits in one fixed area of the process until it is written, so
// that a signal that ends the program can still pass on what it holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace folimar {

// Appends text to what waits; writes it all when the area cannot take more.
void holdConsoleText(std::string_view text);
// How much more text can wait.
std::size_t heldConsoleRoom();
// All the text held so far, less what was taken back.
std::uint64_t consoleTextGiven();
// Drops the text held after the mark, as far as it still waits.
void takeBackHeldConsoleText(std::uint64_t mark);

// From now on the console goes to standard error, what waits included: the output is written
// to the file standard output leads to, and the text would land inside it.
void sendConsoleToStandardError();
// Standard output's descriptor, or standard error's after the call above.
int consoleDescriptor();

// Writes what waits to the console's descriptor and empties the area; what cannot be written is
// dropped. Only async-signal-safe calls: the signal handler calls it too.
void writeHeldConsoleText();

} // namespace folimar
