#include "preview/preview.hpp"

#include "input/readers.hpp"
#include "layout/print_job.hpp"
#include "layout/sheet_positions.hpp"
#include "structure/dvi_opcodes.hpp"
#include "structure/paper_size.hpp"

#include <algorithm>

namespace folimar {

namespace {

constexpr double spPerBp = 65781.76; // 1/72 in
constexpr double inchInBp = 72;

// A DVI length, enlarged by the magnification as the driver draws it.
double trueBp(std::int64_t sp, std::int32_t magnification) {
    return static_cast<double>(sp) * magnification / 1000.0 / spPerBp;
}

PreviewRect boundsOf(const std::vector<std::vector<PreviewPage>>& sheets) {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& sheet : sheets) {
        for (const PreviewPage& page : sheet) {
            const PreviewRect& r = page.paper;
            left = any ? std::min(left, r.x) : r.x;
            top = any ? std::min(top, r.y) : r.y;
            right = any ? std::max(right, r.x + r.width) : r.x + r.width;
            bottom = any ? std::max(bottom, r.y + r.height) : r.y + r.height;
            any = true;
        }
    }
    return {left, top, right - left, bottom - top};
}

} // namespace

Preview previewOf(const PreviewSources& sources, InputReader& in) {
    const std::int32_t inputMag = sources.postamble.magnification;
    const std::int32_t mag = sources.magnification > 0 ? sources.magnification : inputMag;
    // How much larger than the document states the driver prints each page.
    const double scale = static_cast<double>(mag) / inputMag;
    const WidePosition post = sources.postamble.postPosition;
    const std::int32_t l = readS32(in, post + dvi::post_field::l);
    const std::int32_t u = readS32(in, post + dvi::post_field::u);
    const double inkWidth = trueBp(u, mag);
    const double inkHeight = trueBp(l, mag);
    // The page's origin stands an inch from its paper, as the document was made; the
    // driver's origin stands an inch from the sheet's, unscaled.
    const double pageInch = inchInBp * scale;

    // A page's paper: its papersize special, else its ink area with the origin's inch of
    // margin on every side.
    double pageWidth = inkWidth + 2 * pageInch;
    double pageHeight = inkHeight + 2 * pageInch;
    std::int64_t w = 0;
    std::int64_t h = 0;
    if (paperSizeOf(sources.pagePaper, w, h)) {
        pageWidth = static_cast<double>(w) / spPerBp * scale;
        pageHeight = static_cast<double>(h) / spPerBp * scale;
    }

    Preview preview;
    const RunOptions& options = sources.options;
    preview.frames = options.frame;
    const LayoutParameters& layout = sources.layout;
    const SheetRange range = sheetRangeOf(layout, sources.selection);
    preview.sheetCount = range.sheets;
    std::int64_t sheetIndex = 0;
    for (std::int64_t groupBase = 0;
         groupBase < range.baseLimit && preview.sheets.size() < maxPreviewSheets;
         groupBase += layout.modulo, ++sheetIndex) {
        const SheetPositions positions = sheetPositions(layout, groupBase, range.paddedCount);
        std::vector<PreviewPage> sheet;
        for (std::size_t s = 0; s < layout.sheetSpecCount; ++s) {
            if (!isEntry(sources.selection, positions[s])) continue;
            // The offsets were divided by the magnification; the driver multiplies them back.
            // The job's shifts are true lengths.
            double x = inchInBp - pageInch + trueBp(layout.sheetSpecs[s].xOffset, mag) +
                       static_cast<double>(creepShift(options.job, options.creepSheets,
                                                      options.creepSides, sheetIndex, s)) /
                           spPerBp;
            double y = inchInBp - pageInch + trueBp(layout.sheetSpecs[s].yOffset, mag);
            PreviewPage page;
            page.paper = {x, y, pageWidth, pageHeight};
            page.blank = !placesPage(sources.selection, positions[s]);
            if (!page.blank) {
                const std::uint16_t file = pageAt(sources.selection, positions[s]);
                page.label = pageLabel(sources.pageTable[file]);
                const JobPages& pages = options.jobPages;
                if (pages.differ) {
                    const Shift centring = centringShift(pages, file, mag, inputMag);
                    x += static_cast<double>(centring.across) / spPerBp;
                    y += static_cast<double>(centring.down) / spPerBp;
                    page.paper = {x, y, static_cast<double>(pages.width[file]) / spPerBp * scale,
                                  static_cast<double>(pages.height[file]) / spPerBp * scale};
                }
            } else {
                page.label = "blank";
            }
            sheet.push_back(page);
        }
        preview.sheets.push_back(sheet);
        std::vector<PreviewRect> marks;
        for (std::size_t i = 0; i < options.marks.count; ++i) {
            const MarkRule& mark = options.marks.rules[i];
            if (!marksCell(mark.cell, layout, sources.selection, positions)) continue;
            const auto bp = [](std::int64_t sp) { return static_cast<double>(sp) / spPerBp; };
            marks.push_back({bp(mark.x), bp(mark.y), bp(mark.width), bp(mark.height)});
        }
        preview.marks.push_back(marks);
    }

    if (paperSizeOf(sources.sheetPaper, w, h)) {
        preview.sheet = {0, 0, static_cast<double>(w) / spPerBp, static_cast<double>(h) / spPerBp};
        preview.sheetPaper = std::string(sources.sheetPaper.substr(paperSizePrefix.size()));
    } else {
        preview.sheet = boundsOf(preview.sheets);
        preview.sheetPaper =
            "none: the driver's default (drawn: the smallest that holds the pages)";
    }
    return preview;
}

} // namespace folimar
