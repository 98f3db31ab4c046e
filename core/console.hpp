#pragma once
// The console: text to standard output through the platform, lines ending with its line
// break, the two code page 437 characters of the banner and rule line in UTF-8, and the
// progress line's column.

#include "core/edition.hpp"
#include "platform/platform.hpp"

#include <cstdint>
#include <string_view>

namespace folimar {

struct Console {
    explicit Console(Platform& p) : platform(p) {}

    Platform& platform;
    std::uint16_t progressColumn = 0; // characters on the current progress line
    // --quiet: no banner, rule lines, progress or statistics; messages are written still.
    bool quiet = false;
    // Set while the platform holds the text back: called, once, before text that it has no
    // more room for.
    void (*beforeOverflow)(void* context) = nullptr;
    void* overflowContext = nullptr;
};

// Where the console stands, to take back what comes after it while the platform holds it.
struct ConsoleMark {
    std::uint64_t given = 0;
    std::uint16_t progressColumn = 0;
};
ConsoleMark markConsole(Console& console);
void takeBackConsole(Console& console, const ConsoleMark& mark);

void consoleWrite(Console& console, std::string_view text);
void consoleLineBreak(Console& console);
// Text of the progress line: written, and counted in its column; nothing when quiet.
void writeProgress(Console& console, std::string_view text);
// 79 horizontal line characters, then a line break; nothing when quiet.
void writeRuleLine(Console& console);
// The banner's first line: the program, its edition and what it is.
void writeVersion(Console& console, const EditionTraits& traits);
// The two banner lines, then a line break; nothing when quiet.
void writeBanner(Console& console, const EditionTraits& traits);

} // namespace folimar
