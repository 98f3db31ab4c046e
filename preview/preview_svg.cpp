#include "preview/preview.hpp"

#include <algorithm>
#include <cstdint>

namespace folimar {

namespace {

constexpr double frameInset = 0.2; // half the frame's 0.4pt rule, in bp

constexpr std::size_t sheetsInARow = 4;
// A run that places nothing, on a document without a paper size, has nothing to measure the
// picture by: a sheet of two inches square then holds its caption.
constexpr PreviewRect cellOfNothing{0, 0, 144, 144};

// Two decimals, whatever the locale, formed from whole hundredths: the floating-point
// formatting of the library would tie the program to the maths library for this alone.
std::string number(double v) {
    const auto hundredths = static_cast<std::int64_t>(v * 100 + (v < 0 ? -0.5 : 0.5));
    const std::int64_t whole = (hundredths < 0 ? -hundredths : hundredths) / 100;
    const std::int64_t part = (hundredths < 0 ? -hundredths : hundredths) % 100;
    return (hundredths < 0 ? "-" : "") + intToText(whole) + (part < 10 ? ".0" : ".") +
           intToText(part);
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Bytes outside printable ASCII may not be UTF-8: shown as '?'.
            out += c >= 0x20 && c < 0x7F ? c : '?';
        }
    }
    return out;
}

std::string rect(const PreviewRect& r, double dx, double dy, std::string_view style) {
    return "<rect x=\"" + number(r.x + dx) + "\" y=\"" + number(r.y + dy) + "\" width=\"" +
           number(r.width) + "\" height=\"" + number(r.height) + "\" " + std::string(style) +
           "/>\n";
}

std::string text(double x, double y, double size, std::string_view content,
                 std::string_view anchor) {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" + number(size) +
           "\" text-anchor=\"" + std::string(anchor) + "\">" + escaped(content) + "</text>\n";
}

} // namespace

std::string previewSvg(const Preview& preview, std::string_view layoutArgument) {
    const PreviewRect& sheet = preview.sheet;
    // The pages may stand out of the sheet: each cell holds both.
    PreviewRect cell = sheet;
    for (const auto& pages : preview.sheets) {
        for (const PreviewPage& page : pages) {
            const double right = std::max(cell.x + cell.width, page.paper.x + page.paper.width);
            const double bottom = std::max(cell.y + cell.height, page.paper.y + page.paper.height);
            cell.x = std::min(cell.x, page.paper.x);
            cell.y = std::min(cell.y, page.paper.y);
            cell.width = right - cell.x;
            cell.height = bottom - cell.y;
        }
    }
    if (!(cell.width > 0 && cell.height > 0)) cell = cellOfNothing;
    const double gap = std::max(cell.width, cell.height) / 12;
    const double captionSize = gap / 2;
    const double captionHeight = 4 * captionSize;
    const std::size_t drawn = preview.sheets.size();
    const std::size_t columns = std::max<std::size_t>(1, std::min(drawn, sheetsInARow));
    const std::size_t rows = std::max<std::size_t>(1, (drawn + columns - 1) / columns);
    const double width = gap + static_cast<double>(columns) * (cell.width + gap);
    const double height = captionHeight + gap + static_cast<double>(rows) * (cell.height + gap);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "pt\" height=\"" +
           number(height) + "pt\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"sans-serif\">\n";
    svg += "<title>Folimar: the sheets of " + escaped(layoutArgument) + "</title>\n";
    svg += rect({0, 0, width, height}, 0, 0, "fill=\"white\"");
    std::string count =
        intToText(preview.sheetCount) + (preview.sheetCount == 1 ? " sheet" : " sheets");
    if (preview.sheetCount > static_cast<std::int64_t>(drawn))
        count += ", the first " + intToText(static_cast<std::int64_t>(drawn)) + " drawn, " +
                 intToText(preview.sheetCount - static_cast<std::int64_t>(drawn)) + " more";
    svg +=
        text(gap, captionSize * 1.5, captionSize, "layout " + std::string(layoutArgument), "start");
    svg += text(gap, captionSize * 2.7, captionSize, "paper " + preview.sheetPaper, "start");
    svg += text(gap, captionSize * 3.9, captionSize, count, "start");
    if (drawn == 0)
        svg += text(gap + cell.width / 2, captionHeight + gap + cell.height / 2, captionSize,
                    "no sheets", "middle");

    for (std::size_t i = 0; i < drawn; ++i) {
        const double left = gap + static_cast<double>(i % columns) * (cell.width + gap) - cell.x;
        const double top =
            captionHeight + gap + static_cast<double>(i / columns) * (cell.height + gap) - cell.y;
        svg += "<g>\n";
        svg += rect(sheet, left, top, "fill=\"none\" stroke=\"black\" stroke-width=\"2\"");
        for (const PreviewPage& page : preview.sheets[i]) {
            const char* outline = page.blank ? "fill=\"none\" stroke=\"gray\" stroke-width=\"1\" "
                                               "stroke-dasharray=\"6 4\""
                                             : "fill=\"none\" stroke=\"blue\" stroke-width=\"1\"";
            svg += rect(page.paper, left, top, outline);
            // The frame's rule runs just inside the paper's edge, as the output draws it.
            if (!page.blank && preview.frames)
                svg += rect({page.paper.x + frameInset, page.paper.y + frameInset,
                             page.paper.width - 2 * frameInset, page.paper.height - 2 * frameInset},
                            left, top, "fill=\"none\" stroke=\"dimgray\" stroke-width=\"0.4\"");
            const double size = std::min(page.paper.width, page.paper.height) / 6;
            svg += text(left + page.paper.x + page.paper.width / 2,
                        top + page.paper.y + page.paper.height / 2 + size / 3, size, page.label,
                        "middle");
        }
        if (i < preview.marks.size())
            for (const PreviewRect& mark : preview.marks[i])
                svg += rect(mark, left, top, "fill=\"black\"");
        svg += text(left + sheet.x, top + sheet.y + sheet.height + gap / 2, gap / 3,
                    "sheet " + intToText(static_cast<std::int64_t>(i + 1)), "start");
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace folimar
