#pragma once
// How every step reports a problem. A text that starts with '!' is fatal and ends
// the run with exit code 1; any other text is a warning, and the caller goes on.

#include "core/console.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

struct Messages {
    Console& console;
    // Set while the input is read through a view, which shows another program's change of
    // the file at once: true when the input changed under the run.
    bool (*inputChanged)(const void* context) = nullptr;
    const void* inputChangedContext = nullptr;
    // Set while output the run has made waits to be written: called, once, before a fatal
    // message, which a failure of that write comes before.
    void (*beforeFatal)(void* context) = nullptr;
    void* beforeFatalContext = nullptr;
};

// "FOLIMAR: " text " (fatal)." or " (warning).", on a line of its own.
void reportMessage(Messages& messages, std::string_view text);

// For texts that start with '!': prints the message and ends the run. Where inputChanged says
// so, the message is the one for an input changed during the run.
[[noreturn]] void fatal(Messages& messages, std::string_view text);

// The twelve usage lines, then exit code 2.
[[noreturn]] void showUsage(Messages& messages);

// The usage lines, a line for each option, the rule line, then exit code 0.
[[noreturn]] void showHelp(Messages& messages);

// A command line the program cannot take, such as an unknown option: "FOLIMAR: " text "."
// and the rule line, then exit code 2.
[[noreturn]] void refuseArgument(Messages& messages, std::string_view text);

// Shortest decimal text, '-' for a negative value.
std::string intToText(std::int64_t value);

} // namespace folimar
