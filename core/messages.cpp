/*
 * Writes the program's messages and ends the run where one calls for it. Warnings return to the
 * caller; fatal errors, refused arguments, usage and help leave by throwing ProgramExit with their
 * exit code, after their text has been written. Of these, only fatal runs the beforeFatal hook and
 * asks whether the input changed.
 */
#include "core/messages.hpp"

#include "core/program_exit.hpp"

#include <charconv>

namespace folimar {

namespace {

// The severity is appended with nothing between, so it brings its own leading space and full stop:
// "x" with " (warning)." gives "FOLIMAR: x (warning).".
void printMessage(Console& console, std::string_view text, std::string_view severity) {
    // Always a fresh line, so a message never continues the progress line; a quiet run has
    // written none, and its messages stand one a line.
    if (!console.quiet) consoleLineBreak(console);
    consoleWrite(console, "FOLIMAR: ");
    consoleWrite(console, text);
    consoleWrite(console, severity);
    consoleLineBreak(console);
}

} // namespace

void reportMessage(Messages& messages, std::string_view text) {
    // A leading '!' marks the text as fatal; fatal throws, so such a message is not printed again
    // as a warning. The empty test comes first because front() needs at least one character.
    if (!text.empty() && text.front() == '!') fatal(messages, text);
    printMessage(messages.console, text, " (warning).");
}

// Runs the hook, settles which cause to report, prints it and throws, in that order: what the hook
// writes to the console stands before the message. Control does not come back to the caller.
void fatal(Messages& messages, std::string_view text) {
    if (messages.beforeFatal != nullptr) {
        const auto call = messages.beforeFatal;
        // Cleared before the call, so a fatal error raised inside the hook goes straight on to its
        // message and does not enter the hook again.
        messages.beforeFatal = nullptr;
        call(messages.beforeFatalContext);
    }
    // Bytes read from a view of an input changed under the run were not the file's, whatever
    // went wrong with them: the change is the cause to report.
    if (messages.inputChanged != nullptr && messages.inputChanged(messages.inputChangedContext))
        text = "! input file changed during the run";
    printMessage(messages.console, text, " (fatal).");
    throw ProgramExit{exitFatal};
}

namespace {

// Written without regard to quiet, since the text was asked for or explains a failed call; only
// the rule line that its callers add is dropped then.
void writeUsageLines(Console& console) {
    static constexpr std::string_view lines[] = {
        "Usage: Folimar (num/den)[select]modulo:pagespecs Input Output",
        "       select even                  2:1",
        "       or odd                       2:0",
        "       odd in reverse order         2:-0",
        "       print both on same page      2:0,1(5.5in,0in)",
        "       book                    (1/2)2:-1,0(-.6cm,-1.5cm)",
        "                               (1/2)2:1,-0(13.5cm,-1.5cm)",
        "       [select] is optional:",
        "       for example use [#101..#102,#104..#103,!-1..!-2,50__-10]",
        "       to select page no. 101,102,104,103,last,last-1 @50-@last-10",
        "       (num/den) is optional.",
    };
    for (std::string_view line : lines) {
        consoleWrite(console, line);
        consoleLineBreak(console);
    }
}

} // namespace

// Exits with exitUsage, whereas showHelp, which begins with the same lines, counts as a completed
// run and exits with exitComplete.
void showUsage(Messages& messages) {
    writeUsageLines(messages.console);
    writeRuleLine(messages.console);
    throw ProgramExit{exitUsage};
}

void showHelp(Messages& messages) {
    Console& console = messages.console;
    writeUsageLines(console);
    static constexpr std::string_view options[] = {
        "Options, before the three arguments (-- ends them):",
        "       --paper=SIZE   the sheets' paper: W,H (297mm,210mm) or a3 a4 a5 b5 letter",
        "                      legal tabloid, each also NAME-landscape",
        "       --headers      the header specials of the pages left out go on sheet 1",
        "       --pad=N        blank pages at the end up to a multiple of N (1..3500)",
        "       --preview=FILE.svg  a picture of the sheets on their paper, after a run",
        "       --nup=N, --nup=CxR  print job: N pages (2 3 4 6 8 9 12 16) or C x R (32",
        "                      at most) to a sheet, fitted; no layout, or [select] alone",
        "       --booklet[=PAGES]  print job: a booklet, signatures of PAGES (4, 8, ...)",
        "       --side=front|back  with --booklet: one side only, for printing by hand",
        "       --creep=DIM    with --booklet: each inner sheet's pages DIM nearer the fold",
        "       --margin=DIM   with a job: DIM kept free at every edge of the sheet",
        "       --gap=DIM      with a job: DIM between pages (in a booklet, at the fold)",
        "       --marks        with a job: crop marks at the pages' corners, fold marks",
        "       --binding=right  with a job: right to left; a booklet bound on the right",
        "       --frame        a thin rule around each page's paper",
        "       --page-size=SIZE  the pages' size for a job (else each one's special)",
        "       --mag=N        the output's magnification (1000: full size), no job",
        "       --in-place     write over an old output where it stands, at the end",
        "       --quiet        no banner, progress, job line, statistics; messages stay",
        "       --help         this text",
        "       --version      the program's name and edition",
    };
    for (std::string_view line : options) {
        consoleWrite(console, line);
        consoleLineBreak(console);
    }
    writeRuleLine(console);
    throw ProgramExit{exitComplete};
}

// The text ends with a bare full stop and no severity word, and a leading '!' has no special
// meaning here.
void refuseArgument(Messages& messages, std::string_view text) {
    printMessage(messages.console, text, ".");
    writeRuleLine(messages.console);
    throw ProgramExit{exitUsage};
}

// The longest value, -9223372036854775808, takes 20 characters, so 24 are enough and the
// conversion cannot fail. to_chars writes no terminating zero, so the string's end comes from
// result.ptr: -42 gives three characters.
std::string intToText(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace folimar
