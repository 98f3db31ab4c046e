// The print jobs on paper: each output rendered by dvisvgm as a user prints it, with no option
// that scales, and every sheet's size and every page's paper measured to 0.1 mm.

#include "tests/driver/disk_run.hpp"
#include "tests/driver/sheet_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

constexpr double tolerance = 0.1; // mm

// The dvisvgm to render with; skips the test where there is none, but for CI, which installs
// it and sets FOLIMAR_RENDER_REQUIRED so that a missing one fails instead.
std::string dvisvgmOrSkip() {
#if defined(_WIN32)
    return {}; // the POSIX build renders; the Windows one is compared with it byte for byte
#else
    // An empty result means there is nothing to render with. The caller has to test for it and
    // skip by itself, because GTEST_SKIP returns from the function it stands in. ADD_FAILURE does
    // not return, so with the variable set the failure is recorded first, and the test counts as
    // failed although the caller then skips.
    const auto found = dvisvgmProgram();
    if (found) return *found;
    if (std::getenv("FOLIMAR_RENDER_REQUIRED") != nullptr) ADD_FAILURE() << "no dvisvgm";
    return {};
#endif
}

// One command and the sheets it must give. The geometry is written out by hand rather than taken
// from the program, so an error in the program's own arithmetic can't hide.
struct Job {
    const char* name;
    std::vector<std::string> options;
    double sheetWidth, sheetHeight; // mm
    int columns, rows;
    // The largest scale at which a page fits its cell, rounded down to thousandths. For two A4
    // pages on A4 landscape, the smaller of 148.5/210 = 0.70714 and 210/297 = 0.70707 gives 0.707.
    double scale;
    // One list per output side, its cells from left to right, then down. Blanks at the end of a
    // side may be left out: {5, 6} fills the upper row of a 2 by 2 side.
    std::vector<std::vector<int>> sides; // the page in each cell, 0 for a blank
    // Either empty, for no creep, or as long as sides, since it is indexed by the same side
    // number.
    std::vector<double> creep = {};      // mm each side's pages move toward the fold
    double margin = 0, gap = 0;          // mm
};

// Works out where each page must lie from the job's numbers and compares that with the rendered
// paper. It relies on the pages of a sheet being listed in the order of their cells, blanks left
// out.
void expectPrinted(const Job& job, const std::vector<RenderedSheet>& sheets, double pageWidth,
                   double pageHeight) {
    // Fatal, because the loop below uses the sheet's index on job.sides.
    ASSERT_EQ(sheets.size(), job.sides.size());
    // What is left after both margins and the gaps between columns, shared equally. On a 297 mm
    // sheet with two columns and a 10 mm gap this is (297 - 10) / 2 = 143.5 mm.
    const double cellWidth =
        (job.sheetWidth - 2 * job.margin - (job.columns - 1) * job.gap) / job.columns;
    const double cellHeight =
        (job.sheetHeight - 2 * job.margin - (job.rows - 1) * job.gap) / job.rows;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        SCOPED_TRACE("sheet " + std::to_string(s + 1));
        const RenderedSheet& sheet = sheets[s];
        EXPECT_NEAR(sheet.width, job.sheetWidth, tolerance);
        EXPECT_NEAR(sheet.height, job.sheetHeight, tolerance);
        // The side's pages without its blanks. Their count must match before the loop below may
        // step through sheet.pages.
        std::vector<int> numbers;
        for (std::size_t cell = 0; cell < job.sides[s].size(); ++cell)
            if (job.sides[s][cell] != 0) numbers.push_back(job.sides[s][cell]);
        ASSERT_EQ(sheet.pages.size(), numbers.size());
        // Runs over the rendered pages while cell runs over the places, so it stands still at a
        // blank. For {2, 0} the second cell is passed over and next stays at 1.
        std::size_t next = 0;
        for (std::size_t cell = 0; cell < job.sides[s].size(); ++cell) {
            if (job.sides[s][cell] == 0) continue;
            SCOPED_TRACE("cell " + std::to_string(cell));
            const PlacedPaper& placed = sheet.pages[next++];
            EXPECT_EQ(placed.number, job.sides[s][cell]);
            // The division is done on whole numbers before the conversion to double, so the row
            // has no fraction. With three columns, cell 4 is column 1 of row 1.
            const double column = double(cell % static_cast<std::size_t>(job.columns));
            const double row = double(cell / static_cast<std::size_t>(job.columns));
            const double width = pageWidth * job.scale;
            const double height = pageHeight * job.scale;
            EXPECT_NEAR(placed.paper.width, width, tolerance);
            EXPECT_NEAR(placed.paper.height, height, tolerance);
            // Column 0 moves right and the other column moves left, both toward the fold between
            // them. This sign rule fits two columns, which is what the jobs with creep have.
            const double creep = job.creep.empty() ? 0 : job.creep[s] * (column == 0 ? 1 : -1);
            // The cell's left edge, then half of the room the page leaves in it, then the creep.
            // In the job with a 10 mm gap, column 1 starts at 153.5 mm, and a page 210 * 0.683 =
            // 143.43 mm wide is centred there at 153.535 mm.
            EXPECT_NEAR(placed.paper.x,
                        job.margin + column * (cellWidth + job.gap) + (cellWidth - width) / 2 +
                            creep,
                        tolerance);
            // The same sum downwards, without creep, which moves pages sideways only.
            EXPECT_NEAR(placed.paper.y,
                        job.margin + row * (cellHeight + job.gap) + (cellHeight - height) / 2,
                        tolerance);
        }
    }
}

// Runs each job in a DiskRun of its own, so that an out.dvi from an earlier job can't be measured
// by mistake. The page size passed here must be that of the document, as the expected papers are
// computed from it.
void renderJobs(const std::vector<Job>& jobs, const Bytes& document, double pageWidth,
                double pageHeight) {
    const std::string dvisvgm = dvisvgmOrSkip();
    // This leaves renderJobs, not the test that called it. A test that calls it twice therefore
    // comes here twice, and skips both times.
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", document);
        std::vector<std::string> arguments = job.options;
        arguments.insert(arguments.end(), {"doc.dvi", "out.dvi"});
        // A failed run ends the whole table, as there would be no output to render. A fatal check
        // inside expectPrinted ends just that call, and the next job still runs.
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        expectPrinted(job, renderSheets(dvisvgm, t, "out.dvi"), pageWidth, pageHeight);
    }
}

// Fourteen pages don't fill a booklet, so places 15 and 16 stay blank: the first sheet has {16, 1}
// and {2, 15}, written {0, 1} and {2, 0}. The one-sided jobs must give exactly the even or the odd
// entries of the full booklet's list, counted from 0. Signatures of 8 start the folding order anew
// at page 9, which puts both blanks on that signature's outer sheet.
TEST(Render, BookletsAndNupOfAnA4Document) {
    const std::vector<Job> jobs = {
        {"booklet",
         {"--booklet"},
         297,
         210,
         2,
         1,
         0.707,
         {{0, 1}, {2, 0}, {14, 3}, {4, 13}, {12, 5}, {6, 11}, {10, 7}, {8, 9}}},
        {"outer sides",
         {"--booklet", "--side=front"},
         297,
         210,
         2,
         1,
         0.707,
         {{0, 1}, {14, 3}, {12, 5}, {10, 7}}},
        {"inner sides",
         {"--booklet", "--side=back"},
         297,
         210,
         2,
         1,
         0.707,
         {{2, 0}, {4, 13}, {6, 11}, {8, 9}}},
        {"signatures of 8",
         {"--booklet=8"},
         297,
         210,
         2,
         1,
         0.707,
         {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {0, 9}, {10, 0}, {14, 11}, {12, 13}}},
        {"2-up", {"--nup=2", "[1..6]"}, 297, 210, 2, 1, 0.707, {{1, 2}, {3, 4}, {5, 6}}},
        {"4-up", {"--nup=4", "[1..6]"}, 210, 297, 2, 2, 0.5, {{1, 2, 3, 4}, {5, 6}}},
        {"3x2", {"--nup=3x2", "[1..6]"}, 297, 210, 3, 2, 0.353, {{1, 2, 3, 4, 5, 6}}},
        {"2-up on letter",
         {"--nup=2", "--paper=letter", "[1..4]"},
         279.4,
         215.9,
         2,
         1,
         0.665,
         {{1, 2}, {3, 4}}},
    };
    renderJobs(jobs, ruledDocument(14, 210, 297, "papersize=210mm,297mm"), 210, 297);
}

// Creep grows by one step per sheet from the outside of a signature inwards, is the same on both
// sides of a sheet and starts again at 0 with the next signature. Signatures of 8 have two sheets,
// hence 0, 0, 1.5, 1.5. With just the outer sides printed there is one entry per sheet, hence 0,
// 1, 2, 3. Binding on the right swaps the pages, but the direction of the move still depends on
// the column.
TEST(Render, CreepMovesEachInnerSheetsPagesTowardTheFold) {
    const std::vector<Job> jobs = {
        {"signatures of 8",
         {"--booklet=8", "--creep=1.5mm"},
         297,
         210,
         2,
         1,
         0.707,
         {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {0, 9}, {10, 0}, {14, 11}, {12, 13}},
         {0, 0, 1.5, 1.5, 0, 0, 1.5, 1.5}},
        {"the outer sides",
         {"--booklet", "--side=front", "--creep=1mm"},
         297,
         210,
         2,
         1,
         0.707,
         {{0, 1}, {14, 3}, {12, 5}, {10, 7}},
         {0, 1, 2, 3}},
        {"bound on the right",
         {"--booklet=8", "--creep=1.5mm", "--binding=right"},
         297,
         210,
         2,
         1,
         0.707,
         {{1, 8}, {7, 2}, {3, 6}, {5, 4}, {9, 0}, {0, 10}, {11, 14}, {13, 12}},
         {0, 0, 1.5, 1.5, 0, 0, 1.5, 1.5}},
    };
    renderJobs(jobs, ruledDocument(14, 210, 297, "papersize=210mm,297mm"), 210, 297);
}

// The sides list each sheet's pages by where they land, left to right, then down.
TEST(Render, MarginsGapsAndRightToLeftOnA4AndLetter) {
    // Margins and gaps shrink the cells, and the scale follows. For the booklet with both, a cell
    // is (297 - 10 - 8) / 2 = 139.5 mm wide, and 139.5 / 210 gives 0.664. The empty braces stand
    // for no creep, so that margin and gap can follow by position.
    const std::vector<Job> a4 = {
        {"4-up, margins",
         {"--nup=4", "--margin=10mm", "[1..8]"},
         210,
         297,
         2,
         2,
         0.452,
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         {},
         10,
         0},
        {"2-up, a gap",
         {"--nup=2", "--gap=10mm", "[1..4]"},
         297,
         210,
         2,
         1,
         0.683,
         {{1, 2}, {3, 4}},
         {},
         0,
         10},
        {"a booklet with margins and a gap at the fold",
         {"--booklet=8", "--margin=5mm", "--gap=8mm", "[1..8]"},
         297,
         210,
         2,
         1,
         0.664,
         {{8, 1}, {2, 7}, {6, 3}, {4, 5}},
         {},
         5,
         8},
        {"a booklet bound on the right",
         {"--booklet", "--binding=right"},
         297,
         210,
         2,
         1,
         0.707,
         {{1, 0}, {0, 2}, {3, 14}, {13, 4}, {5, 12}, {11, 6}, {7, 10}, {9, 8}}},
        {"3x2 right to left",
         {"--nup=3x2", "--binding=right", "[1..6]"},
         297,
         210,
         3,
         2,
         0.353,
         {{3, 2, 1, 6, 5, 4}}},
    };
    renderJobs(a4, ruledDocument(14, 210, 297, "papersize=210mm,297mm"), 210, 297);
    // The options are in inches here and the expected values in mm: 0.5in is 12.7 and 0.25in is
    // 6.35. The cell is then (279.4 - 25.4 - 6.35) / 2 = 123.825 mm wide, which over 215.9 gives
    // 0.573.
    const std::vector<Job> letter = {
        {"2-up, margins and a gap",
         {"--nup=2", "--margin=0.5in", "--gap=0.25in", "[1..4]"},
         279.4,
         215.9,
         2,
         1,
         0.573,
         {{1, 2}, {3, 4}},
         {},
         12.7,
         6.35},
        {"a booklet bound on the right, with margins",
         {"--booklet", "--binding=right", "--margin=6mm"},
         279.4,
         215.9,
         2,
         1,
         0.619,
         {{1, 8}, {7, 2}, {3, 6}, {5, 4}},
         {},
         6,
         0},
    };
    renderJobs(letter, ruledDocument(8, 215.9, 279.4, "papersize=8.5in,11in"), 215.9, 279.4);
}

// Reads a duplex booklet as a reader of a book bound on the left does, once its sheets are
// printed on both sides (turned on the short edge), stacked and folded: the right half of each
// outer side from the outermost sheet in, each backed by its inner side's left half; then, from
// the middle out, each inner side's right half backed by its outer side's left half.
std::vector<int> foldedReading(const std::vector<RenderedSheet>& sheets) {
    // Tells the halves apart by the centre of the paper, not its edges, so a page that reaches
    // slightly over the fold still counts for its own half. A half without a page gives 0.
    const auto pageAt = [&](std::size_t side, bool right) {
        const RenderedSheet& sheet = sheets[side];
        for (const PlacedPaper& p : sheet.pages)
            if ((p.paper.x + p.paper.width / 2 > sheet.width / 2) == right) return p.number;
        return 0;
    };
    std::vector<int> reading;
    // Sides come in pairs: 2k is the outer side of sheet k and 2k + 1 its inner side.
    const std::size_t count = sheets.size() / 2;
    // The front half of the book. With 16 pages, sheet 0 has {16, 1} outside and {2, 15} inside
    // and gives 1, 2; the innermost sheet gives 7, 8.
    for (std::size_t k = 0; k < count; ++k) {
        reading.push_back(pageAt(2 * k, true));
        reading.push_back(pageAt(2 * k + 1, false));
    }
    // The back half, from the innermost sheet outwards: {8, 9} and {10, 7} give 9, 10, and sheet 0
    // ends with 15, 16. The condition tests k before lowering it, so the unsigned counter visits 0
    // and then stops without being used after it wraps.
    for (std::size_t k = count; k-- > 0;) {
        reading.push_back(pageAt(2 * k + 1, true));
        reading.push_back(pageAt(2 * k, false));
    }
    return reading;
}

TEST(Render, AFoldedBookletReadsInOrderAndOneBoundOnTheRightBackwards) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    std::vector<int> forwards;
    // Sixteen pages fill four sheets exactly, so no blank gets into the reading.
    for (int page = 1; page <= 16; ++page)
        forwards.push_back(page);
    const std::vector<int> backwards(forwards.rbegin(), forwards.rend());
    // Each case refers to one of the two vectors above. Binding on the right mirrors the sides, so
    // reading them as if bound on the left begins with 16, 15 and ends with 2, 1.
    const struct {
        std::vector<std::string> options;
        const std::vector<int>& reading;
    } cases[] = {
        {{"--booklet"}, forwards},
        {{"--booklet", "--binding=right"}, backwards},
        {{"--booklet", "--binding=right", "--margin=8mm", "--gap=4mm", "--paper=letter"},
         backwards},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", ruledDocument(16, 210, 297, "papersize=210mm,297mm"));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"doc.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        const std::vector<RenderedSheet> sheets = renderSheets(dvisvgm, t, "out.dvi");
        // Eight sides with two pages each. Checked first, since foldedReading pairs the sides up.
        ASSERT_EQ(sheets.size(), 8u);
        EXPECT_EQ(foldedReading(sheets), c.reading);
    }
}

// Crop marks on the lines of each page's edges, outside it, 5 mm long and 1 mm clear where the
// margins and gaps leave room; a booklet's fold marks on the fold above and below the pages.
TEST(Render, MarksStandOutsideThePagesOnTheLinesOfTheirEdges) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    // The gaps are 12 mm because two neighbours' marks share them: 1 mm clear plus 5 mm of mark,
    // twice. The outer margins need just one such 6 mm and have at least 8.
    const struct {
        const char* name;
        std::vector<std::string> options;
        Bytes document;
        std::size_t pagesASheet;
        bool fold;
    } cases[] = {
        {"A4 4-up",
         {"--nup=4", "--margin=8mm", "--gap=12mm", "--marks"},
         ruledDocument(4, 210, 297, "papersize=210mm,297mm"),
         4,
         false},
        {"letter 4-up",
         {"--nup=4", "--margin=8mm", "--gap=12mm", "--marks"},
         ruledDocument(4, 215.9, 279.4, "papersize=8.5in,11in"),
         4,
         false},
        {"A4 booklet",
         {"--booklet=4", "--margin=10mm", "--gap=12mm", "--marks"},
         ruledDocument(4, 210, 297, "papersize=210mm,297mm"),
         2,
         true},
        {"letter booklet bound on the right",
         {"--booklet=4", "--margin=10mm", "--gap=12mm", "--marks", "--binding=right"},
         ruledDocument(4, 215.9, 279.4, "papersize=8.5in,11in"),
         2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", c.document);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"doc.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        // If the program had left marks out for want of room, the cause shows here rather than as
        // a wrong count below.
        EXPECT_EQ(t.platform.console.find("marks are left out"), std::string::npos);
        const std::vector<RenderedSheet> sheets = renderSheets(dvisvgm, t, "out.dvi");
        ASSERT_FALSE(sheets.empty());
        for (const RenderedSheet& sheet : sheets) {
            ASSERT_EQ(sheet.pages.size(), c.pagesASheet);
            // Two marks at each of a page's four corners, so eight a page, and two more for a
            // fold: 32 on a 4-up sheet and 18 on a booklet's side.
            ASSERT_EQ(sheet.thinRules.size(), 8 * c.pagesASheet + (c.fold ? 2 : 0));
            for (const Rect& r : sheet.thinRules)
                for (const PlacedPaper& page : sheet.pages) {
                    const Rect& p = page.paper;
                    // The paper is taken as smaller by the tolerance on every edge, so a mark that
                    // merely touches or straddles an edge line is not an overlap. Marks are tested
                    // against all pages of the sheet, as those in a gap could reach a neighbour.
                    const bool overlaps =
                        r.x < p.x + p.width - tolerance && r.x + r.width > p.x + tolerance &&
                        r.y < p.y + p.height - tolerance && r.y + r.height > p.y + tolerance;
                    EXPECT_FALSE(overlaps) << "a mark on page " << page.number;
                }
            // Looks for a 5 mm mark on a given line that ends 1 mm before from or begins 1 mm
            // after it. For an edge at 20 mm that is a mark from 14 to 19 or from 21 to 26. Of the
            // two centre coordinates just the one across the mark's direction is used, so the
            // calls pass 0 for the other.
            const auto found = [&](double centreX, double centreY, bool across, double from) {
                for (const Rect& r : sheet.thinRules) {
                    const double length = across ? r.width : r.height;
                    const double start = across ? r.x : r.y;
                    if (std::abs(length - 5) < tolerance &&
                        std::abs((across ? r.y + r.height / 2 : r.x + r.width / 2) -
                                 (across ? centreY : centreX)) < tolerance &&
                        (std::abs(start - (from + 1)) < tolerance ||
                         std::abs(start + length - (from - 1)) < tolerance))
                        return true;
                }
                return false;
            };
            for (const PlacedPaper& page : sheet.pages) {
                SCOPED_TRACE("page " + std::to_string(page.number));
                const Rect& p = page.paper;
                // The horizontal marks: on the line of the top edge and of the bottom edge, one
                // beside each end.
                for (const double y : {p.y, p.y + p.height}) {
                    EXPECT_TRUE(found(0, y, true, p.x)) << "left of the corner at " << y;
                    EXPECT_TRUE(found(0, y, true, p.x + p.width)) << "right, at " << y;
                }
                // The vertical marks in the same way, which brings the page to the eight that the
                // count above allows for.
                for (const double x : {p.x, p.x + p.width}) {
                    EXPECT_TRUE(found(x, 0, false, p.y)) << "above the corner at " << x;
                    EXPECT_TRUE(found(x, 0, false, p.y + p.height)) << "below, at " << x;
                }
            }
            if (c.fold) {
                // Either page would do here: both have the same size and are centred in cells of
                // the same height, so their top and bottom edges are level.
                const Rect& p = sheet.pages.front().paper;
                EXPECT_TRUE(found(sheet.width / 2, 0, false, p.y)) << "the fold, above";
                EXPECT_TRUE(found(sheet.width / 2, 0, false, p.y + p.height)) << "the fold, below";
            }
        }
    }
}

TEST(Render, AFrameOutlinesEachPagesPaper) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    // Frames are tried on a layout the program works out and on one spelled out by hand, whose
    // second page is moved by 210 mm, the width of the first.
    const struct {
        std::vector<std::string> options;
    } cases[] = {{{"--nup=2", "--frame"}}, {{"--frame", "2:0,1(210mm,0mm)"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front());
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", ruledDocument(4, 210, 297, "papersize=210mm,297mm"));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"doc.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        const std::vector<RenderedSheet> sheets = renderSheets(dvisvgm, t, "out.dvi");
        ASSERT_EQ(sheets.size(), 2u);
        for (const RenderedSheet& sheet : sheets) {
            ASSERT_EQ(sheet.pages.size(), 2u);
            // Four rules for each of two pages.
            ASSERT_EQ(sheet.thinRules.size(), 8u);
            for (const PlacedPaper& page : sheet.pages) {
                const Rect& p = page.paper;
                // Along each edge, inside the paper: a rule its whole length.
                int edges = 0;
                // Goes through the rules of both pages, so the tests below must reject the
                // neighbour's by their position.
                for (const Rect& r : sheet.thinRules) {
                    // As long as the paper is wide, and flush with its top or its bottom.
                    // Comparing the rule's own outer side with the edge is what places it inside
                    // the paper; a rule outside would be off by its thickness.
                    const bool across = std::abs(r.width - p.width) < tolerance &&
                                        std::abs(r.x - p.x) < tolerance &&
                                        (std::abs(r.y - p.y) < tolerance ||
                                         std::abs(r.y + r.height - p.y - p.height) < tolerance);
                    const bool down = std::abs(r.height - p.height) < tolerance &&
                                      std::abs(r.y - p.y) < tolerance &&
                                      (std::abs(r.x - p.x) < tolerance ||
                                       std::abs(r.x + r.width - p.x - p.width) < tolerance);
                    // The conditional keeps a rule from counting twice, whichever of the two tests
                    // it meets.
                    edges += across || down ? 1 : 0;
                }
                EXPECT_EQ(edges, 4) << "page " << page.number;
            }
        }
    }
}

// The document states no paper size, so the option has to supply it. Six pages leave places 7 and
// 8 blank, and 139.7 / 215.9 gives the scale 0.647.
TEST(Render, ALetterBookletWithItsPageSizeGiven) {
    const std::vector<Job> jobs = {
        {"booklet",
         {"--booklet", "--page-size=letter"},
         279.4,
         215.9,
         2,
         1,
         0.647,
         {{0, 1}, {2, 0}, {6, 3}, {4, 5}}},
    };
    renderJobs(jobs, ruledDocument(6, 215.9, 279.4, ""), 215.9, 279.4);
}

TEST(Render, PagesOfOtherSizesAreEachCentredInCellsMadeForTheLargest) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    // The largest width comes from the fourth paper and the largest height from the first, so the
    // cells are made for a square of 297 mm that none of the pages has.
    const std::vector<RuledPaper> papers = {{210, 297, "papersize=210mm,297mm"},
                                            {148, 210, "papersize=148mm,210mm"},
                                            {215.9, 279.4, "papersize=8.5in,11in"},
                                            {297, 210, "papersize=297mm,210mm"}};
    for (const char* sheetPaper : {"--paper=a4", "--paper=letter"}) {
        SCOPED_TRACE(sheetPaper);
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", ruledPapers(papers));
        ASSERT_EQ(t.runProgram({"--nup=4", sheetPaper, "--frame", "doc.dvi", "out.dvi"}), 0)
            << t.platform.console;
        // Page 1 and page 4 are named too, since each of them is smaller than the square in one
        // direction.
        EXPECT_NE(t.platform.console.find("made for 297.000mm,297.000mm, and pages 1, 2, 3, 4 "
                                          "are each centred"),
                  std::string::npos)
            << t.platform.console;
        const std::vector<RenderedSheet> sheets = renderSheets(dvisvgm, t, "out.dvi");
        ASSERT_EQ(sheets.size(), 1u);
        const RenderedSheet& sheet = sheets[0];
        // Taken from the rendered sheet, so the test doesn't depend on which way round the paper
        // is put.
        const double cellWidth = sheet.width / 2, cellHeight = sheet.height / 2;
        // The largest width and height, 297 mm each, fill the narrower side of a cell.
        const double scale = std::floor(std::min(cellWidth, cellHeight) / 297 * 1000) / 1000;
        ASSERT_EQ(sheet.pages.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const PlacedPaper& placed = sheet.pages[i];
            EXPECT_EQ(placed.number, static_cast<int>(i + 1));
            const double width = papers[i].width * scale, height = papers[i].height * scale;
            EXPECT_NEAR(placed.paper.width, width, tolerance);
            EXPECT_NEAR(placed.paper.height, height, tolerance);
            // On A4 the scale is 105 / 297 rounded down, 0.353. Page 2 is then 148 * 0.353 =
            // 52.244 mm wide and begins at 105 + (105 - 52.244) / 2 = 131.378 mm.
            EXPECT_NEAR(placed.paper.x, double(i % 2) * cellWidth + (cellWidth - width) / 2,
                        tolerance);
            EXPECT_NEAR(placed.paper.y, double(i / 2) * cellHeight + (cellHeight - height) / 2,
                        tolerance);
        }
        // Each frame is that of its own page's paper.
        EXPECT_EQ(sheet.thinRules.size(), 16u);
    }
}

// The rects of one kind the preview draws on each sheet, in mm from the sheet's corner: in
// each group, the sheet's outline (stroked black), then the pages' papers (stroked blue) and
// the marks (filled black).
std::vector<std::vector<Rect>> previewed(const std::string& svg, const std::string& kind) {
    // Reads one attribute at or after from, in points of 1/72 inch, and gives mm. The space and
    // the equals sign in the search keep "width" from matching inside "stroke-width". The 3 covers
    // the space, the equals sign and the opening quote, and strtod stops at the closing one. The
    // attribute must be there, as a failed search is not tested.
    const auto number = [&](std::size_t from, const std::string& name) {
        const std::size_t at = svg.find(" " + name + "=\"", from);
        return std::strtod(svg.c_str() + at + name.size() + 3, nullptr) * 25.4 / 72;
    };
    std::vector<std::vector<Rect>> sheets;
    Rect sheet;
    for (std::size_t at = svg.find("<rect "); at != std::string::npos;
         at = svg.find("<rect ", at + 1)) {
        // Cut at the end of the tag, so that a colour of the next rect can't be taken for this
        // one's.
        const std::string tag = svg.substr(at, svg.find('>', at) - at);
        const Rect r{number(at, "x"), number(at, "y"), number(at, "width"), number(at, "height")};
        if (tag.find("stroke=\"black\"") != std::string::npos) {
            // A sheet's outline opens a new list and becomes the origin for what follows, so it
            // has to come before the sheet's own rects. Rects ahead of the first outline are
            // ignored.
            sheet = r;
            sheets.emplace_back();
        } else if (tag.find(kind) != std::string::npos && !sheets.empty()) {
            sheets.back().push_back({r.x - sheet.x, r.y - sheet.y, r.width, r.height});
        }
    }
    return sheets;
}
// Matched literally against the tag, so the attribute's spelling here must be the one the preview
// writes.
const std::string paperOutlines = "stroke=\"blue\"";
const std::string markRules = "fill=\"black\"";

TEST(Render, ThePreviewDrawsTheMarksWhereTheyPrint) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    // One layout without a fold and one with it, so the fold marks are compared as well.
    for (const char* job : {"--nup=4", "--booklet"}) {
        SCOPED_TRACE(job);
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", ruledDocument(6, 215.9, 279.4, "papersize=8.5in,11in"));
        ASSERT_EQ(t.runProgram({job, "--margin=8mm", "--gap=12mm", "--marks", "--preview=p.svg",
                                "doc.dvi", "out.dvi"}),
                  0)
            << t.platform.console;
        const std::vector<RenderedSheet> printed = renderSheets(dvisvgm, t, "out.dvi");
        const Bytes picture = t.readFile("p.svg");
        const auto drawn = previewed(std::string(picture.begin(), picture.end()), markRules);
        // A 4-up of six pages has two sheets, and the booklet has four sides. The preview must
        // have a group for each of them.
        ASSERT_EQ(drawn.size(), printed.size());
        for (std::size_t s = 0; s < printed.size(); ++s) {
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            // The preview's numbers have two decimals of a point: 0.004 mm.
            ASSERT_EQ(drawn[s].size(), printed[s].thinRules.size());
            // The two lists may be in different orders, so each printed rule is looked up among
            // all the drawn ones. The equal counts checked above cover the drawn marks that would
            // have no printed partner.
            for (const Rect& rule : printed[s].thinRules) {
                bool found = false;
                for (const Rect& mark : drawn[s])
                    found = found || (std::abs(mark.x - rule.x) < tolerance &&
                                      std::abs(mark.y - rule.y) < tolerance &&
                                      std::abs(mark.width - rule.width) < tolerance &&
                                      std::abs(mark.height - rule.height) < tolerance);
                EXPECT_TRUE(found) << "no mark drawn at " << rule.x << "," << rule.y;
            }
        }
    }
}

TEST(Render, ThePreviewDrawsTheSheetsAsTheyPrint) {
    const std::string dvisvgm = dvisvgmOrSkip();
    if (dvisvgm.empty()) GTEST_SKIP() << "dvisvgm is not installed";
    const Bytes a4 = ruledDocument(9, 210, 297, "papersize=210mm,297mm");
    const Bytes mixed = ruledPapers({{210, 297, "papersize=210mm,297mm"},
                                     {148, 210, "papersize=148mm,210mm"},
                                     {297, 210, "papersize=297mm,210mm"}});
    // Nine pages leave blanks in each of the A4 layouts, and the creep case moves the papers off
    // the centre of their cells. The mixed document has papers of different sizes.
    const struct {
        std::vector<std::string> options;
        const Bytes& document;
    } cases[] = {
        {{"--nup=2"}, a4},    {{"--booklet"}, a4},
        {{"--nup=3x2"}, a4},  {{"--booklet", "--creep=2mm"}, a4},
        {{"--nup=2"}, mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        DiskRun t(Edition::v0_8b);
        t.writeFile("doc.dvi", c.document);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--preview=p.svg", "doc.dvi", "out.dvi"});
        ASSERT_EQ(t.runProgram(arguments), 0) << t.platform.console;
        const std::vector<RenderedSheet> printed = renderSheets(dvisvgm, t, "out.dvi");
        const Bytes picture = t.readFile("p.svg");
        const auto drawn = previewed(std::string(picture.begin(), picture.end()), paperOutlines);
        ASSERT_EQ(drawn.size(), printed.size());
        for (std::size_t s = 0; s < printed.size(); ++s) {
            // The preview also outlines blank places, which print nothing.
            std::size_t next = 0;
            for (const PlacedPaper& page : printed[s].pages) {
                // Steps over outlines whose left edge is more than 1 mm away, which is how blank
                // places are passed. On the first booklet side, outline 0 is the blank at the
                // left, so page 1 is matched with outline 1. Both lists must run in the same
                // order, and neighbouring pages must differ in x, because next stays on the
                // outline it matched.
                while (next < drawn[s].size() && std::abs(drawn[s][next].x - page.paper.x) > 1)
                    ++next;
                ASSERT_LT(next, drawn[s].size()) << "sheet " << s + 1;
                const Rect& d = drawn[s][next];
                // The search settled x to within 1 mm; these checks hold all four numbers to the
                // tolerance.
                EXPECT_NEAR(d.x, page.paper.x, tolerance);
                EXPECT_NEAR(d.y, page.paper.y, tolerance);
                EXPECT_NEAR(d.width, page.paper.width, tolerance);
                EXPECT_NEAR(d.height, page.paper.height, tolerance);
            }
        }
    }
}

} // namespace
} // namespace folimar::test
