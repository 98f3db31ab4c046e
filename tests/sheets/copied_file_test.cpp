// Whole files copied through the sheets: long mixed pages across the blocks of the input and
// the output, the nesting the postamble allows, and pTeX's dir.

#include "input/readers.hpp"
#include "tests/copy/page_bodies.hpp"
#include "tests/sheets/sheet_parts.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folimar::test {
namespace {

TEST(CopyPageBody, LongMixedPagesAcrossInputBlocksAndOutputBlocks) {
    // The comment moves the page in the input; the edition's comment and the offsets move the
    // body in the output, so the 16384-byte boundaries fall into different commands.
    const struct {
        Edition edition;
        std::size_t comment;
        const char* layout;
        std::size_t shift; // offset commands after the push
    } cases[] = {
        {Edition::v0_8, 0, "1:0", 0},
        {Edition::v0_8b, 1, "1:0", 0},
        {Edition::v0_8, 3, "1:0(1pt,0pt)", 5},
        {Edition::v0_8b, 7, "1:0(0pt,1pt)", 5},
        {Edition::v0_8, 200, "1:0(1pt,1pt)", 10},
        {Edition::v0_8b, 13, "1:0(1pt,-1pt)", 10},
    };
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const Body body = mixedBody(seed, 50000);
        for (const auto& c : cases) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", comment " + std::to_string(c.comment) +
                         ", " + c.layout);
            SheetParts<> t(c.edition);
            const Bytes dvi = fileOf({body.input}, std::string(c.comment, 'c'));
            ASSERT_LT(dvi.size(), 100000u); // 512-byte input blocks
            t.writeFile("in.dvi", dvi);
            ASSERT_EQ(t.copyFile(c.layout, "in.dvi", "out.dvi"), 0) << t.platform.console;
            const Bytes out = t.readFile("out.dvi");
            const DviListing listing = listDvi(out);
            EXPECT_TRUE(listing.ok) << listing.error;
            const std::size_t preamble = c.edition == Edition::v0_8 ? 33 : 34;
            EXPECT_EQ(difference(bodyOfOnlySheet(out, preamble + 45 + 1 + c.shift), body.output),
                      "");
        }
    }
}

TEST(CopyPageBody, PagesMayNestNoDeeperThanThePostambleSays) {
    const struct {
        std::uint16_t maxStack;
        Bytes body;
        bool accepted;
    } cases[] = {
        {0, {}, true},
        {0, {141, 142}, false},
        {1, {141, 142, 141, 142}, true},
        {1, {141, 141, 142, 142}, false},
        {2, {141, 141, 142, 142}, true},
        {3, {141, 142}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxStack) + " with " + std::to_string(c.body.size()));
        SheetParts<> t;
        DviBuilder b;
        t.writeFile("in.dvi", b.pre().maxStack(c.maxStack).page(1, text("A") + c.body).finish());
        const int exitCode = t.copyFile("1:0", "in.dvi", "out.dvi");
        const Bytes out = t.readFile("out.dvi");
        if (!c.accepted) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(
                "FOLIMAR: ! pages nest deeper than the postamble says (fatal).\n"))
                << t.platform.console;
            EXPECT_TRUE(out.empty());
            continue;
        }
        EXPECT_EQ(exitCode, 0) << t.platform.console;
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        // The wrapping push takes one level more.
        EXPECT_EQ(listing.lines.end()[-2], "post 25400000 473628672 1000 43725786 30785863 " +
                                               std::to_string(c.maxStack + 1) + " 1");
    }
}

// A run of commands ends where the current input block does; a push or pop that begins the
// next block is then taken on its own, and must count as the run's would.
TEST(CopyPageBody, PushesAndPopsThatBeginABlockCount) {
    constexpr std::size_t bodyStart = 15 + 45; // after a pre with no comment, and the bop
    const Bytes toTheBlock(512 - bodyStart, 'a');
    const struct {
        const char* name;
        Bytes body;        // from byte 512
        Bytes before = {}; // the last bytes before byte 512
        std::uint16_t maxStack = 1;
        const char* message = nullptr; // nullptr: accepted
    } cases[] = {
        {"a push", {141, 'b', 142}},
        {"a push, deeper than the postamble allows",
         {141, 141, 142, 142},
         {},
         1,
         "! pages nest deeper than the postamble says"},
        {"a pop of a push in the block before", {142}, {141}},
        {"a pop with no push open", {142}, {}, 1, "! pop without push in page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body(toTheBlock.begin(),
                   toTheBlock.end() - static_cast<std::ptrdiff_t>(c.before.size()));
        body = body + c.before + c.body;
        const Bytes dvi = DviBuilder{}.pre("").maxStack(c.maxStack).page(1, body).finish();
        ASSERT_EQ(dvi.at(512), c.body.front());
        SheetParts<> t;
        t.writeFile("in.dvi", dvi);
        const int exitCode = t.copyFile("1:0", "in.dvi", "out.dvi");
        ASSERT_EQ(t.input.cache.blockSize, 512);
        if (c.message) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
            continue;
        }
        ASSERT_EQ(exitCode, 0) << t.platform.console;
        const Bytes out = t.readFile("out.dvi");
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(t.copier.deepestNesting, 1);
        EXPECT_EQ(bodyOfOnlySheet(out, 33 + 45 + 1), body); // after the preamble, bop and push
    }
}

// A file of the pTeX family ends in the trailer id 3, and its pages may change the writing
// direction with dir (255, one parameter byte).
TEST(CopyPageBody, DirCommandsOfPTeXFilesAreCopiedAndTheirTrailerIdKept) {
    const auto withTrailerId = [](Bytes dvi, std::uint8_t id) {
        std::size_t at = dvi.size() - 1;
        while (dvi[at] == 223)
            --at;
        dvi[at] = id;
        return dvi;
    };
    const Bytes body = Bytes{255, 1} + text("ab") + Bytes{141, 255, 3, 'c', 142, 255, 0};
    const Bytes tex = DviBuilder{}.pre().page(1, body).page(2, text("d")).finish();
    Bytes ptexPreamble3 = withTrailerId(tex, 3);
    ptexPreamble3[1] = 3;
    const struct {
        const char* name;
        Bytes dvi;
        const char* message; // nullptr: copied
    } cases[] = {
        {"a pTeX file", withTrailerId(tex, 3), nullptr},
        {"a TeX file holding dir", tex, "! lost sync dvi in file lost dvi sync file in"},
        {"a pTeX file whose preamble's id is 3", ptexPreamble3,
         "! preamble missing or not matching the postamble"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetParts<> t;
        t.writeFile("in.dvi", c.dvi);
        const int exitCode = t.copyFile("2:0,1(10cm,0cm)", "in.dvi", "out.dvi");
        if (c.message != nullptr) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
            continue;
        }
        ASSERT_EQ(exitCode, 0) << t.platform.console;
        const Bytes out = t.readFile("out.dvi");
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "dir1 3"), 1);
        EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "dir1 0"), 1);
        EXPECT_EQ(withTrailerId(out, 3), out); // the output's trailer id is 3
    }
}

} // namespace
} // namespace folimar::test
