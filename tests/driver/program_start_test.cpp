#include "core/messages.hpp"
#include "core/program_exit.hpp"
#include "tests/driver/test_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace folimar::test {
namespace {

// The usage text as the messages write it on a console of their own.
std::string usageText() {
    CoreParts<> t;
    try {
        showUsage(t.messages);
    } catch (const ProgramExit&) {
    }
    return t.platform.console;
}

TEST(ProgramStart, RuleLineBannerAndUsageForEachEdition) {
    const struct {
        Edition edition;
        const char* banner;
    } cases[] = {
        {Edition::v0_8, "This is Folimar 0.8 \xE2\x88\x99 Fast! Folimar conversion program"},
        {Edition::v0_8b, "This is Folimar 0.8b \xE2\x88\x99 Fast! Folimar conversion program"},
    };
    const std::string usage = usageText();
    ASSERT_TRUE(usage.starts_with("Usage: Folimar")) << usage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        TestRun t(c.edition);
        EXPECT_EQ(t.runProgram({"2:0", "in.dvi"}), 2);
        // Rule line, the two banner lines, the usage text with its rule line: nothing between.
        const std::string& console = t.platform.console;
        const std::string start = ruleLine() + "\n" + c.banner + "\n";
        ASSERT_TRUE(console.starts_with(start)) << console;
        const std::size_t secondLineEnd = console.find('\n', start.size());
        ASSERT_NE(secondLineEnd, std::string::npos);
        EXPECT_GT(secondLineEnd, start.size()); // the banner's second line is not empty
        EXPECT_EQ(console.substr(secondLineEnd + 1), usage);
    }
}

} // namespace
} // namespace folimar::test
