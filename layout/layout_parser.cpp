/*
 * Reads the layout argument in one pass from left to right, each step taking what it recognises at
 * a shared cursor and leaving the rest to the next. The scale comes first, then the page
 * selection, the modulo and the sheet specs, whose page offsets are reduced by the modulo and so
 * need it beforehand. A last loop over the stored specs corrects their offsets for the
 * magnification.
 */
#include "layout/layout_parser.hpp"

namespace folimar {

namespace {

// One parse of the argument: the cursor and what the steps after the selection use.
struct Parse {
    LayoutText& text;
    const EditionTraits& traits;
    LayoutParameters& params;
    UnitState& units;
    Messages& messages;
};

bool isSpecSeparator(const Parse& p, int ch) {
    return ch == ',' || (p.traits.slashSeparates && ch == '/');
}

void parseModulo(Parse& p) {
    LayoutText& layout = p.text;
    p.params.modulo = 1;
    // Without this trait a modulo is read only if a ':' occurs somewhere in the argument;
    // otherwise it stays 1 and the text at the cursor starts the specs.
    if (!p.traits.moduloWhenTextRemains) {
        if (layout.text.find(':') == std::string_view::npos) return;
        const std::int32_t number = parseNumber(layout, p.messages);
        if (layout.current() != ':') showUsage(p.messages);
        if (number < 1 || number > maxModulo) fatal(p.messages, "! modulo < 1 or too large");
        p.params.modulo = static_cast<std::int16_t>(number);
        layout.advance();
        return;
    }
    // Here any text left must begin with the modulo, and its ':' may be missing: "2" alone gives
    // modulo 2, while "0,1" is fatal.
    if (!layout.textRemains()) return;
    const std::int32_t number = parseNumber(layout, p.messages);
    if (number < 1 || number > maxModulo)
        fatal(p.messages, "! modulo not in range [1.." + intToText(maxModulo) + "]");
    p.params.modulo = static_cast<std::int16_t>(number);
    if (layout.current() == ':') layout.advance();
}

void parseOffsetPair(Parse& p, SheetSpec& spec) {
    LayoutText& layout = p.text;
    layout.advance();
    spec.xOffset = parseDimension(layout, p.units, p.messages);
    if (!layout.textRemains() || !isSpecSeparator(p, layout.current())) showUsage(p.messages);
    layout.advance();
    // A unit named for x stays in force: in "(10mm,5)" the 5 is millimetres too.
    spec.yOffset = parseDimension(layout, p.units, p.messages);
    if (!layout.textRemains() || layout.current() != ')') showUsage(p.messages);
    layout.advance();
}

void parseSheetSpecs(Parse& p) {
    LayoutText& layout = p.text;
    LayoutParameters& params = p.params;
    params.sheetSpecs.fill(SheetSpec{});
    params.sheetSpecCount = 0;
    while (layout.textRemains()) {
        // A spec that consumes nothing still counts, so a stray character ends here.
        if (params.sheetSpecCount == maxSheetSpecs)
            fatal(p.messages, "! too many sheet specifications");
        SheetSpec& spec = params.sheetSpecs[params.sheetSpecCount];
        if (layout.current() == '-') {
            spec.reversed = 1;
            layout.advance();
        }
        // No number leaves the offset at 0, and a large one wraps: 5 with modulo 4 gives 1.
        // parseModulo keeps the modulo at 1 or more, so the remainder is defined.
        if (layout.textRemains() && layout.current() != '(' &&
            !isSpecSeparator(p, layout.current()))
            spec.pageOffset = parseNumber(layout, p.messages) % params.modulo;
        if (layout.textRemains() && layout.current() == '(') parseOffsetPair(p, spec);
        // The separator is optional: "0-1" gives two specs, the '-' opening the second. A trailing
        // separator adds none.
        if (layout.textRemains() && isSpecSeparator(p, layout.current())) layout.advance();
        ++params.sheetSpecCount;
    }
    // With no specs given, the first entry counts as filled above: page offset 0, not shifted.
    if (params.sheetSpecCount == 0) params.sheetSpecCount = 1;
}

// "(" num ["/" den] ")" at the cursor; without "(" the scale stays as it is.
void parseScaleFraction(LayoutText& layout, LayoutParameters& params, Messages& messages) {
    if (layout.current() != '(') return;
    layout.advance();
    params.scaleNum = parseNumber(layout, messages);
    if (layout.current() == '/') {
        layout.advance();
        params.scaleDen = parseNumber(layout, messages);
    }
    // Without a '/' the denominator is still the caller's 1, so "(2)" means 2/1.
    if (layout.current() != ')' || params.scaleDen == 0)
        fatal(messages, "! illegal fracture specification");
    layout.advance();
}

} // namespace

void parseLayoutArgument(std::string_view argument, const EditionTraits& traits,
                         const PageIndex& pages, std::int32_t magnification,
                         const LayoutTarget& target, Messages& messages) {
    LayoutText layout{argument};
    LayoutParameters& params = target.layout;
    params.scaleNum = 1;
    params.scaleDen = 1;
    parseScaleFraction(layout, params, messages);
    parseSelection(layout, pages, target.selection, messages);
    Parse p{layout, traits, params, target.units, messages};
    parseModulo(p);
    parseSheetSpecs(p);
    // Offsets are given at the page's true size; the DVI reader applies the magnification.
    for (std::size_t s = 0; s < params.sheetSpecCount; ++s) {
        SheetSpec& spec = params.sheetSpecs[s];
        spec.xOffset = correctForMagnification(spec.xOffset, magnification, messages);
        spec.yOffset = correctForMagnification(spec.yOffset, magnification, messages);
    }
}

} // namespace folimar
