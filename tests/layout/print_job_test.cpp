// The print jobs' plans: the sheet and its orientation, the magnification, the order of the
// pages and where each page's paper lands, read back through the layout parser as a run does.

#include "layout/print_job.hpp"
#include "tests/layout/layout_fixtures.hpp"
#include "tests/layout/layout_parts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

constexpr double spPerMm = 72.27 * 65536 / 25.4;
constexpr double inchMm = 25.4;

Paper paper(const std::string& text, double widthMm, double heightMm, bool mayTurn) {
    return {text, std::llround(widthMm * spPerMm), std::llround(heightMm * spPerMm), mayTurn};
}
const Paper a4 = paper("210mm,297mm", 210, 297, true);
const Paper letter = paper("8.5in,11in", 215.9, 279.4, true);

std::vector<std::int16_t> firstEntries(int n) {
    std::vector<std::int16_t> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back(static_cast<std::int16_t>(i));
    return entries;
}

// Where the top left corner of each spec's page paper lands on the sheet, in mm, once the
// plan's layout is parsed as a run parses it and a driver applies the magnification.
std::vector<std::pair<double, double>> paperCorners(const JobPlan& plan, int pages,
                                                    std::int32_t inputMagnification) {
    LayoutParts<> t;
    Pages numbered;
    for (int i = 1; i <= pages; ++i)
        numbered.push_back({static_cast<std::int16_t>(i)});
    fillPages(t, numbered);
    t.postamble.magnification = plan.magnification;
    t.parseLayout(plan.layout);
    const double scale = double(plan.magnification) / 1000;
    std::vector<std::pair<double, double>> corners;
    for (std::size_t s = 0; s < t.layout.sheetSpecCount; ++s) {
        const SheetSpec& spec = t.layout.sheetSpecs[s];
        // The page's own origin lies an inch from its paper at the input's magnification.
        const double inset = inchMm * 1000 / inputMagnification;
        corners.emplace_back(inchMm + (spec.xOffset / spPerMm - inset) * scale,
                             inchMm + (spec.yOffset / spPerMm - inset) * scale);
    }
    return corners;
}

TEST(PlanJob, NupFitsEachPageInItsCellCentredAtOneScale) {
    const struct {
        const char* name;
        PrintJob job;
        Paper sheet;
        std::int32_t magnification;
        std::string sheetPaper;
        double cellWidth, cellHeight; // mm
        int columns;
    } cases[] = {
        {"2 A4 pages on A4", {JobKind::nup, 0, 0, 2}, a4, 707, "297mm,210mm", 148.5, 210, 2},
        {"4 on A4", {JobKind::nup, 0, 0, 4}, a4, 500, "210mm,297mm", 105, 148.5, 2},
        {"3x2 on A4", {JobKind::nup, 3, 2, 0}, a4, 353, "297mm,210mm", 99, 105, 3},
        {"2 on letter", {JobKind::nup, 0, 0, 2}, letter, 665, "11in,8.5in", 139.7, 215.9, 2},
        // Two columns or two rows hold the pages alike on a portrait sheet; the first is taken.
        {"a sheet given as W,H is not turned",
         {JobKind::nup, 0, 0, 2},
         paper("210mm,297mm", 210, 297, false),
         500,
         "210mm,297mm",
         105,
         297,
         2},
        {"16 on A4", {JobKind::nup, 0, 0, 16}, a4, 250, "210mm,297mm", 52.5, 74.25, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobPlan plan = planJob(c.job, firstEntries(5), a4, c.sheet, 1000);
        EXPECT_EQ(plan.magnification, c.magnification);
        EXPECT_EQ(plan.sheetPaper, c.sheetPaper);
        const double scale = c.magnification / 1000.0;
        const auto corners = paperCorners(plan, 5, 1000);
        for (std::size_t cell = 0; cell < corners.size(); ++cell) {
            SCOPED_TRACE(cell);
            const double column = double(cell % static_cast<std::size_t>(c.columns));
            const double row = double(cell / static_cast<std::size_t>(c.columns));
            EXPECT_NEAR(corners[cell].first, column * c.cellWidth + (c.cellWidth - 210 * scale) / 2,
                        0.01);
            EXPECT_NEAR(corners[cell].second, row * c.cellHeight + (c.cellHeight - 297 * scale) / 2,
                        0.01);
        }
    }
}

TEST(PlanJob, TheInputsMagnificationScalesThePagesItPrints) {
    // A document at magstep 1 prints its A4 paper at 1.2 times: a job keeps the paper it
    // states, so the output's magnification is the same fraction of the input's.
    const JobPlan plan = planJob({JobKind::nup, 0, 0, 2}, firstEntries(2), a4, a4, 1200);
    EXPECT_EQ(plan.magnification, 848);
    const auto corners = paperCorners(plan, 2, 1200);
    ASSERT_EQ(corners.size(), 2u);
    const double pageWidth = 210 * 848 / 1200.0;
    EXPECT_NEAR(corners[1].first, 148.5 + (148.5 - pageWidth) / 2, 0.01);
}

TEST(PlanJob, BookletOrderSidesAndSignatures) {
    const struct {
        const char* name;
        PrintJob job;
        int pages;
        const char* selection;
    } cases[] = {
        {"14 pages", {JobKind::booklet}, 14, "[*,1,2,*,14,3,4,13,12,5,6,11,10,7,8,9]"},
        {"the outer sides",
         {JobKind::booklet, 0, 0, 0, 0, BookletSide::front},
         14,
         "[*,1,14,3,12,5,10,7]"},
        {"the inner sides",
         {JobKind::booklet, 0, 0, 0, 0, BookletSide::back},
         14,
         "[2,*,4,13,6,11,8,9]"},
        {"signatures of 8",
         {JobKind::booklet, 0, 0, 0, 8},
         14,
         "[8,1,2,7,6,3,4,5,*,9,10,*,14,11,12,13]"},
        {"four pages", {JobKind::booklet}, 4, "[4,1,2,3]"},
        {"one page", {JobKind::booklet}, 1, "[*,1,*,*]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobPlan plan = planJob(c.job, firstEntries(c.pages), a4, a4, 1000);
        EXPECT_EQ(plan.magnification, 707);
        EXPECT_EQ(plan.sheetPaper, "297mm,210mm");
        EXPECT_TRUE(plan.layout.starts_with(std::string(c.selection) + "2:0(")) << plan.layout;
        const auto corners = paperCorners(plan, c.pages, 1000);
        ASSERT_EQ(corners.size(), 2u);
        // Each A4 page fills its A5 half, centred.
        EXPECT_NEAR(corners[0].first, (148.5 - 210 * 0.707) / 2, 0.01);
        EXPECT_NEAR(corners[1].first, 148.5 + (148.5 - 210 * 0.707) / 2, 0.01);
        EXPECT_NEAR(corners[0].second, (210 - 297 * 0.707) / 2, 0.01);
    }
}

Paper stated(const std::string& size, bool mayTurn = true) {
    Paper p;
    EXPECT_TRUE(paperOf("papersize=" + size, mayTurn, p)) << size;
    return p;
}

// Sizes in TeX's units, exactly: a page that fits its cell at a magnification gets it, and one
// a single sp larger gets the one below.
TEST(PlanJob, APageThatFitsExactlyGetsThatMagnification) {
    const struct {
        PrintJob job;
        const char* page;
        const char* sheet;
        std::int32_t magnification;
    } cases[] = {
        {{JobKind::nup, 1, 2}, "49.6pc,700bp", "8.5in,14in", 720}, // 504bp of 700bp
        {{JobKind::nup, 1, 1}, "50mm,50mm", "11in,17in", 5588},    // 279.4mm of 50mm
        {{JobKind::nup, 0, 0, 16}, "210mm,297mm", "210mm,297mm", 250},
        {{JobKind::nup, 0, 0, 2}, "210mm,297mm", "297mm,210mm", 707},
        {{JobKind::nup, 1, 1}, "100mm,100mm", "100mm,100mm", 1000},
        {{JobKind::nup, 1, 1}, "6553601sp,100mm", "6553600sp,100mm", 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " on " + c.sheet);
        const JobPlan plan = planJob(c.job, firstEntries(2), stated(c.page), stated(c.sheet), 1000);
        EXPECT_EQ(plan.refusal, "");
        EXPECT_EQ(plan.magnification, c.magnification);
    }
    // The fit is that of the pages as the document's magnification gives them.
    EXPECT_EQ(planJob({JobKind::nup, 1, 1}, firstEntries(1), stated("50mm,50mm"),
                      stated("100mm,100mm"), 2000)
                  .magnification,
              4000);
}

TEST(PlanJob, AJobThatCannotBeMadeIsRefusedWhole) {
    const Paper stamp = stated("1mm,1mm");
    const struct {
        const char* name;
        PrintJob job;
        int pages;
        Paper sheet;
        const char* refusal; // a part of it
    } cases[] = {
        {"no pages", {JobKind::nup, 0, 0, 2}, 0, a4, "the selection picks no pages"},
        {"no pages in a booklet", {JobKind::booklet}, 0, a4, "the selection picks no pages"},
        {"too many with the blanks", {JobKind::booklet, 0, 0, 0, 8}, 3497, a4, "takes 3504 pages"},
        {"a sheet too small for any page",
         {JobKind::nup, 0, 0, 16},
         2,
         paper("1sp,1sp", 0.000006, 0.000006, true),
         "is too small for pages of"},
        // A magnification so small that the offsets no longer fit their numbers.
        {"a sheet too small for the offsets",
         {JobKind::nup, 0, 0, 2},
         2,
         stamp,
         "the sheet 1mm,1mm is too small for pages of 210mm,297mm"},
        {"a creep over the fold",
         {JobKind::booklet, 0, 0, 0, 0, BookletSide::both, 50 * 186468},
         14,
         a4,
         "the most that fits is --creep=5.990mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobPlan plan = planJob(c.job, firstEntries(c.pages), a4, c.sheet, 1000);
        EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
        EXPECT_EQ(plan.layout, "");
    }
    // The creep the refusal gives fits; a thousandth of a millimetre more does not.
    PrintJob booklet{JobKind::booklet};
    booklet.creep = 5990 * 186468 / 1000 + 1; // 5.990mm as --creep reads it
    EXPECT_EQ(planJob(booklet, firstEntries(14), a4, a4, 1000).refusal, "");
    booklet.creep = 5991 * 186468 / 1000 + 1;
    EXPECT_NE(planJob(booklet, firstEntries(14), a4, a4, 1000).refusal, "");
}

// A papersize special's text gives the paper, its text after the prefix, and the orientation
// asked for; a text that states no size gives none.
TEST(PaperOf, ThePaperOfAPaperSizeText) {
    Paper p;
    ASSERT_TRUE(paperOf("papersize=210mm,297mm", true, p));
    EXPECT_EQ(p.text, "210mm,297mm");
    EXPECT_NEAR(static_cast<double>(p.width), 210 * spPerMm, 10);
    EXPECT_NEAR(static_cast<double>(p.height), 297 * spPerMm, 10);
    EXPECT_TRUE(p.mayTurn);
    ASSERT_TRUE(paperOf("papersize=8.5in,11in", false, p));
    EXPECT_EQ(p.text, "8.5in,11in");
    EXPECT_FALSE(p.mayTurn);
    for (const char* none : {"", "papersize=", "papersize=a4", "landscape", "210mm,297mm"})
        EXPECT_FALSE(paperOf(none, true, p)) << none;
}

TEST(Millimetres, ThreeDecimalsRoundedAndSigned) {
    const struct {
        std::int64_t sp;
        const char* text;
    } cases[] = {
        {0, "0.000mm"},   {186468, "1.000mm"},   {-186468, "-1.000mm"},  {93234, "0.500mm"},
        {-50, "0.000mm"}, {4736286, "25.400mm"}, {-1386869, "-7.438mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(millimetres(c.sp), c.text) << c.sp;
}

} // namespace
} // namespace folimar::test
