// The options before the three arguments: what each does to a run.

#include "layout/run_options.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Each case gets a fresh run with a valid in.dvi in place, so a missing input can't be what stops
// it. Help and version end with 0 even when a layout and file names follow, and refused arguments
// end with 2.
TEST(Options, HelpVersionAndRefusalsEndTheRunBeforeAnyFile) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* shown;
    } cases[] = {
        {{"--help"}, 0, "       --pad=N "},
        {{"--help", "2:0", "in.dvi", "out.dvi"}, 0, "       --headers "},
        {{"--version", "2:0"},
         0,
         "This is Folimar 0.8b \xE2\x88\x99 Fast! Folimar conversion program\n"},
        {{"--pad=0", "2:0", "in.dvi", "out.dvi"},
         2,
         "FOLIMAR: bad value in --pad=0: N must be from 1 to 3500.\n"},
        {{"--paper=a4", "2:0", "in.dvi"}, 2, "Usage: Folimar"},
        // An option after the layout is named, not left to the usage text.
        {{"2:0", "--paper=a4", "in.dvi", "out.dvi"},
         2,
         "FOLIMAR: --paper=a4 stands after the layout or a file name: give every option "
         "before them.\n"},
        {{"--nup=2", "in.dvi", "out.dvi", "--frame"}, 2, "--frame stands after the layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        TestRun t(Edition::v0_8b);
        t.writeFile("in.dvi", DviBuilder{}.pre().page(1).finish());
        EXPECT_EQ(t.runProgram(c.arguments), c.exitCode);
        EXPECT_NE(t.platform.console.find(c.shown), std::string::npos) << t.platform.console;
        // The exact list of names shows that no out.dvi was made, not even an empty one.
        EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
    }
    // The table only looks for a piece of the console text; here the whole text is compared, so
    // --version may print nothing besides its line.
    TestRun t(Edition::v0_8b);
    ASSERT_EQ(t.runProgram({"--version"}), 0);
    EXPECT_EQ(t.platform.console,
              "This is Folimar 0.8b \xE2\x88\x99 Fast! Folimar conversion program\n");
    TestRun help;
    ASSERT_EQ(help.runProgram({"--help"}), 0);
    for (const char* option :
         {"--paper=SIZE", "--headers", "--pad=N", "--preview=FILE.svg", "--help", "--version"})
        EXPECT_NE(help.platform.console.find(option), std::string::npos) << option;
}

// The pages of each sheet, as their \count0, "*" for a blank place.
std::vector<std::string> sheetsOf(const Bytes& dvi) {
    const DviListing listing = listDvi(dvi);
    EXPECT_TRUE(listing.ok) << listing.error;
    std::vector<std::string> sheets;
    for (const std::string& line : listing.lines) {
        // Only the bop lines matter here. A sheet's first two counts carry the numbers of the
        // pages in its first two places.
        if (!line.starts_with("bop ")) continue;
        std::string sheet;
        std::size_t at = 4;
        // Starts just past "bop " and takes two fields ended by spaces: "bop 10 3 ..." gives
        // "10,3" and "bop 0 1 ..." gives "*,1". As 0 is read as a blank, an input page numbered 0
        // could not be told from one; pagesWithSpecials numbers from 1.
        for (int i = 0; i < 2; ++i) {
            const std::size_t end = line.find(' ', at);
            const std::string count = line.substr(at, end - at);
            sheet += (i ? "," : "") + (count == "0" ? std::string("*") : count);
            at = end + 1;
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

// Builds pages numbered 1 to the given count. A page may have several entries in the list; they
// keep the list's order and come before the page's font and text.
Bytes pagesWithSpecials(int pages, const std::vector<std::pair<int, std::string>>& specials) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= pages; ++page) {
        Bytes body;
        for (const auto& [on, text] : specials)
            if (on == page) body = body + special(text);
        b.page(page, body + fntNum(0) + text("p"));
    }
    return b.finish();
}

// In the first case 10 pages padded to 12 make six sheets of two, and (1/2) keeps three. Place -1
// counts back from the padded end, so the first sheet pairs blank 12 with page 1, then come 10
// with 3 and 8 with 5. With --pad=3 two entries become three, which need a second sheet, written
// though both its places are blank. Ten pages are already a multiple of 5 and gain nothing.
TEST(Options, PadFillsTheSelectionUpToAMultiple) {
    const struct {
        std::vector<std::string> arguments;
        int pages;
        std::vector<std::string> sheets;
    } cases[] = {
        {{"--pad=4", "(1/2)2:-1,0(210mm,0mm)"}, 10, {"*,1", "10,3", "8,5"}},
        {{"--pad=4", "(1/2)2:1,-0(210mm,0mm)"}, 10, {"2,*", "4,9", "6,7"}},
        {{"--pad=3", "[1,2]2:0,1"}, 10, {"1,2", "*,*"}},
        {{"--pad=5", "2:0,1"}, 10, {"1,2", "3,4", "5,6", "7,8", "9,10"}},
        {{"--pad=8", "(1/2)2:0,1"}, 3, {"1,2", "3,*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        TestRun t;
        t.writeFile("in.dvi", pagesWithSpecials(c.pages, {}));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        EXPECT_EQ(sheetsOf(t.readFile("out.dvi")), c.sheets);
    }
}

TEST(Options, PadStopsAtTheSelectionsLimit) {
    // 3499 entries padded to a multiple of 2 reach 3500; to a multiple of 3 they cannot.
    TestRun t;
    t.writeFile("in.dvi", pagesWithSpecials(1, {}));
    // The selection names page 1 over and over, since repeated entries count towards the limit; an
    // input of one page is enough.
    std::string selection = "[";
    for (int i = 0; i < 3499; ++i)
        selection += i ? ",1" : "1";
    selection += "]1:0";
    EXPECT_EQ(t.runProgram({"--pad=2", selection, "in.dvi", "out.dvi"}), 0) << t.platform.console;
    TestRun u;
    u.writeFile("in.dvi", pagesWithSpecials(1, {}));
    // The next multiple of 3 after 3499 is 3501, one past the limit. This is a fatal error of the
    // run, with exit code 1, unlike a bad --pad value, which ends with 2.
    EXPECT_EQ(u.runProgram({"--pad=3", selection, "in.dvi", "out.dvi"}), 1);
    EXPECT_TRUE(u.platform.console.ends_with("FOLIMAR: ! too many pages selected (fatal).\n"))
        << u.platform.console;
}

// The specials of the first sheet before its first page, and every special of the file.
struct Specials {
    std::vector<std::string> first;
    std::vector<std::string> all;
};

// Walks the listing once. The part before the first page runs from the first bop to the first
// push, which opens a placed page; specials after that push go into the full list alone.
Specials specialsOf(const Bytes& dvi) {
    const DviListing listing = listDvi(dvi);
    EXPECT_TRUE(listing.ok) << listing.error;
    Specials found;
    int bops = 0;
    bool beforePage = false;
    for (const std::string& line : listing.lines) {
        // The count rises at each bop, so the flag is set at the first one and cleared at every
        // later one.
        if (line.starts_with("bop ")) beforePage = ++bops == 1;
        if (line == "push") beforePage = false;
        if (!line.starts_with("xxx")) continue;
        found.all.push_back(line);
        if (beforePage) found.first.push_back(line);
    }
    return found;
}

// Headers are brought forward only from pages that no written sheet holds. With (1/2)[2,3,1,4]1:0
// just pages 2 and 3 are written, so page 1's headers move to the front, while its paper size does
// not: only page 2's is counted. Page 3's "!b" stays in its place there. With --paper the pages'
// own sizes are dropped and one new special remains.
TEST(Options, PaperAndHeadersBeginTheFirstSheet) {
    const std::vector<std::pair<int, std::string>> specials = {
        {1, "papersize=8.5in,11in"}, {1, "! /a 1 def"}, {1, "header=a.pro"},     {1, "ps: x"},
        {2, "papersize=8.5in,11in"}, {3, "!b"},         {4, "papersize=1in,2in"}};
    // Of page 1's four specials only the "!" and "header=" ones count as headers; "papersize=" and
    // "ps:" are not carried over.
    const std::vector<std::string> pageOne = {"xxx1 '! /a 1 def'", "xxx1 'header=a.pro'"};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> first;
        std::size_t paperSizes; // papersize specials in the whole output
    } cases[] = {
        {"no option", {"[2..4]1:0"}, {}, 2},
        {"paper",
         {"--paper=a4-landscape", "2:0,1(210mm,0mm)"},
         {"xxx1 'papersize=297mm,210mm'"},
         1},
        {"headers, page 1 left out", {"--headers", "[2..4]1:0"}, pageOne, 2},
        {"headers, page 3 left out", {"--headers", "[1,2,4]1:0"}, {"xxx1 '!b'"}, 3},
        {"headers, page 1 placed twice", {"--headers", "[3,1,1,2,4]1:0"}, {}, 4},
        {"headers, page 1 only in sheets not written",
         {"--headers", "(1/2)[2,3,1,4]1:0"},
         pageOne,
         1},
        {"both",
         {"--paper=letter", "--headers", "[3]1:0"},
         {"xxx1 'papersize=8.5in,11in'", "xxx1 '! /a 1 def'", "xxx1 'header=a.pro'"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        t.writeFile("in.dvi", pagesWithSpecials(4, specials));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"in.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        const Specials found = specialsOf(t.readFile("out.dvi"));
        EXPECT_EQ(found.first, c.first);
        // Counts over the whole output, so a page placed twice adds its paper size twice:
        // [3,1,1,2,4] gives 4.
        EXPECT_EQ(
            std::count_if(found.all.begin(), found.all.end(),
                          [](const std::string& s) { return s.find("papersize=") != s.npos; }),
            static_cast<std::ptrdiff_t>(c.paperSizes));
    }
}

// A damaged page that no sheet holds: its headers before the damage are kept, and the run
// says that the rest are lost, with the page's number.
TEST(Options, HeadersOfADamagedPageLeftOutAreKeptUpToTheDamageWithAWarning) {
    // Byte 250 is no DVI command, so its length is unknown and reading can't go on past it to
    // "!after".
    const Bytes damaged = special("!before") + Bytes{250} + special("!after");
    const Bytes dvi = DviBuilder{}
                          .pre()
                          .fntDef(0, "cmr10")
                          .page(1, fntNum(0) + text("A"))
                          .page(7, damaged)
                          .finish();
    TestRun t;
    t.writeFile("in.dvi", dvi);
    ASSERT_EQ(t.runProgram({"--headers", "[1]1:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
    // The damaged page is the second in the file but has number 7, so the text shows that the
    // warning gives the page's own number, not its position.
    EXPECT_NE(t.platform.console.find(
                  "FOLIMAR: page 7 is damaged: its header specials after the damage are left out "
                  "(warning).\n"),
              std::string::npos)
        << t.platform.console;
    EXPECT_EQ(specialsOf(t.readFile("out.dvi")).first, std::vector<std::string>{"xxx1 '!before'"});
}

// Page 1 is left out by [2..5], so its "!h" has to be carried forward. The four selected pages
// already fill --pad=4.
TEST(Options, AnEdition08RunWithOptionsStillReportsItsStatistics) {
    TestRun t(Edition::v0_8);
    t.writeFile("in.dvi", pagesWithSpecials(5, {{1, "!h"}}));
    ASSERT_EQ(
        t.runProgram({"--paper=a4", "--headers", "--pad=4", "[2..5]2:0,1", "in.dvi", "out.dvi"}), 0)
        << t.platform.console;
    EXPECT_NE(t.platform.console.find("\nStatistics:\nRing:"), std::string::npos)
        << t.platform.console;
    // The paper size comes before the headers when both options are given.
    EXPECT_EQ(specialsOf(t.readFile("out.dvi")).first,
              (std::vector<std::string>{"xxx1 'papersize=210mm,297mm'", "xxx1 '!h'"}));
}

TEST(Options, AnOutputNameWithoutADotGetsLowerCaseDotDvi) {
    TestRun t;
    t.writeFile("doc.dvi", pagesWithSpecials(2, {}));
    ASSERT_EQ(t.runProgram({"", "doc.dvi", "plain"}), 0) << t.platform.console;
    // The full list rules out a file named "plain" as well as an upper-case ending.
    EXPECT_EQ(t.platform.fileNames(), (std::vector<std::string>{"doc.dvi", "plain.dvi"}));
}

// Every option that --help names has its entry in the manual page.
TEST(Options, TheManualPageDocumentsEachOption) {
    std::ifstream in(std::string(FOLIMAR_SOURCE_DIR) + "/docs/folimar.1");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A page that can't be read gives an empty string; stopping here shows that cause once instead
    // of a failure for each entry.
    ASSERT_FALSE(page.empty());
    // The entries are roff source, where \- is a minus sign. The list is written by hand, so a new
    // option needs its own line here to be checked.
    for (const char* entry :
         {".BI \\-\\-paper= size", ".B \\-\\-headers", ".BI \\-\\-pad= n",
          ".BI \\-\\-preview= file", ".BI \\-\\-nup= n", ".BR \\-\\-booklet",
          ".BR \\-\\-side=front", ".BI \\-\\-page\\-size= size", ".BI \\-\\-mag= n",
          ".BI \\-\\-creep= dim", ".B \\-\\-frame", ".BI \\-\\-margin= dim", ".BI \\-\\-gap= dim",
          ".B \\-\\-marks", ".B \\-\\-binding=right", ".B \\-\\-quiet", ".B \\-\\-help",
          ".B \\-\\-version"})
        EXPECT_NE(page.find(entry), std::string::npos) << entry;
}

} // namespace
} // namespace folimar::test
