/*
 * Compares exact console text and exit codes with literal expectations. The message and usage
 * tests write through CoreParts, whose in-memory platform collects the console text, and catch
 * ProgramExit to tell a call that returned from one that ended the run. The number test calls its
 * function directly and needs no such state.
 */
#include "core/console.hpp"
#include "core/messages.hpp"
#include "core/program_exit.hpp"
#include "tests/core/core_parts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Eleven lines; the twelfth, the rule line, is added by the test because ruleLine() builds it.
const std::vector<std::string> usageLines = {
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

// The cases place '!' first, second, last and nowhere: " ! not first" has a space before it and
// stays a warning, as does the empty text. The 300-character text shows that a long message is not
// cut.
TEST(ReportMessage, TheFirstCharacterDecidesBetweenWarningAndFatal) {
    const std::string longText = "! " + std::string(300, 'x');
    const struct {
        std::string text;
        std::optional<int> exitCode; // none: the call returns
        std::string line;
    } cases[] = {
        {"some pages are missing", std::nullopt, "FOLIMAR: some pages are missing (warning)."},
        {"! can't open input file", 1, "FOLIMAR: ! can't open input file (fatal)."},
        {"!", 1, "FOLIMAR: ! (fatal)."},
        {" ! not first", std::nullopt, "FOLIMAR:  ! not first (warning)."},
        {"a!", std::nullopt, "FOLIMAR: a! (warning)."},
        {"", std::nullopt, "FOLIMAR:  (warning)."},
        {longText, 1, "FOLIMAR: " + longText + " (fatal)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CoreParts<> t;
        consoleWrite(t.console, "[ 1, 2]"); // a progress line under way
        // Starts empty for each case, so a call that returns compares equal to std::nullopt.
        std::optional<int> exitCode;
        try {
            reportMessage(t.messages, c.text);
        } catch (const ProgramExit& exit) {
            exitCode = exit.exitCode;
        }
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(t.platform.console, "[ 1, 2]\n" + c.line + "\n");
    }
}

// Both messages go to one console. The first leaves it at the start of a line, yet the second
// still begins with a line break, which gives the blank line between them.
TEST(ReportMessage, AMessageStartsAFreshLineEvenAtTheStartOfOne) {
    CoreParts<> t;
    reportMessage(t.messages, "some pages are missing");
    EXPECT_TRUE(failsWith(
        t, [&] { reportMessage(t.messages, "! Page sort error"); }, "! Page sort error"));
    // failsWith looks at the last line alone, so the line breaks need this comparison of the whole
    // console.
    EXPECT_EQ(t.platform.console, "\nFOLIMAR: some pages are missing (warning).\n"
                                  "\nFOLIMAR: ! Page sort error (fatal).\n");
}

// The last two cases are the ends of the 32-bit range; the lowest has no positive counterpart in
// 32 bits, so negating it in that width would overflow.
TEST(IntToText, ShortestDecimalWithMinusForNegatives) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {10, "10"},
        {1000, "1000"},
        {-305, "-305"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(intToText(c.value), c.text);
    }
}

TEST(ShowUsage, TwelveLinesTheLastTheRuleLineThenExitCode2) {
    CoreParts<> t;
    std::optional<int> exitCode;
    try {
        showUsage(t.messages);
    } catch (const ProgramExit& exit) {
        exitCode = exit.exitCode;
    }
    EXPECT_EQ(exitCode, 2);
    std::string expected;
    for (const std::string& line : usageLines)
        expected += line + "\n";
    expected += ruleLine() + "\n";
    // Equality, not a search, so extra or reordered output fails too.
    EXPECT_EQ(t.platform.console, expected);
}

} // namespace
} // namespace folimar::test
