// The picture of the sheets: where each sheet's paper, each page's paper and its ink area are,
// in PostScript points, and the SVG file that --preview writes.

#include "output/preview.hpp"
#include "tests/support/test_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Checks the preview at two levels: as rectangles and SVG text built in memory, and as a file that
// a whole program run leaves behind. The in-memory tests mostly build a small DVI file, load it
// into a TestRun, parse a layout into it, and only then ask for the Preview that previewSvg turns
// into text. The tests of whole runs set up files and failures on the test platform first, call
// runProgram, then compare exit code, file names and contents with what stood there before.
// Rectangles are x, y, width and height in points, with y growing downward.
constexpr double mm = 72 / 25.4;
// 210 * 72 / 25.4 gives 595.28 points, and the 297 mm below give 841.89.
constexpr double a4Width = 210 * mm;
constexpr double a4Height = 297 * mm;
// The builder's postamble: l = 43725786 sp, u = 30785863 sp.
constexpr double inkWidth = 30785863 / 65781.76;
// A PostScript point is 65536 * 72.27 / 72 = 65781.76 sp, so the ink is 468 points wide and about
// 664.71 high.
constexpr double inkHeight = 43725786 / 65781.76;

// Every page sets the same single character, so pages differ only in their number and in the
// special that page 1 may carry.
Bytes pages(int count, const std::string& paperSpecial, std::int32_t mag = 1000) {
    DviBuilder b;
    b.pre("", mag).mag(mag).fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page) {
        // Only page 1 gets the special, ahead of its font and text. An empty paperSpecial leaves
        // the document with no paper size at all, which the extent case relies on.
        const Bytes first = page == 1 && !paperSpecial.empty() ? special(paperSpecial) : Bytes{};
        b.page(page, first + fntNum(0) + text("x"));
    }
    return b.finish();
}

// The trace names the rectangle in a failure, and the EXPECT checks let all four numbers be
// reported together. The 0.01 point of slack absorbs rounding to whole sp.
void expectRect(const PreviewRect& seen, const PreviewRect& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.x, expected.x, 0.01);
    EXPECT_NEAR(seen.y, expected.y, 0.01);
    EXPECT_NEAR(seen.width, expected.width, 0.01);
    EXPECT_NEAR(seen.height, expected.height, 0.01);
}

// The layout must already be parsed into t.run, since the selection and layout are read from it
// here. An empty sheetPaper stands for a run without --paper.
Preview previewOfRun(TestRun& t, std::string_view sheetPaper, std::string_view pagePaper) {
    const folimar::Run& r = *t.run;
    return previewOf({r.postamble, r.pageTable, r.layout, r.selection, sheetPaper, pagePaper},
                     t.run->input);
}

// The label does double duty: the text "blank" also tells the test to expect the page's blank
// flag.
struct PagePlace {
    PreviewRect paper;
    const char* label;
};

// Pages are expected in the order the layout lists them, not in page order:
// "2:1(-1in,2cm),0(8.5in,0in)" puts page 2 first, at x = -72 and y = 56.69. Without any paper size
// a page is its ink plus an inch on each side, 468 + 144 = 612 points wide, so two of them 612
// apart make a sheet of 1224.
TEST(Preview, SheetsAndPagesWhereTheDriverPutsThem) {
    const PreviewRect a4{0, 0, a4Width, a4Height};
    const struct {
        const char* name;
        std::string pagePaper;  // the input's own papersize special
        std::string sheetPaper; // --paper
        const char* layout;
        std::int32_t mag;
        PreviewRect sheet;
        std::vector<PagePlace> firstSheet;
    } cases[] = {
        {"A4 pages side by side on A3 landscape",
         "papersize=210mm,297mm",
         "papersize=420mm,297mm",
         "2:0,1(210mm,0mm)",
         1000,
         {0, 0, 2 * a4Width, a4Height},
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "2"}}},
        {"without --paper the input's special is the sheet's",
         "papersize=210mm,297mm",
         "",
         "2:0,1(210mm,0mm)",
         1000,
         a4,
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "2"}}},
        {"without any paper size the pages' extent",
         "",
         "",
         "2:0,1(8.5in,0in)",
         1000,
         {0, 0, 612 + inkWidth + 144, inkHeight + 144},
         {{{0, 0, inkWidth + 144, inkHeight + 144}, "1"},
          {{612, 0, inkWidth + 144, inkHeight + 144}, "2"}}},
        {"offsets down and to the left",
         "papersize=8.5in,11in",
         "papersize=17in,11in",
         "2:1(-1in,2cm),0(8.5in,0in)",
         1000,
         {0, 0, 1224, 792},
         {{{-72, 2 * 72 / 2.54, 612, 792}, "2"}, {{612, 0, 612, 792}, "1"}}},
        {"a magnified file keeps its offsets true",
         "papersize=210mm,297mm",
         "",
         "2:0,1(210mm,0mm)",
         2000,
         a4,
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "2"}}},
        {"a blank entry",
         "papersize=210mm,297mm",
         "",
         "[1,*]2:0,1(210mm,0mm)",
         1000,
         a4,
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "blank"}}},
    };
    // Four pages make two sheets in the two-up layouts, but only the first sheet's places are
    // compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t(Edition::v0_8b);
        t.prepare(pages(4, c.pagePaper, c.mag));
        parseLayoutArgument(*t.run, c.layout);
        const Preview preview = previewOfRun(t, c.sheetPaper, c.pagePaper);
        expectRect(preview.sheet, c.sheet, "the sheet");
        // An ASSERT, because front() on an empty vector is undefined. The size check below is one
        // too, as the loop indexes both lists with the same i.
        ASSERT_FALSE(preview.sheets.empty());
        const std::vector<PreviewPage>& first = preview.sheets.front();
        ASSERT_EQ(first.size(), c.firstSheet.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            expectRect(first[i].paper, c.firstSheet[i].paper, c.firstSheet[i].label);
            EXPECT_EQ(first[i].label, c.firstSheet[i].label);
            // Wrapped in std::string so that the characters are compared and not two pointers.
            EXPECT_EQ(first[i].blank, std::string(c.firstSheet[i].label) == "blank");
            // The ink starts at the origin, an inch in from the page's paper, and stays on it.
            EXPECT_NEAR(first[i].ink.x, first[i].paper.x + 72, 0.01);
            EXPECT_NEAR(first[i].ink.y, first[i].paper.y + 72, 0.01);
            // At magnification 2000 ink of 468 points would double to 936, well past A4's 595.28,
            // so the bound holds there only if the ink is cut at the paper's edge.
            EXPECT_LE(first[i].ink.x + first[i].ink.width,
                      first[i].paper.x + first[i].paper.width + 0.01);
        }
    }
}

// One page to a sheet makes 30 sheets from 30 pages. The caption must count from sheetCount and
// not from the drawn list: 30 - 24 = 6 more.
TEST(Preview, AtMost24SheetsAreDrawnAndAllCounted) {
    TestRun t;
    t.prepare(pages(30, "papersize=210mm,297mm"));
    parseLayoutArgument(*t.run, "1:0");
    const Preview preview = previewOfRun(t, "", "papersize=210mm,297mm");
    EXPECT_EQ(preview.sheets.size(), 24u);
    EXPECT_EQ(preview.sheetCount, 30);
    const std::string svg = previewSvg(preview, "1:0");
    EXPECT_NE(svg.find("30 sheets, the first 24 drawn, 6 more"), std::string::npos);
}

TEST(Preview, TheSvgHoldsARectForEachOutlineAndEscapesTheCaption) {
    TestRun t;
    t.prepare(pages(2, "papersize=210mm,297mm"));
    parseLayoutArgument(*t.run, "[1,*]2:0,1(210mm,0mm)");
    const Preview preview = previewOfRun(t, "papersize=420mm,297mm", "papersize=210mm,297mm");
    // The caption is passed separately from the parsed layout, so it can hold characters that XML
    // reserves while the layout itself stays valid.
    const std::string svg = previewSvg(preview, "[1,*]2:0&<1>");
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // The background, the sheet, page 1's paper and ink, the blank page's paper.
    std::size_t rects = 0;
    // Searching again from at + 1 steps past the match just counted; from at it would find the
    // same one forever.
    for (std::size_t at = svg.find("<rect "); at != std::string::npos;
         at = svg.find("<rect ", at + 1))
        ++rects;
    EXPECT_EQ(rects, 5u);
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
    EXPECT_NE(svg.find(">blank</text>"), std::string::npos);
    // The ampersand must be escaped before or together with the angle brackets. Done last, it
    // would turn "&lt;" into "&amp;lt;".
    EXPECT_NE(svg.find("layout [1,*]2:0&amp;&lt;1&gt;"), std::string::npos);
    EXPECT_NE(svg.find("paper 420mm,297mm"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos); // nothing from outside
}

// A run that places nothing, on a document without a paper size: a picture a renderer takes,
// with no text of size 0.
TEST(Preview, ARunOfNoSheetsStillGivesAPictureOfSomeSize) {
    // A value-initialised Preview has no sheets and a count of 0, so any size in the picture has
    // to come from previewSvg itself.
    const std::string svg = previewSvg(Preview{}, "(1/2)1:0");
    EXPECT_EQ(svg.find("font-size=\"0.00\""), std::string::npos) << svg;
    // Left without a closing quote, the pattern also matches longer values that begin with 0.00,
    // and it covers stroke-width as well.
    EXPECT_EQ(svg.find("width=\"0.00"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("height=\"0.00"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">no sheets</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">0 sheets</text>"), std::string::npos) << svg;
}

TEST(Preview, OnlyACompleteRunWritesThePicture) {
    const Bytes old = patternBytes(40);
    const struct {
        const char* name;
        std::string layout;
        int exitCode;
    } cases[] = {
        {"a complete run", "2:0,1(210mm,0mm)", 0},
        {"a page not found", "[#9]1:0", 1},
        {"a unit that is not one", "2:0,1(5.5xx,0in)", 2},
    };
    for (const auto& c : cases) {
        // Each outcome is tried with and without an earlier p.svg, because a failed run must
        // neither create a picture nor replace one.
        for (const bool hadOne : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hadOne ? ", an old picture" : ""));
            TestRun t;
            t.writeFile("in.dvi", pages(2, "papersize=210mm,297mm"));
            if (hadOne) t.writeFile("p.svg", old);
            const std::vector<std::string> before = t.platform.fileNames();
            EXPECT_EQ(t.runProgram({"--preview=p.svg", c.layout, "in.dvi", "out.dvi"}), c.exitCode)
                << t.platform.console;
            if (c.exitCode != 0) {
                // Equal name lists show that neither an output, a picture nor a leftover working
                // file appeared. They can't show an overwritten file, so the old picture's bytes
                // are compared too.
                EXPECT_EQ(t.platform.fileNames(), before);
                if (hadOne) {
                    EXPECT_EQ(t.readFile("p.svg"), old);
                }
                continue;
            }
            const Bytes svg = t.readFile("p.svg");
            EXPECT_TRUE(std::string(svg.begin(), svg.end()).ends_with("</svg>\n"));
            // The same three names are expected whether or not a picture was there before, so
            // replacing one leaves no extra file.
            EXPECT_EQ(t.platform.fileNames(),
                      (std::vector<std::string>{"in.dvi", "out.dvi", "p.svg"}));
        }
    }
}

// A picture named as the test system would name its own new file, which the fuzzer found: the
// picture is written under that name like any other.
TEST(Preview, ANameLikeANewFileOfItsOwnIsWritten) {
    TestRun t;
    t.writeFile("in.dvi", pages(2, "papersize=210mm,297mm"));
    EXPECT_EQ(t.runProgram({"--preview=.folimar-1", "1:0", "in.dvi", "out.dvi"}), 0)
        << t.platform.console;
    const Bytes svg = t.readFile(".folimar-1");
    EXPECT_TRUE(std::string(svg.begin(), svg.end()).ends_with("</svg>\n"));
    // The picture keeps the requested name and nothing else remains beside the input and output.
    EXPECT_EQ(t.platform.fileNames(),
              (std::vector<std::string>{".folimar-1", "in.dvi", "out.dvi"}));
}

// The picture's own failures name it, and leave both files as they were: the picture is put
// in place before the output, so a fatal message always means the output is as it was.
TEST(Preview, ItsFailuresNameItAndLeaveTheOutputAsItWas) {
    const Bytes oldOutput = patternBytes(40);
    const Bytes oldPicture = patternBytes(30);
    const struct {
        const char* name;
        std::string preview;
        std::optional<int> shortWriteAt; // the output's one write is 0, the picture's 1
        bool failPictureCommit;
        bool stopPending;
        const char* message; // nullptr: ends with exit code 130 and no message
    } cases[] = {
        {"a folder that is not there", "none/p.svg", std::nullopt, false, false,
         "! can't open preview file"},
        {"written short", "p.svg", 1, false, false, "! error writing preview file"},
        {"its commit fails", "p.svg", std::nullopt, true, false, "! can't close the preview file"},
        {"a stop before the commit", "p.svg", std::nullopt, false, true, nullptr},
        // The name of the output's new file, which the fuzzer found.
        {"the output's new file", ".folimar-0", std::nullopt, false, false,
         "! preview file is the output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        t.writeFile("in.dvi", pages(2, "papersize=210mm,297mm"));
        t.writeFile("out.dvi", oldOutput);
        t.writeFile("p.svg", oldPicture);
        // Set for every case, but only the first one asks for this path. The other failures are
        // switched on case by case, and all must be in place before runProgram.
        t.platform.unwritable = {"none/p.svg"};
        t.platform.shortWriteAt = c.shortWriteAt;
        if (c.failPictureCommit) t.platform.failCommitOf = "p.svg";
        t.platform.stopPending = c.stopPending;
        const std::vector<std::string> before = t.platform.fileNames();
        const int exitCode = t.runProgram({"--preview=" + c.preview, "1:0", "in.dvi", "out.dvi"});
        if (c.message != nullptr) {
            EXPECT_EQ(exitCode, 1);
            // The fatal line has to be the last thing on the console, so nothing may be printed
            // after it.
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
        } else {
            // 130 is the shell's convention for an interrupted program, 128 plus signal number 2.
            // A stop is no error, hence no fatal line.
            EXPECT_EQ(exitCode, 130);
            EXPECT_EQ(t.platform.console.find("(fatal)"), std::string::npos);
        }
        // The names must match in every case, so new files begun before the failure have to be
        // gone again, the output's as well as the picture's.
        EXPECT_EQ(t.platform.fileNames(), before);
        EXPECT_EQ(t.readFile("out.dvi"), oldOutput);
        EXPECT_EQ(t.readFile("p.svg"), oldPicture);
    }
}

} // namespace
} // namespace folimar::test
