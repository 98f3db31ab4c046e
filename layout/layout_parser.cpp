#include "layout/layout_parser.hpp"

#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "layout/numbers.hpp"
#include "layout/selection.hpp"

namespace folimar {

namespace {

bool isSpecSeparator(const Run& run, int ch) {
    return ch == ',' || (run.traits.slashSeparates && ch == '/');
}

void parseModulo(Run& run, LayoutText& layout) {
    LayoutParameters& params = run.layout;
    params.modulo = 1;
    if (!run.traits.moduloWhenTextRemains) {
        if (layout.text.find(':') == std::string_view::npos) return;
        const std::int32_t number = parseNumber(run, layout);
        if (layout.current() != ':') showUsage(run);
        if (number < 1 || number > maxModulo) fatal(run, "! modulo < 1 or too large");
        params.modulo = static_cast<std::int16_t>(number);
        layout.advance();
        return;
    }
    if (!layout.textRemains()) return;
    const std::int32_t number = parseNumber(run, layout);
    if (number < 1 || number > maxModulo)
        fatal(run, "! modulo not in range [1.." + intToText(maxModulo) + "]");
    params.modulo = static_cast<std::int16_t>(number);
    if (layout.current() == ':') layout.advance();
}

void parseOffsetPair(Run& run, LayoutText& layout, SheetSpec& spec) {
    layout.advance();
    spec.xOffset = parseDimension(run, layout);
    if (!layout.textRemains() || !isSpecSeparator(run, layout.current())) showUsage(run);
    layout.advance();
    spec.yOffset = parseDimension(run, layout);
    if (!layout.textRemains() || layout.current() != ')') showUsage(run);
    layout.advance();
}

void parseSheetSpecs(Run& run, LayoutText& layout) {
    LayoutParameters& params = run.layout;
    params.sheetSpecs.fill(SheetSpec{});
    params.sheetSpecCount = 0;
    while (layout.textRemains()) {
        // A spec that consumes nothing still counts, so a stray character ends here.
        if (params.sheetSpecCount == maxSheetSpecs) fatal(run, "! too many sheet specifications");
        SheetSpec& spec = params.sheetSpecs[params.sheetSpecCount];
        if (layout.current() == '-') {
            spec.reversed = 1;
            layout.advance();
        }
        if (layout.textRemains() && layout.current() != '(' &&
            !isSpecSeparator(run, layout.current()))
            spec.pageOffset = parseNumber(run, layout) % params.modulo;
        if (layout.textRemains() && layout.current() == '(') parseOffsetPair(run, layout, spec);
        if (layout.textRemains() && isSpecSeparator(run, layout.current())) layout.advance();
        ++params.sheetSpecCount;
    }
    if (params.sheetSpecCount == 0) params.sheetSpecCount = 1;
}

} // namespace

void parseScaleFraction(Run& run, LayoutText& layout) {
    LayoutParameters& params = run.layout;
    if (layout.current() != '(') return;
    layout.advance();
    params.scaleNum = parseNumber(run, layout);
    if (layout.current() == '/') {
        layout.advance();
        params.scaleDen = parseNumber(run, layout);
    }
    if (layout.current() != ')' || params.scaleDen == 0)
        fatal(run, "! illegal fracture specification");
    layout.advance();
}

void parseLayoutArgument(Run& run, std::string_view argument) {
    LayoutText layout{argument};
    run.layout.scaleNum = 1;
    run.layout.scaleDen = 1;
    parseScaleFraction(run, layout);
    parseSelection(run, layout);
    parseModulo(run, layout);
    parseSheetSpecs(run, layout);
    // Offsets are given at the page's true size; the DVI reader applies the magnification.
    for (std::size_t s = 0; s < run.layout.sheetSpecCount; ++s) {
        correctForMagnification(run, run.layout.sheetSpecs[s].xOffset);
        correctForMagnification(run, run.layout.sheetSpecs[s].yOffset);
    }
}

} // namespace folimar
