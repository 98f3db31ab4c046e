// The whole program on the usage text's layouts, over a file of eight pages numbered 1..8
// whose bodies set "P" and the page's digit in font 0.

#include "driver/run.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_builder.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Checks complete runs, from the layout argument to the DVI file that comes out. A test builds its
// input with DviBuilder, stores it in a TestRun, runs the program, and then looks at the exit
// code, the console and the files left. Where an output is expected, listDvi turns it into lines
// of text, which are cut down to what a layout decides before they are compared. The input has to
// be stored before the run, and the output is read only once the run has returned 0.
Bytes eightPageFile() {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int n = 1; n <= 8; ++n)
        b.page(n, fntNum(0) + text("P" + std::to_string(n)));
    return b.finish();
}

// The sheets of a listing: each bop, the moves, "page N" for each page body placed, and eop.
std::vector<std::string> sheetsOf(const DviListing& listing) {
    std::vector<std::string> sheets;
    for (const std::string& line : listing.lines) {
        // These are string comparisons, so the length test matters: "set_char 5" sorts between the
        // two bounds but has 10 characters, not 11. The P of a body is "set_char 80", which sorts
        // above them and is dropped. The digit 3 is "set_char 51", and 51 less the 48 of '0' gives
        // "page 3".
        if (line.rfind("bop ", 0) == 0 || line.rfind("right4 ", 0) == 0 ||
            line.rfind("down4 ", 0) == 0 || line == "eop")
            sheets.push_back(line);
        else if (line >= "set_char 49" && line <= "set_char 56" && line.size() == 11)
            sheets.push_back("page " + std::to_string(std::stoi(line.substr(9)) - '0'));
    }
    return sheets;
}

// Returns the first console line that begins with a bracket, or an empty string if there is none.
// The line break is part of the search, so a bracket in the middle of a line does not match.
std::string progressLine(const std::string& console, const std::string& lineBreak) {
    const std::size_t start = console.find(lineBreak + "[");
    if (start == std::string::npos) return "";
    const std::size_t from = start + lineBreak.size();
    return console.substr(from, console.find(lineBreak, from) - from);
}

// A bop carries ten counts. The caller gives the first two, the numbers of the pages placed on the
// sheet with 0 for no page, and the other eight stay zero.
std::string bop(const std::string& counts) {
    return "bop " + counts + " 0 0 0 0 0 0 0 0";
}

TEST(LayoutEndToEnd, TheUsageTextLayouts) {
    // A minus counts blocks from the end. With eight pages in blocks of two, "2:-1,0" pairs the
    // second page of the last block with the first page of the first: 8 and 1, then 6 and 3. The
    // (1/2) keeps the first two of the four sheets. The moves are compared to the exact DVI unit.
    const struct {
        const char* layout;
        const char* progress;
        std::vector<std::string> sheets;
    } cases[] = {
        {"2:1",
         "[ 2][ 4][ 6][ 8]",
         {bop("2 0"), "page 2", "eop", bop("4 0"), "page 4", "eop", bop("6 0"), "page 6", "eop",
          bop("8 0"), "page 8", "eop"}},
        {"2:0",
         "[ 1][ 3][ 5][ 7]",
         {bop("1 0"), "page 1", "eop", bop("3 0"), "page 3", "eop", bop("5 0"), "page 5", "eop",
          bop("7 0"), "page 7", "eop"}},
        {"2:-0",
         "[ 7][ 5][ 3][ 1]",
         {bop("7 0"), "page 7", "eop", bop("5 0"), "page 5", "eop", bop("3 0"), "page 3", "eop",
          bop("1 0"), "page 1", "eop"}},
        {"2:0,1(5.5in,0in)",
         "[ 1, 2][ 3, 4][ 5, 6][ 7, 8]",
         {bop("1 2"), "page 1", "right4 26049573", "page 2", "eop",
          bop("3 4"), "page 3", "right4 26049573", "page 4", "eop",
          bop("5 6"), "page 5", "right4 26049573", "page 6", "eop",
          bop("7 8"), "page 7", "right4 26049573", "page 8", "eop"}},
        {"(1/2)2:-1,0(-.6cm,-1.5cm)",
         "[ 8, 1][ 6, 3]",
         {bop("8 1"), "page 8", "right4 -1118808", "down4 -2797020", "page 1", "eop", bop("6 3"),
          "page 6", "right4 -1118808", "down4 -2797020", "page 3", "eop"}},
        {"(1/2)2:1,-0(13.5cm,-1.5cm)",
         "[ 2, 7][ 4, 5]",
         {bop("2 7"), "page 2", "right4 25173180", "down4 -2797020", "page 7", "eop", bop("4 5"),
          "page 4", "right4 25173180", "down4 -2797020", "page 5", "eop"}},
    };
    for (Edition edition : {Edition::v0_8, Edition::v0_8b}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(edition == Edition::v0_8 ? "0.8 " : "0.8b ") + c.layout);
            TestRun t(edition);
            t.writeFile("in.dvi", eightPageFile());
            // An ASSERT leaves the whole test, so a failed run here also skips the layouts after
            // it.
            ASSERT_EQ(t.runProgram({c.layout, "in.dvi", "out.dvi"}), 0) << t.platform.console;
            EXPECT_EQ(progressLine(t.platform.console, std::string(t.platform.lineBreak())),
                      c.progress);
            const DviListing listing = listDvi(t.readFile("out.dvi"));
            ASSERT_TRUE(listing.ok) << listing.error;
            EXPECT_EQ(sheetsOf(listing), c.sheets);
        }
    }
}

TEST(LayoutEndToEnd, AMalformedLayoutEndsTheRunAndLeavesNoOutput) {
    const struct {
        Edition edition;
        const char* layout;
        int exitCode;
        // A null pointer marks the cases that must print the usage text, with exit code 2 instead
        // of 1.
        const char* lastLine; // the usage text ends in the rule line
    } cases[] = {
        {Edition::v0_8, "2:x", 1, "FOLIMAR: ! too many sheet specifications (fatal)."},
        {Edition::v0_8b, "[9]", 1, "FOLIMAR: ! Invalid page count (fatal)."},
        {Edition::v0_8b, "(1/0)2:0", 1, "FOLIMAR: ! illegal fracture specification (fatal)."},
        {Edition::v0_8, "40:0", 1, "FOLIMAR: ! modulo < 1 or too large (fatal)."},
        {Edition::v0_8, "4x:0", 2, nullptr},
        {Edition::v0_8b, "2:0(1in)", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        TestRun t(c.edition);
        t.writeFile("in.dvi", eightPageFile());
        EXPECT_EQ(t.runProgram({c.layout, "in.dvi", "out.dvi"}), c.exitCode);
        const std::string& console = t.platform.console;
        const std::string lineBreak(t.platform.lineBreak());
        if (c.lastLine != nullptr) {
            const std::string ending = lineBreak + c.lastLine + lineBreak;
            // The min keeps the start from wrapping below zero when the console is shorter than
            // the expected ending, which would make substr throw.
            EXPECT_EQ(console.substr(console.size() - std::min(console.size(), ending.size())),
                      ending);
        } else {
            EXPECT_NE(console.find("Usage: Folimar (num/den)[select]modulo:pagespecs Input Output"),
                      std::string::npos);
        }
        EXPECT_EQ(console.find(lineBreak + "["), std::string::npos); // no sheet was begun
        // The input is the sole file left, so neither an output nor a temporary file remains.
        EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
    }
}

TEST(BuildPageTable, TheProgramGoesOnWithThePagesFound) {
    // Three pages under a count of five: reversed, the selection starts at the last page found.
    DviBuilder b;
    b.pre();
    for (int n = 1; n <= 3; ++n)
        b.page(n, text("A"));
    Bytes bytes = b.finish();
    // The page total is the two-byte field at offset 27 of the postamble, after the opcode, six
    // four-byte fields and the two-byte stack depth.
    patchU16(bytes, b.postPosition() + 27, 5);
    TestRun t;
    t.writeFile("in.dvi", bytes);
    // Missing pages are a warning, so the run still has to end with 0.
    ASSERT_EQ(t.runProgram({"1:-0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
    const std::string lineBreak(t.platform.lineBreak());
    EXPECT_NE(t.platform.console.find(lineBreak + "FOLIMAR: some pages are missing (warning)." +
                                      lineBreak),
              std::string::npos);
    const DviListing listing = listDvi(t.readFile("out.dvi"));
    ASSERT_TRUE(listing.ok) << listing.error;
    std::vector<std::string> bops;
    for (const std::string& line : listing.lines)
        if (line.rfind("bop ", 0) == 0) bops.push_back(line);
    EXPECT_EQ(bops, (std::vector<std::string>{"bop 3 0 0 0 0 0 0 0 0 0", "bop 2 0 0 0 0 0 0 0 0 0",
                                              "bop 1 0 0 0 0 0 0 0 0 0"}));
}

} // namespace
} // namespace folimar::test
