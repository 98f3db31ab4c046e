/*
 * Turns a step's ProgramExit and its captured console into yes-or-no answers for tests. The
 * console is passed by reference and read after the step has run, so the text compared includes
 * what the step wrote.
 */
#include "core/program_exit.hpp"
#include "tests/core/core_parts.hpp"

namespace folimar::test {

namespace {

std::string lastLine(const std::string& console) {
    std::string text = console;
    // A message ends in a line break; left in place, it would make the search below return an
    // empty last line.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

int exitCodeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    // -1 marks a step that returned normally, so it matches neither exit code asked for below.
    return -1;
}

} // namespace

bool failsWith(const std::string& console, const std::function<void()>& step,
               const std::string& text) {
    // The exit code must stay on the left of &&: evaluating it runs the step that fills console.
    return exitCodeOf(step) == exitFatal && lastLine(console) == "FOLIMAR: " + text + " (fatal).";
}

bool showsUsage(const std::string& console, const std::function<void()>& step) {
    return exitCodeOf(step) == exitUsage &&
           console.find("Usage: Folimar (num/den)[select]modulo:pagespecs Input Output") !=
               std::string::npos;
}

std::string ruleLine() {
    std::string line;
    for (int i = 0; i < 79; ++i)
        line += "\xE2\x94\x80"; // U+2500
    return line;
}

} // namespace folimar::test
