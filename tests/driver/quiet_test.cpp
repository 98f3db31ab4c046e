// --quiet: a run that succeeds prints nothing; one that warns or fails prints exactly the
// messages a run without it prints, with the same exit code and the same output.

#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folimar::test {
namespace {

// The message lines of a console: what a quiet run keeps.
std::string messageLines(const std::string& console) {
    // A line counts only when the prefix stands at its very start, and it is kept with its LF, so
    // the result can be compared with a whole console. Text after the last LF is dropped, and a
    // console with no LF gives an empty string.
    std::string kept;
    std::size_t start = 0;
    for (std::size_t end; (end = console.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = console.substr(start, end - start + 1);
        if (line.starts_with("FOLIMAR: ")) kept += line;
    }
    return kept;
}

// Builds a document of count short pages. The paper special goes on page 1 alone, so the later
// pages state no size of their own.
Bytes pages(int count, const std::string& paperSpecial = "papersize=210mm,297mm") {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page)
        b.page(page, (page == 1 ? special(paperSpecial) : Bytes{}) + fntNum(0) + text("x"));
    return b.finish();
}

TEST(Quiet, OnlyTheMessagesAndTheSameExitCodesAndFiles) {
    const Bytes four = pages(4);
    // The first half of the valid bytes: the cut removes the postamble, which ends a DVI file.
    Bytes damaged = four;
    damaged.resize(damaged.size() / 2);
    // Page 1 is upright A4 and page 2 is A4 on its side, which is what makes the two-up run warn
    // while still ending with 0.
    DviBuilder mixedBuilder;
    mixedBuilder.pre().fntDef(0, "cmr10");
    mixedBuilder.page(1, special("papersize=210mm,297mm") + fntNum(0) + text("x"));
    mixedBuilder.page(2, special("papersize=297mm,210mm") + fntNum(0) + text("x"));
    const Bytes mixed = mixedBuilder.finish();
    // The inputs are held by reference, so four, damaged and mixed must outlive this table.
    const struct {
        const char* name;
        Edition edition;
        std::vector<std::string> arguments; // before the file names
        const Bytes& input;
        int exitCode;
        bool messages; // the run prints a message
    } cases[] = {
        {"a layout", Edition::v0_8b, {"2:0"}, four, 0, false},
        {"edition 0.8's statistics", Edition::v0_8, {"2:-0"}, four, 0, false},
        {"a job and its line", Edition::v0_8b, {"--booklet"}, four, 0, false},
        {"a warning", Edition::v0_8b, {"--nup=2"}, mixed, 0, true},
        {"marks without room", Edition::v0_8b, {"--nup=2", "--marks"}, four, 0, true},
        {"a fatal message", Edition::v0_8b, {"1:0"}, damaged, 1, true},
        {"a fatal message in 0.8", Edition::v0_8, {"1:0"}, damaged, 1, true},
        {"a refused option", Edition::v0_8b, {"--pad=0", "1:0"}, four, 2, true},
        {"a refused job", Edition::v0_8b, {"--nup=2", "--mag=500"}, four, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
        TestRun loud(c.edition);
        loud.writeFile("in.dvi", c.input);
        EXPECT_EQ(loud.runProgram(arguments), c.exitCode) << loud.platform.console;

        // The same arguments with the option put in front, run on a fresh TestRun so that neither
        // console nor files carry over from the loud run.
        std::vector<std::string> quietly = {"--quiet"};
        quietly.insert(quietly.end(), arguments.begin(), arguments.end());
        TestRun quiet(c.edition);
        quiet.writeFile("in.dvi", c.input);
        EXPECT_EQ(quiet.runProgram(quietly), c.exitCode) << quiet.platform.console;
        // The loud run is the reference: its console without the other lines must equal the quiet
        // console, in the same order.
        EXPECT_EQ(quiet.platform.console, messageLines(loud.platform.console));
        // Without this check a case would also pass if both runs had lost their message, since two
        // empty texts are equal.
        EXPECT_EQ(quiet.platform.console.empty(), !c.messages) << quiet.platform.console;
        EXPECT_EQ(quiet.readFile("out.dvi"), loud.readFile("out.dvi"));
        // Comparing the names as well catches a file that just one of the two runs leaves behind.
        EXPECT_EQ(quiet.platform.fileNames(), loud.platform.fileNames());
    }
    // Too few arguments still show the usage text, without the rule lines around it.
    TestRun usage(Edition::v0_8b);
    // One file name is too few, so the run ends with 2 as a usage error.
    EXPECT_EQ(usage.runProgram({"--quiet", "in.dvi"}), 2);
    EXPECT_TRUE(usage.platform.console.starts_with("Usage: Folimar")) << usage.platform.console;
    EXPECT_EQ(usage.platform.console.find("\xE2\x94\x80"), std::string::npos);
}

} // namespace
} // namespace folimar::test
