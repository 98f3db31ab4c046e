// An input read through a view of the system gives the run that reads give: the same console
// text, edition 0.8's statistics among it, and the same output, on every layout and job.

#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_builder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Pages of every size from a few bytes to several blocks, with fonts first used anywhere,
// specials and in-page font definitions, so that runs start and end at every place of a block.
Bytes mixedPages(int count, int longest = 5000) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10").fntDef(1, "cmbx10").fntDef(70, "cmtt10");
    for (int page = 1; page <= count; ++page) {
        Bytes body = fntNum(page % 2) +
                     text(std::string(static_cast<std::size_t>(page * 97 % longest), 'a'));
        if (page % 3 == 0) body = body + special("color push Black") + fnt1(70) + text("tt");
        if (page % 7 == 0) body = body + fontDefCommand(1, "cmbx10") + fntNum(1) + text("b");
        b.page(page, body);
    }
    return b.finish();
}

struct Outcome {
    int exitCode = 0;
    std::string console;
    Bytes output;
    int blockReads = 0;
    std::int64_t released = 0;
    bool releasedOutsideAView = false;
};

Outcome runOn(const Bytes& input, Edition edition, const std::vector<std::string>& arguments,
              bool viewed, std::optional<std::int64_t> memoryFigure, int processors = 1) {
    TestRun t(edition);
    t.platform.viewInputs = viewed;
    t.platform.processors = processors;
    t.platform.memoryFigure = memoryFigure;
    t.writeFile("in.dvi", input);
    Outcome o;
    o.exitCode = t.runProgram(arguments);
    o.console = t.platform.console;
    o.output = t.readFile("out.dvi");
    o.blockReads = t.platform.blockReads;
    o.released = t.platform.releasedBytes;
    o.releasedOutsideAView = t.platform.releasedOutsideAView;
    return o;
}

TEST(InputView, ARunThroughAViewIsTheRunOfReads) {
    const Bytes input = mixedPages(400); // about 1 MB: blocks of 16384 bytes
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::int64_t> memoryFigure;
    } cases[] = {
        {"every page", {"1:0", "in.dvi", "out.dvi"}, std::nullopt},
        {"in reverse", {"2:-0", "in.dvi", "out.dvi"}, std::nullopt},
        {"two up", {"2:0,1(5.5in,0in)", "in.dvi", "out.dvi"}, std::nullopt},
        {"the ring alone", {"4:-3,-0,1,2", "in.dvi", "out.dvi"}, 10 * 16384},
        {"some buffers and the ring",
         {"(1/2)2:1,-0(13.5cm,-1.5cm)", "in.dvi", "out.dvi"},
         40 * 16384},
        {"a selection", {"[2..50,300]1:0", "in.dvi", "out.dvi"}, std::nullopt},
        {"paper sizes dropped",
         {"--paper=a4", "--headers", "1:0", "in.dvi", "out.dvi"},
         std::nullopt},
        {"a booklet", {"--booklet", "--page-size=a4", "in.dvi", "out.dvi"}, 20 * 16384},
        {"a page that cannot be had", {"[999]1:0", "in.dvi", "out.dvi"}, std::nullopt},
    };
    for (const Edition edition : {Edition::v0_8, Edition::v0_8b}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (edition == Edition::v0_8 ? ", 0.8" : ", 0.8b"));
            const Outcome read = runOn(input, edition, c.arguments, false, c.memoryFigure);
            const Outcome viewed = runOn(input, edition, c.arguments, true, c.memoryFigure);
            EXPECT_EQ(viewed.exitCode, read.exitCode);
            EXPECT_EQ(read.exitCode, c.arguments[0] == "[999]1:0" ? 1 : 0) << read.console;
            EXPECT_EQ(viewed.console, read.console);
            EXPECT_EQ(viewed.output, read.output);
            EXPECT_GT(read.blockReads, 0);
            EXPECT_EQ(viewed.blockReads, 0);
        }
    }
}

// Large enough, viewed, and with a second processor, the pages are scanned ahead of the copy:
// the run is still the one of reads.
TEST(InputView, PagesScannedAheadGiveTheRunOfReads) {
    const Bytes input = mixedPages(3400, 3000);
    ASSERT_GT(input.size(), std::size_t{4} << 20);
    for (const char* layout : {"1:0", "2:-0", "(1/2)2:-1,0(-.6cm,-1.5cm)"}) {
        SCOPED_TRACE(layout);
        const Outcome read = runOn(input, Edition::v0_8, {layout, "in.dvi", "out.dvi"}, false, {});
        const Outcome scanned =
            runOn(input, Edition::v0_8, {layout, "in.dvi", "out.dvi"}, true, {}, 3);
        EXPECT_EQ(read.exitCode, 0) << read.console.substr(read.console.size() - 200);
        EXPECT_EQ(scanned.console, read.console);
        EXPECT_EQ(scanned.output, read.output);
    }
}

// A large input read front to back keeps only the blocks near the reader in memory.
TEST(InputView, PagesBehindTheReaderAreReleased) {
    const Bytes input = mixedPages(3400, 6000); // about 10 MB
    const Outcome read = runOn(input, Edition::v0_8, {"1:0", "in.dvi", "out.dvi"}, false, {});
    const Outcome viewed = runOn(input, Edition::v0_8, {"1:0", "in.dvi", "out.dvi"}, true, {});
    EXPECT_EQ(viewed.exitCode, 0) << viewed.console.substr(viewed.console.size() - 200);
    EXPECT_EQ(viewed.console, read.console);
    EXPECT_EQ(viewed.output, read.output);
    EXPECT_EQ(read.released, 0);
    EXPECT_FALSE(viewed.releasedOutsideAView);
    EXPECT_GT(viewed.released, 0);
}

} // namespace
} // namespace folimar::test
