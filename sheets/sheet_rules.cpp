#include "sheets/sheet_rules.hpp"

#include "layout/numbers.hpp"
#include "layout/print_job.hpp"
#include "structure/dvi_opcodes.hpp"
#include "structure/paper_size.hpp"
#include "structure/tex_units.hpp"

#include <algorithm>
#include <limits>

namespace folimar {

namespace {

constexpr std::int64_t frameThickness = 26214; // 0.4pt, true

} // namespace

// A true length as a DVI length that the driver's magnification brings back to it.
std::int32_t atOutputSize(const SheetSources& sources, const PageCopier& copier,
                          std::int64_t length) {
    const std::int32_t mag = outputMagnification(sources.options, sources.postamble.magnification);
    const std::int64_t clamped =
        std::clamp<std::int64_t>(length, -(std::int64_t{1} << 30), std::int64_t{1} << 30);
    return correctForMagnification(static_cast<std::int32_t>(clamped), mag, copier.messages);
}

// The job's shift of the page in this cell of this sheet: its creep, at the output's size.
std::int32_t creepOf(const SheetSources& sources, const PageCopier& copier, std::int32_t sheetIndex,
                     std::size_t spec) {
    const RunOptions& options = sources.options;
    const std::int64_t shift =
        creepShift(options.job, options.creepSheets, options.creepSides, sheetIndex, spec);
    return shift == 0 ? 0 : atOutputSize(sources, copier, shift);
}

// A thin rule along each edge of the page's paper, from the page's origin and back to it: the
// paper's corner is an inch up and left of the origin at the input's magnification, where the
// document's page size holds.
void writeFrame(const SheetSources& sources, const PageCopier& copier, std::uint16_t page) {
    std::int64_t width = 0;
    std::int64_t height = 0;
    const JobPages& pages = sources.options.jobPages;
    if (pages.differ) {
        width = pages.width[page];
        height = pages.height[page];
    } else if (!paperSizeOf(sources.options.pageSize, width, height)) {
        return;
    }
    const auto atPageSize = [&](std::int64_t length) {
        return correctForMagnification(static_cast<std::int32_t>(length),
                                       sources.postamble.magnification, copier.messages);
    };
    const std::int32_t w = atPageSize(width);
    const std::int32_t h = atPageSize(height);
    const std::int32_t inch = atPageSize(inchInScaledPoints);
    const std::int32_t t = atOutputSize(sources, copier, frameThickness);
    OutputStream& out = copier.out;
    const auto move = [&out](std::uint8_t command, std::int32_t by) {
        putByte(out, command);
        putS32(out, by);
    };
    const auto rule = [&out](std::int32_t ruleHeight, std::int32_t ruleWidth) {
        putByte(out, dvi::put_rule);
        putS32(out, ruleHeight);
        putS32(out, ruleWidth);
    };
    move(dvi::right4, -inch);
    move(dvi::down4, h - inch); // the bottom left corner
    rule(t, w);
    rule(h, t);
    move(dvi::right4, w - t);
    rule(h, t);
    move(dvi::down4, t - h);
    move(dvi::right4, t - w);
    rule(t, w);
    move(dvi::right4, inch);
    move(dvi::down4, inch - t); // the origin again
}

// Where a job's pages are of several sizes, how far this page lies from where the largest
// would, at the output's size.
std::pair<std::int32_t, std::int32_t> centringOf(const SheetSources& sources,
                                                 const PageCopier& copier, std::uint16_t page) {
    if (!sources.options.jobPages.differ) return {0, 0};
    const Shift shift =
        centringShift(sources.options.jobPages, page,
                      outputMagnification(sources.options, sources.postamble.magnification),
                      sources.postamble.magnification);
    return {atOutputSize(sources, copier, shift.across), atOutputSize(sources, copier, shift.down)};
}

// The job's marks on this sheet, as rules: the crop marks of the cells that hold a page, and
// the fold marks.
void writeMarks(const SheetSources& sources, const PageCopier& copier,
                const SheetPositions& positions) {
    const JobMarks& marks = sources.options.marks;
    OutputStream& out = copier.out;
    const std::int64_t inch = inchInScaledPoints;
    for (std::size_t i = 0; i < marks.count; ++i) {
        const MarkRule& mark = marks.rules[i];
        if (!marksCell(mark.cell, sources.layout, sources.selection, positions)) continue;
        putByte(out, dvi::push);
        putByte(out, dvi::right4);
        putS32(out, atOutputSize(sources, copier, mark.x - inch));
        putByte(out, dvi::down4);
        putS32(out, atOutputSize(sources, copier, mark.y + mark.height - inch));
        putByte(out, dvi::put_rule);
        putS32(out, atOutputSize(sources, copier, mark.height));
        putS32(out, atOutputSize(sources, copier, mark.width));
        putByte(out, dvi::pop);
    }
}

// A page's offset with what a job adds to it, which the job's plan keeps on the sheet.
std::int32_t offsetSum(const PageCopier& copier, std::int64_t offset, std::int64_t creep,
                       std::int64_t centring) {
    const std::int64_t sum = offset + creep + centring;
    if (sum < std::numeric_limits<std::int32_t>::min() ||
        sum > std::numeric_limits<std::int32_t>::max())
        fatal(copier.messages, "! arithmetic overflow in parameter");
    return static_cast<std::int32_t>(sum);
}

} // namespace folimar
