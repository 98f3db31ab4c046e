/*
 * Sends text to the platform's console and keeps the progress column in step with it. The other
 * writers go through consoleWrite, which first fires the one-time overflow hook when the platform
 * lacks room. Quiet is tested by the writers of progress and decoration, so a direct consoleWrite
 * still appears.
 */
#include "core/console.hpp"

#include <string>

namespace folimar {

namespace {

// Code page 437's 0xC4 and 0xF9, written as UTF-8 (U+2500 and U+2219): every console here
// takes UTF-8, through the wide console API on Windows.
constexpr std::string_view horizontalLine = "\xE2\x94\x80";
constexpr std::string_view centredDot = "\xE2\x88\x99";

} // namespace

void consoleWrite(Console& console, std::string_view text) {
    if (console.beforeOverflow != nullptr && text.size() > console.platform.consoleRoom()) {
        // Cleared before the call, so text that the hook itself writes cannot set it off again.
        // Text that exactly fills the room does not fire it.
        const auto call = console.beforeOverflow;
        console.beforeOverflow = nullptr;
        call(console.overflowContext);
    }
    console.platform.consoleWrite(text);
}

void consoleLineBreak(Console& console) {
    consoleWrite(console, console.platform.lineBreak());
}

ConsoleMark markConsole(Console& console) {
    return {console.platform.consoleMark(), console.progressColumn};
}

void takeBackConsole(Console& console, const ConsoleMark& mark) {
    console.platform.takeBackConsoleText(mark.given);
    console.progressColumn = mark.progressColumn;
}

void writeProgress(Console& console, std::string_view text) {
    if (console.quiet) return;
    consoleWrite(console, text);
    // Adds bytes, which equal characters only in ASCII text; the cast wraps a sum past 65535.
    console.progressColumn = static_cast<std::uint16_t>(console.progressColumn + text.size());
}

void writeRuleLine(Console& console) {
    if (console.quiet) return;
    constexpr int ruleLength = 79;
    std::string line;
    for (int i = 0; i < ruleLength; ++i)
        line += horizontalLine;
    // One write of 79 * 3 = 237 bytes, so the room is checked once for the whole line.
    consoleWrite(console, line);
    consoleLineBreak(console);
}

void writeVersion(Console& console, const EditionTraits& traits) {
    std::string first = "This is Folimar ";
    first += traits.version;
    first += ' ';
    first += centredDot;
    first += " Fast! Folimar conversion program";
    consoleWrite(console, first);
    consoleLineBreak(console);
}

void writeBanner(Console& console, const EditionTraits& traits) {
    if (console.quiet) return;
    writeVersion(console, traits);
    consoleWrite(console, "Rearranges the pages of a DVI file into a new DVI file.");
    consoleLineBreak(console);
}

} // namespace folimar
