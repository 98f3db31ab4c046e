#include "layout/print_job.hpp"

#include "structure/paper_size.hpp"
#include "structure/tex_units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace folimar {

bool paperOf(std::string_view special, bool mayTurn, Paper& paper) {
    paper.mayTurn = mayTurn;
    if (!paperSizeOf(special, paper.width, paper.height)) return false;
    paper.text = std::string(special.substr(paperSizePrefix.size()));
    return true;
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

// Rounded down, so that no page outgrows its cell, but for a thousandth: the sizes are whole
// sp, and a quarter of 210mm must still give four 52.5mm cells at a scale of 250.
std::int32_t fittingMagnification(const Fit& fit, const Paper& page, std::int32_t magnification) {
    const double cellWidth = double(fit.sheetWidth / fit.grid.columns);
    const double cellHeight = double(fit.sheetHeight / fit.grid.rows);
    const double fitting =
        magnification * std::min(cellWidth / double(page.width), cellHeight / double(page.height));
    return static_cast<std::int32_t>(std::clamp(std::floor(fitting + 0.001), 0.0, 100000.0));
}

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

Fit bestFit(const PrintJob& job, const Paper& page, const Paper& sheet,
            std::int32_t magnification) {
    Fit best;
    for (const bool turned : {false, true}) {
        if (turned && !sheet.mayTurn) continue;
        for (const Grid grid : gridsOf(job)) {
            Fit fit{turned ? sheet.height : sheet.width, turned ? sheet.width : sheet.height,
                    turned, grid, 0};
            fit.magnification = fittingMagnification(fit, page, magnification);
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

constexpr std::int64_t unitSize(std::string_view name) {
    for (const Unit& unit : unitTable)
        if (unit.name == name) return unit.size;
    return 0;
}

} // namespace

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

JobPlan planJob(const PrintJob& job, std::span<const std::int16_t> entries, const Paper& page,
                const Paper& sheet, std::int32_t magnification) {
    const Fit fit = bestFit(job, page, sheet, magnification);
    if (fit.magnification < 1) return {};
    const std::int32_t m = fit.magnification;
    const std::int64_t cellWidth = fit.sheetWidth / fit.grid.columns;
    const std::int64_t cellHeight = fit.sheetHeight / fit.grid.rows;
    const std::int64_t pageWidth = page.width * m / magnification;
    const std::int64_t pageHeight = page.height * m / magnification;
    // A driver puts the origin an inch from the paper's edges, unscaled, and scales the page
    // about it: the page's own paper then starts an inch times the scale before its origin.
    const std::int64_t inchScaled = std::int64_t{inchInScaledPoints} * m / magnification;

    const std::vector<std::int16_t> order =
        job.kind == JobKind::booklet ? bookletOrder(job, entries)
                                     : std::vector<std::int16_t>(entries.begin(), entries.end());
    const std::int32_t perSheet = fit.grid.columns * fit.grid.rows;
    std::string layout = selectionText(order) + std::to_string(perSheet) + ":";
    for (std::int32_t cell = 0; cell < perSheet; ++cell) {
        const std::int64_t x = cell % fit.grid.columns * cellWidth + (cellWidth - pageWidth) / 2;
        const std::int64_t y = cell / fit.grid.columns * cellHeight + (cellHeight - pageHeight) / 2;
        if (cell > 0) layout += ',';
        layout += std::to_string(cell) + "(" + millimetres(x - inchInScaledPoints + inchScaled) +
                  "," + millimetres(y - inchInScaledPoints + inchScaled) + ")";
    }
    JobPlan plan{layout, m, fit.turned ? turnedPaperText(sheet.text) : sheet.text};
    if (job.kind == JobKind::booklet) {
        const std::size_t padded = (entries.size() + 3) / 4 * 4;
        const std::size_t signature =
            job.signature > 0 ? static_cast<std::size_t>(job.signature) : padded;
        plan.creepSheets = static_cast<std::int32_t>(signature / 4);
        plan.creepSides = job.side == BookletSide::both ? 2 : 1;
    }
    return plan;
}

} // namespace folimar
