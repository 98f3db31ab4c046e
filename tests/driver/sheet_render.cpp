/*
 * Builds DVI documents whose pages carry rules of known size, has dvisvgm turn such a file into
 * SVG sheets, and reads the rules back in millimetres. The building and reading halves share a
 * convention and must change together: a tall rule is a page's paper, and a 5 mm high rule inside
 * it gives the page number by its width.
 */
#include "tests/driver/sheet_render.hpp"

#include "tests/driver/program_runner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace folimar::test {

namespace {

constexpr double spPerMm = 72.27 * 65536 / 25.4;
constexpr double mmPerBp = 25.4 / 72;

std::int32_t sp(double mm) {
    return static_cast<std::int32_t>(std::lround(mm * spPerMm));
}

// The value of attribute name in the tag that starts at from, or NaN.
double attribute(const std::string& svg, std::size_t from, const std::string& name) {
    const std::size_t end = svg.find('>', from);
    // The leading space keeps width from matching inside stroke-width; the 3 added below skips
    // that space, the equals sign and the quote.
    const std::size_t at = svg.find(" " + name + "='", from);
    if (at == std::string::npos || at > end) return std::nan("");
    return std::strtod(svg.c_str() + at + name.size() + 3, nullptr);
}

RenderedSheet readSheet(const std::string& svg) {
    RenderedSheet sheet;
    const std::size_t root = svg.find("<svg ");
    if (root == std::string::npos) return sheet;
    sheet.width = attribute(svg, root, "width") * mmPerBp;
    sheet.height = attribute(svg, root, "height") * mmPerBp;
    // The view box starts at the sheet's top left corner, an inch before the DVI origin.
    const std::size_t box = svg.find("viewBox='", root);
    std::istringstream corner(svg.substr(box + 9, 64));
    double left = 0, top = 0;
    corner >> left >> top;

    std::vector<Rect> papers, markers;
    for (std::size_t at = svg.find("<rect "); at != std::string::npos;
         at = svg.find("<rect ", at + 1)) {
        const Rect r{(attribute(svg, at, "x") - left) * mmPerBp,
                     (attribute(svg, at, "y") - top) * mmPerBp,
                     attribute(svg, at, "width") * mmPerBp, attribute(svg, at, "height") * mmPerBp};
        // Thinness is tested before height, so a long frame line is not taken for a paper. At
        // scales under 0.3 the 1 mm wide marker of page 1 lands here too.
        if (r.width < 0.3 || r.height < 0.3)
            sheet.thinRules.push_back(r);
        else
            (r.height > 20 ? papers : markers).push_back(r);
    }
    // Tops are compared in whole millimetres, so papers at 10.1 and 10.3 share a row and are
    // ordered by x.
    std::sort(papers.begin(), papers.end(), [](const Rect& a, const Rect& b) {
        return std::lround(a.y) != std::lround(b.y) ? a.y < b.y : a.x < b.x;
    });
    for (const Rect& paper : papers) {
        PlacedPaper placed{paper, 0};
        // A marker belongs to the paper that holds its top left corner. At half size the marker of
        // page 3 is 1.5 by 2.5 mm, and 1.5 / (2.5 / 5) gives 3.
        for (const Rect& m : markers)
            if (m.x > paper.x && m.x < paper.x + paper.width && m.y > paper.y &&
                m.y < paper.y + paper.height)
                // The marker is 5 mm high at full size: its height gives the scale.
                placed.number = static_cast<int>(std::lround(m.width / (m.height / 5)));
        sheet.pages.push_back(placed);
    }
    return sheet;
}

} // namespace

Bytes ruledPapers(const std::vector<RuledPaper>& papers) {
    constexpr std::int32_t inch = 4736286;
    DviBuilder b;
    b.pre();
    int page = 0;
    for (const RuledPaper& paper : papers) {
        ++page;
        Bytes body;
        if (!paper.special.empty()) body = special(paper.special);
        // push, right4 -1in, down4 (height - 1in), set_rule over the paper, pop
        body = body + Bytes{141, 146};
        appendBe(body, static_cast<std::uint32_t>(-inch), 4);
        body.push_back(160);
        // A DVI rule extends upwards from the current point, so this moves to the paper's lower
        // edge: for 297 mm, 271.6 mm below the origin, and the rule then reaches 25.4 mm above it.
        appendBe(body, static_cast<std::uint32_t>(sp(paper.height) - inch), 4);
        body = body + setRule(sp(paper.height), sp(paper.width)) + Bytes{142};
        // The pop has restored the origin, so the marker stands there whatever the paper's size.
        body = body + setRule(sp(5), sp(page));
        b.page(page, body);
    }
    return b.finish();
}

Bytes ruledDocument(int pages, double widthMm, double heightMm, const std::string& paperSpecial) {
    std::vector<RuledPaper> papers(static_cast<std::size_t>(pages), {widthMm, heightMm, ""});
    // Calling front() on an empty vector is undefined, hence the test for zero pages.
    if (pages > 0) papers.front().special = paperSpecial;
    return ruledPapers(papers);
}

std::optional<std::string> dvisvgmProgram() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "dvisvgm";
        std::error_code ignored;
        // With the error_code overload a folder that cannot be examined counts as a miss instead
        // of throwing.
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, ignored))
            return candidate.string();
    }
    return std::nullopt;
}

std::vector<RenderedSheet> renderSheets(const std::string& dvisvgm, const TempFolder& folder,
                                        const std::string& dviName) {
    // As a user prints: the papersize special decides the sheet, PostScript is left out.
    const Outcome outcome = runInFolder(dvisvgm, folder.path("."),
                                        {"--no-specials=ps,header", "--bbox=papersize", "--page=1-",
                                         dviName, "--output=sheet-%3p.svg"});
    if (outcome.exitCode != 0) return {};
    std::vector<RenderedSheet> sheets;
    // Sheets are taken from 1 up to the first missing number, so the folder must hold no sheet
    // files of an earlier run.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "sheet-%03d.svg", n);
        if (!folder.exists(name)) break;
        const Bytes bytes = folder.readFile(name);
        sheets.push_back(readSheet(std::string(bytes.begin(), bytes.end())));
    }
    return sheets;
}

} // namespace folimar::test
