#pragma once
// Sheets as a DVI driver prints them: documents whose pages each cover their paper with a rule
// and carry their number as a marker, rendered by dvisvgm and read back from its SVG files,
// every length in true millimetres on the sheet.

#include "tests/platform/temp_folder.hpp"

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {

// Pages of the given size in mm, each a rule over its whole paper (the origin an inch in) and
// a marker rule at the origin as wide as the page's number in mm, 5 mm high. The first page
// states its paper with a papersize special when the special's text is given.
Bytes ruledDocument(int pages, double widthMm, double heightMm, const std::string& paperSpecial);

// Pages of sizes of their own, each with its papersize special where one is given.
struct RuledPaper {
    double width = 0, height = 0; // mm
    std::string special;
};
Bytes ruledPapers(const std::vector<RuledPaper>& papers);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0; // mm from the sheet's top left corner
};

// A page's paper as it landed on a sheet, and the number its marker gives.
struct PlacedPaper {
    Rect paper;
    int number = 0; // 0: no marker found in it
};

struct RenderedSheet {
    double width = 0, height = 0;   // mm
    std::vector<PlacedPaper> pages; // left to right, then top to bottom
    std::vector<Rect> thinRules;    // under 0.3 mm across, such as frames
};

// The dvisvgm found on the search path; none where it is not installed.
std::optional<std::string> dvisvgmProgram();

// Renders every sheet of the file in the folder as a driver prints it, with no option that
// scales, and reads each back. Empty when dvisvgm fails.
std::vector<RenderedSheet> renderSheets(const std::string& dvisvgm, const TempFolder& folder,
                                        const std::string& dviName);

} // namespace folimar::test
