/*
 * Writes the banner and rule line of a run straight to its platform, with the two special
 * characters in whichever character set the console reports. Nothing is kept between calls.
 */
#include "driver/console.hpp"

#include "driver/run.hpp"

#include <string>

namespace folimar {

namespace {

// Code page 437 0xC4 and 0xF9; in UTF-8 U+2500 and U+2219.
std::string_view horizontalLine(const Run& run) {
    // One byte or three for the same character. The view points into a literal, so it outlives the
    // call.
    return run.platform.consoleUsesCodePage437() ? "\xC4" : "\xE2\x94\x80";
}
std::string_view centredDot(const Run& run) {
    return run.platform.consoleUsesCodePage437() ? "\xF9" : "\xE2\x88\x99";
}

} // namespace

void consoleWrite(Run& run, std::string_view text) {
    run.platform.consoleWrite(text);
}

void consoleLineBreak(Run& run) {
    run.platform.consoleWrite(run.platform.lineBreak());
}

void writeRuleLine(Run& run) {
    constexpr int ruleLength = 79;
    std::string line;
    for (int i = 0; i < ruleLength; ++i)
        line += horizontalLine(run);
    // 79 bytes in code page 437, 237 in UTF-8.
    consoleWrite(run, line);
    consoleLineBreak(run);
}

void writeBanner(Run& run) {
    std::string first = "This is Folimar ";
    first += run.traits.version;
    first += ' ';
    first += centredDot(run);
    first += " Fast! Folimar conversion program";
    consoleWrite(run, first);
    consoleLineBreak(run);
    consoleWrite(run, "Rearranges the pages of a DVI file into a new DVI file.");
    consoleLineBreak(run);
}

} // namespace folimar
