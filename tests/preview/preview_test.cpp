// The picture of the sheets: where each sheet's paper and each page's paper are, in PostScript
// points, and the SVG file that --preview writes.

#include "preview/preview.hpp"
#include "tests/output/output_parts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// An inch is 72 PostScript points and 25.4 mm, so 210 mm comes to about 595.28 points.
constexpr double mm = 72 / 25.4;
constexpr double a4Width = 210 * mm;
constexpr double a4Height = 297 * mm;
// The builder's postamble: l = 43725786 sp, u = 30785863 sp.
constexpr double inkWidth = 30785863 / 65781.76;
// There are 65536 sp to a TeX point and 72.27 TeX points to an inch, so a PostScript point is
// 65536 * 72.27 / 72 = 65781.76 sp. The ink is then about 468 points wide and 664.71 high.
constexpr double inkHeight = 43725786 / 65781.76;

// Builds an input of count pages, each a single "x". The paper special goes at the start of page 1
// only, and an empty paperSpecial leaves it out, which gives a document that states no paper size.
Bytes pages(int count, const std::string& paperSpecial, std::int32_t mag = 1000) {
    DviBuilder b;
    b.pre("", mag).mag(mag).fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page) {
        const Bytes first = page == 1 && !paperSpecial.empty() ? special(paperSpecial) : Bytes{};
        b.page(page, first + fntNum(0) + text("x"));
    }
    return b.finish();
}

// The expected values are worked out in floating point from millimetres and inches, so they are
// compared to within 0.01 point. The trace tells which rectangle of a sheet failed.
void expectRect(const PreviewRect& seen, const PreviewRect& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.x, expected.x, 0.01);
    EXPECT_NEAR(seen.y, expected.y, 0.01);
    EXPECT_NEAR(seen.width, expected.width, 0.01);
    EXPECT_NEAR(seen.height, expected.height, 0.01);
}

// Call it after t.prepare() and t.parseLayout(), since it hands over the postamble, page table,
// layout and selection they leave in t. The papers are given as whole specials, "papersize="
// included, or empty for none; the run options are the defaults.
Preview previewOfRun(OutputParts<>& t, std::string_view sheetPaper, std::string_view pagePaper,
                     std::int32_t magnification = 0) {
    const auto options = std::make_unique<RunOptions>();
    return previewOf({t.postamble, t.pageTable, t.layout, t.selection, sheetPaper, pagePaper,
                      magnification, *options},
                     t.input);
}

struct PagePlace {
    PreviewRect paper;
    const char* label;
};

TEST(Preview, SheetsAndPagesWhereTheDriverPutsThem) {
    const PreviewRect a4{0, 0, a4Width, a4Height};
    // Worked numbers for the less plain cases: without a paper size a page's paper is the ink with
    // an inch on every side, 468 + 144 = 612 by 664.71 + 144 = 808.71 points, and the sheet
    // reaches to the right edge of the second page, 612 + 612 = 1224. At magnification 707 the
    // left page's offset of -7.427 mm gains the inch less the shrunken inch, 25.4 - 0.707 * 25.4 =
    // 7.442 mm, which leaves 0.015 mm.
    const struct {
        const char* name;
        std::string pagePaper;  // the input's own papersize special
        std::string sheetPaper; // the one the output states: --paper's or its first sheet's
        const char* layout;
        std::int32_t mag;
        PreviewRect sheet;
        // In the order the layout names the pages, not by page number:
        // "2:1(-1in,2cm),0(8.5in,0in)" lists page 2 first, at x = -72. A place may lie partly or
        // wholly outside the sheet.
        std::vector<PagePlace> firstSheet;
        std::int32_t outputMag = 0; // --mag's; 0: the input's
    } cases[] = {
        {"A4 pages side by side on A3 landscape",
         "papersize=210mm,297mm",
         "papersize=420mm,297mm",
         "2:0,1(210mm,0mm)",
         1000,
         {0, 0, 2 * a4Width, a4Height},
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "2"}}},
        {"the sheet's paper stated by its page",
         "papersize=210mm,297mm",
         "papersize=210mm,297mm",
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
         "papersize=210mm,297mm",
         "2:0,1(210mm,0mm)",
         2000,
         a4,
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "2"}}},
        {"a blank entry",
         "papersize=210mm,297mm",
         "papersize=210mm,297mm",
         "[1,*]2:0,1(210mm,0mm)",
         1000,
         a4,
         {{a4, "1"}, {{a4Width, 0, a4Width, a4Height}, "blank"}}},
        // The driver shrinks every position about the origin, an inch in from the sheet's
        // corner: the layout's offsets are true, the page's own inch shrinks with it.
        {"2-up at the output's magnification",
         "papersize=210mm,297mm",
         "papersize=297mm,210mm",
         "2:0(-7.427mm,-7.432mm),1(141.073mm,-7.432mm)",
         1000,
         {0, 0, a4Height, a4Width},
         {{{0.015 * mm, 0.009 * mm, 0.707 * a4Width, 0.707 * a4Height}, "1"},
          {{148.515 * mm, 0.009 * mm, 0.707 * a4Width, 0.707 * a4Height}, "2"}},
         707},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t(Edition::v0_8b);
        t.prepare(pages(4, c.pagePaper, c.mag));
        t.parseLayout(c.layout, c.outputMag);
        // The page paper goes in twice, as the special inside the input and as the text given to
        // the preview, and the two must agree.
        const Preview preview = previewOfRun(t, c.sheetPaper, c.pagePaper, c.outputMag);
        expectRect(preview.sheet, c.sheet, "the sheet");
        ASSERT_FALSE(preview.sheets.empty());
        const std::vector<PreviewPage>& first = preview.sheets.front();
        // Stops the case here on a wrong count, as the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(first.size(), c.firstSheet.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            expectRect(first[i].paper, c.firstSheet[i].paper, c.firstSheet[i].label);
            EXPECT_EQ(first[i].label, c.firstSheet[i].label);
            // The label "blank" in the table doubles as the expected flag, so a blank entry needs
            // no column of its own.
            EXPECT_EQ(first[i].blank, std::string(c.firstSheet[i].label) == "blank");
        }
    }
}

TEST(Preview, AtMost24SheetsAreDrawnAndAllCounted) {
    OutputParts<> t;
    t.prepare(pages(30, "papersize=210mm,297mm"));
    t.parseLayout("1:0");
    // "1:0" puts one page on each sheet, so 30 pages make 30 sheets: 24 are kept for drawing,
    // while sheetCount still tells all 30 and the caption names the 6 left over.
    const Preview preview = previewOfRun(t, "", "papersize=210mm,297mm");
    EXPECT_EQ(preview.sheets.size(), 24u);
    EXPECT_EQ(preview.sheetCount, 30);
    const std::string svg = previewSvg(preview, "1:0");
    EXPECT_NE(svg.find("30 sheets, the first 24 drawn, 6 more"), std::string::npos);
}

TEST(Preview, TheSvgHoldsARectForEachOutlineAndEscapesTheCaption) {
    OutputParts<> t;
    t.prepare(pages(2, "papersize=210mm,297mm"));
    t.parseLayout("[1,*]2:0,1(210mm,0mm)");
    const Preview preview = previewOfRun(t, "papersize=420mm,297mm", "papersize=210mm,297mm");
    // The caption's layout text is passed apart from the parsed layout, so this one can carry &, <
    // and > without having to be a layout the parser takes.
    const std::string svg = previewSvg(preview, "[1,*]2:0&<1>");
    EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // The background, the sheet, page 1's paper, the blank page's paper: no shading, which
    // could only guess where the ink is.
    std::size_t rects = 0;
    for (std::size_t at = svg.find("<rect "); at != std::string::npos;
         at = svg.find("<rect ", at + 1))
        ++rects;
    EXPECT_EQ(rects, 4u);
    EXPECT_EQ(svg.find("fill-opacity"), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
    EXPECT_NE(svg.find(">blank</text>"), std::string::npos);
    EXPECT_NE(svg.find("layout [1,*]2:0&amp;&lt;1&gt;"), std::string::npos);
    EXPECT_NE(svg.find("paper 420mm,297mm"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos); // nothing from outside

    // With --frame, one more outline for the placed page, none for the blank.
    Preview framed = preview;
    // Set on a copy, and the drawing made before is kept, so that the last check can show that no
    // dimgray outline appears without frames.
    framed.frames = true;
    const std::string withFrames = previewSvg(framed, "[1,*]2:0");
    std::size_t frames = 0;
    for (std::size_t at = withFrames.find("stroke=\"dimgray\""); at != std::string::npos;
         at = withFrames.find("stroke=\"dimgray\"", at + 1))
        ++frames;
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(svg.find("dimgray"), std::string::npos);
}

// A run that places nothing, on a document without a paper size: a picture a renderer takes,
// with no text of size 0.
TEST(Preview, ARunOfNoSheetsStillGivesAPictureOfSomeSize) {
    // A default Preview stands for the run without sheets; no input is prepared and no layout
    // parsed.
    const std::string svg = previewSvg(Preview{}, "(1/2)1:0");
    EXPECT_EQ(svg.find("font-size=\"0.00\""), std::string::npos) << svg;
    // With no closing quote, the pattern also finds longer values that begin with 0.00, and it
    // matches inside stroke-width as well, so neither a shape nor a line may come out that thin.
    EXPECT_EQ(svg.find("width=\"0.00"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("height=\"0.00"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">no sheets</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">0 sheets</text>"), std::string::npos) << svg;
}

} // namespace
} // namespace folimar::test
