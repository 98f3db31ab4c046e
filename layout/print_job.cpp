#include "layout/print_job.hpp"

#include "layout/layout_text.hpp"
#include "layout/numbers.hpp"
#include "structure/paper_size.hpp"
#include "structure/tex_units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace folimar {

namespace {

constexpr std::int64_t maxJobMagnification = 100000;

} // namespace

bool paperOf(std::string_view special, bool mayTurn, Paper& paper) {
    paper.mayTurn = mayTurn;
    if (!paperSizeOf(special, paper.width, paper.height)) return false;
    // The text goes into a command line and a special of the output: no spaces.
    paper.text.clear();
    for (const char ch : special.substr(paperSizePrefix.size()))
        if (ch != ' ') paper.text += ch;
    return true;
}

std::int32_t fittingMagnification(std::int64_t cellWidth, std::int64_t cellHeight,
                                  const Paper& page, std::int32_t magnification) {
    if (cellWidth <= 0 || cellHeight <= 0 || page.width <= 0 || page.height <= 0 ||
        magnification <= 0)
        return 0;
    // size * m / magnification <= cell, rounded down, holds for m < (cell + 1) * magnification
    // / size: whole numbers throughout, so that a page that fits exactly gets its scale.
    const auto largest = [magnification](std::int64_t cell, std::int64_t size) {
        return ((cell + 1) * magnification - 1) / size;
    };
    const std::int64_t m =
        std::min(largest(cellWidth, page.width), largest(cellHeight, page.height));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(m, 0, maxJobMagnification));
}

namespace {

struct Grid {
    std::int32_t columns;
    std::int32_t rows;
};

// One way to lay the pages: the sheet, turned or not, and the grid on it.
struct Fit {
    std::int64_t sheetWidth = 0;
    std::int64_t sheetHeight = 0;
    bool turned = false;
    Grid grid{1, 1};
    std::int32_t magnification = 0; // the largest that keeps every page in its cell
};

// The counts --nup=N takes, with their grid of more columns than rows (or as many).
constexpr std::array<std::pair<std::int32_t, Grid>, 8> countGrids{{
    {2, {2, 1}},
    {3, {3, 1}},
    {4, {2, 2}},
    {6, {3, 2}},
    {8, {4, 2}},
    {9, {3, 3}},
    {12, {4, 3}},
    {16, {4, 4}},
}};

std::vector<Grid> gridsOf(const PrintJob& job) {
    if (job.kind == JobKind::booklet) return {{2, 1}};
    if (job.count == 0) return {{job.columns, job.rows}};
    for (const auto& [count, grid] : countGrids)
        if (count == job.count) {
            if (grid.columns == grid.rows) return {grid};
            return {grid, {grid.rows, grid.columns}};
        }
    return {};
}

// A cell's size on a sheet side of this length: the side less its two margins and the gaps
// between the cells, shared out; 0 or less where nothing is left.
std::int64_t cellSize(std::int64_t side, std::int32_t cells, const PrintJob& job) {
    return (side - 2 * std::int64_t{job.margin} - (cells - 1) * std::int64_t{job.gap}) / cells;
}

Fit bestFit(const PrintJob& job, const Paper& page, const Paper& sheet,
            std::int32_t magnification) {
    Fit best;
    for (const bool turned : {false, true}) {
        if (turned && !sheet.mayTurn) continue;
        for (const Grid grid : gridsOf(job)) {
            Fit fit{turned ? sheet.height : sheet.width, turned ? sheet.width : sheet.height,
                    turned, grid, 0};
            fit.magnification = fittingMagnification(cellSize(fit.sheetWidth, grid.columns, job),
                                                     cellSize(fit.sheetHeight, grid.rows, job),
                                                     page, magnification);
            if (fit.magnification > best.magnification) best = fit;
        }
    }
    return best;
}

// Booklet order: for each signature, each sheet's outer side, then its inner side, from the
// outermost sheet in; pages past the entries are blank.
std::vector<std::int16_t> bookletOrder(const PrintJob& job, std::span<const std::int16_t> entries) {
    std::size_t total = (entries.size() + 3) / 4 * 4;
    const std::size_t signature =
        job.signature > 0 ? static_cast<std::size_t>(job.signature) : total;
    if (signature > 0) total = (total + signature - 1) / signature * signature;
    const auto at = [&](std::size_t i) { return i < entries.size() ? entries[i] : blankPage; };
    std::vector<std::int16_t> order;
    for (std::size_t base = 0; base < total; base += signature) {
        const std::size_t last = base + signature - 1;
        for (std::size_t k = 0; 4 * k < signature; ++k) {
            if (job.side != BookletSide::back) {
                order.push_back(at(last - 2 * k));
                order.push_back(at(base + 2 * k));
            }
            if (job.side != BookletSide::front) {
                order.push_back(at(base + 2 * k + 1));
                order.push_back(at(last - 2 * k - 1));
            }
        }
    }
    return order;
}

std::string selectionText(std::span<const std::int16_t> entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += ',';
        text += entries[i] == blankPage ? std::string("*") : std::to_string(entries[i] + 1);
    }
    return text + "]";
}

} // namespace

std::int64_t creepShift(const PrintJob& job, std::int32_t creepSheets, std::int32_t creepSides,
                        std::int64_t sheetIndex, std::size_t cell) {
    if (job.creep == 0 || creepSheets <= 0 || creepSides <= 0) return 0;
    const std::int64_t shift = sheetIndex / creepSides % creepSheets * job.creep;
    // Cell 0 stands on the left, but where the booklet is bound on the right.
    const bool left = (cell == 0) != (job.binding == Binding::right);
    return left ? shift : -shift;
}

Shift centringShift(const JobPages& pages, std::uint16_t page, std::int32_t sheetMagnification,
                    std::int32_t documentMagnification) {
    if (!pages.differ || page >= pages.width.size() || documentMagnification <= 0) return {};
    const auto half = [&](std::int64_t box, std::int64_t own) {
        return (box - own) * sheetMagnification / documentMagnification / 2;
    };
    return {half(pages.boxWidth, pages.width[page]), half(pages.boxHeight, pages.height[page])};
}

std::string millimetres(std::int64_t sp) {
    constexpr std::int64_t mm = unitSize("mm");
    const bool negative = sp < 0;
    const std::int64_t magnitude = negative ? -sp : sp;
    const std::int64_t thousandths = (magnitude * 1000 + mm / 2) / mm;
    std::string fraction = std::to_string(thousandths % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::string(negative && thousandths != 0 ? "-" : "") +
           std::to_string(thousandths / 1000) + "." + fraction + "mm";
}

std::string turnedPaperText(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::string(text);
    return std::string(text.substr(comma + 1)) + "," + std::string(text.substr(0, comma));
}

namespace {

// A length written in millimetres, read back as the layout argument and --creep read it.
DimensionRead readBack(const std::string& text) {
    LayoutText layout{text};
    UnitState units;
    return readDimension(layout, units);
}

// The layout argument reads each offset back from its text and scales it for the
// magnification: false where either leaves the range its numbers hold.
bool offsetReadsBack(std::int64_t sp, std::int32_t magnification) {
    const DimensionRead read = readBack(millimetres(sp));
    return read.fault == DimensionFault::none && fitsAtMagnification(read.sp, magnification);
}

std::string largestCreep(std::int64_t most) {
    // Rounded down to the thousandth of a millimetre it is written in, and read back, so that
    // the creep given fits.
    constexpr std::int64_t mm = unitSize("mm");
    for (std::int64_t thousandths = most * 1000 / mm; thousandths > 0; --thousandths) {
        const std::string text = millimetres(thousandths * mm / 1000);
        const DimensionRead read = readBack(text);
        if (read.fault == DimensionFault::none && read.sp <= most) return text;
    }
    return "0mm";
}

JobPlan refused(std::string why) {
    JobPlan plan;
    plan.refusal = std::move(why);
    return plan;
}

} // namespace

JobPlan planJob(const PrintJob& job, std::span<const std::int16_t> entries, const Paper& page,
                const Paper& sheet, std::int32_t magnification) {
    if (entries.empty()) return refused("the selection picks no pages: a print job needs one");
    const std::vector<std::int16_t> order =
        job.kind == JobKind::booklet ? bookletOrder(job, entries)
                                     : std::vector<std::int16_t>(entries.begin(), entries.end());
    if (order.size() > static_cast<std::size_t>(maxSelectionEntries))
        return refused("the booklet takes " + std::to_string(order.size()) +
                       " pages with its blanks, more than " + std::to_string(maxSelectionEntries) +
                       ": select fewer pages");
    const std::string tooSmall =
        "the sheet " + sheet.text + " is too small for pages of " + page.text +
        (job.margin > 0 || job.gap > 0 ? " within its margins and gaps" : "");
    const Fit fit = bestFit(job, page, sheet, magnification);
    if (fit.magnification < 1) return refused(tooSmall);
    const std::int32_t m = fit.magnification;
    const std::int32_t columns = fit.grid.columns;
    const std::int32_t rows = fit.grid.rows;
    const std::int64_t cellWidth = cellSize(fit.sheetWidth, columns, job);
    const std::int64_t cellHeight = cellSize(fit.sheetHeight, rows, job);
    const std::int64_t pageWidth = page.width * m / magnification;
    const std::int64_t pageHeight = page.height * m / magnification;
    // A driver puts the origin an inch from the paper's edges, unscaled, and scales the page
    // about it: the page's own paper then starts an inch times the scale before its origin.
    const std::int64_t inchScaled = std::int64_t{inchInScaledPoints} * m / magnification;

    const std::int32_t perSheet = columns * rows;
    std::string layout = selectionText(order) + std::to_string(perSheet) + ":";
    std::vector<PageBox> boxes;
    const std::int64_t halfGap = job.gap / 2;
    for (std::int32_t cell = 0; cell < perSheet; ++cell) {
        // Read right to left, the cells of a row are filled from the right.
        const std::int32_t column =
            job.binding == Binding::right ? columns - 1 - cell % columns : cell % columns;
        const std::int32_t row = cell / columns;
        const std::int64_t cellX = job.margin + column * (cellWidth + job.gap);
        const std::int64_t cellY = job.margin + row * (cellHeight + job.gap);
        const PageBox box{cellX + (cellWidth - pageWidth) / 2,
                          cellY + (cellHeight - pageHeight) / 2,
                          pageWidth,
                          pageHeight,
                          column == 0 ? 0 : cellX - halfGap,
                          row == 0 ? 0 : cellY - halfGap,
                          column == columns - 1 ? fit.sheetWidth : cellX + cellWidth + halfGap,
                          row == rows - 1 ? fit.sheetHeight : cellY + cellHeight + halfGap};
        boxes.push_back(box);
        const std::int64_t x = box.x - inchInScaledPoints + inchScaled;
        const std::int64_t y = box.y - inchInScaledPoints + inchScaled;
        if (!offsetReadsBack(x, m) || !offsetReadsBack(y, m)) return refused(tooSmall);
        if (cell > 0) layout += ',';
        layout += std::to_string(cell) + "(" + millimetres(x) + "," + millimetres(y) + ")";
    }
    JobPlan plan;
    plan.layout = layout;
    plan.magnification = m;
    plan.sheetPaper = fit.turned ? turnedPaperText(sheet.text) : sheet.text;
    if (job.marks) {
        plan.marks = marksOf(boxes, job.kind == JobKind::booklet);
        // Each mark is written as moves and a rule at the output's size, as the offsets are.
        const auto fits = [m](std::int64_t length) {
            return length > -(std::int64_t{1} << 30) && length < (std::int64_t{1} << 30) &&
                   fitsAtMagnification(static_cast<std::int32_t>(length), m);
        };
        for (std::size_t i = 0; i < plan.marks.count; ++i) {
            const MarkRule& r = plan.marks.rules[i];
            if (!fits(r.x - inchInScaledPoints) || !fits(r.y + r.height - inchInScaledPoints) ||
                !fits(r.width) || !fits(r.height))
                return refused(tooSmall);
        }
    }
    if (job.kind == JobKind::booklet) {
        const std::size_t padded = (entries.size() + 3) / 4 * 4;
        const std::size_t signature =
            job.signature > 0 ? static_cast<std::size_t>(job.signature) : padded;
        plan.creepSheets = static_cast<std::int32_t>(signature / 4);
        plan.creepSides = job.side == BookletSide::both ? 2 : 1;
        // The middle sheet's pages move creep times the sheets outside it. The edge of a page's
        // paper may go over the fold by the inch a DVI page keeps before its origin (scaled),
        // where typeset text does not reach: no further, or text would print on the wrong leaf.
        const std::int64_t room = (cellWidth - pageWidth) / 2 + halfGap + inchScaled;
        const std::int64_t steps = plan.creepSheets - 1;
        if (steps > 0 && std::int64_t{job.creep} * steps > room)
            return refused("--creep pushes the middle sheet's pages over the fold: the most "
                           "that fits is --creep=" +
                           largestCreep(room / steps));
    }
    return plan;
}

} // namespace folimar
