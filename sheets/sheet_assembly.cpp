#include "sheets/sheet_assembly.hpp"

#include "copy/header_specials.hpp"
#include "input/input_file.hpp"
#include "input/readers.hpp"
#include "layout/numbers.hpp"
#include "layout/sheet_positions.hpp"
#include "preview/preview.hpp"
#include "sheets/sheet_rules.hpp"
#include "structure/dvi_opcodes.hpp"
#include "structure/paper_size.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

namespace folimar {

namespace {

constexpr std::int64_t maxSheets = 65535; // what the postamble's page count can hold
constexpr std::uint16_t progressLineLength = 72;
constexpr int bopCounts = 10;

// pre i[1] num[4] den[4] mag[4] as the input has them; the comment is our own. The output's
// postamble repeats the input postamble's num, den and mag, so the preamble must agree.
void writePreamble(const SheetSources& sources, const PageCopier& copier) {
    constexpr int fieldsLength = dvi::pre_field::k;
    std::array<std::uint8_t, fieldsLength> fields{};
    for (int i = 0; i < fieldsLength; ++i)
        fields[static_cast<std::size_t>(i)] = readByte(copier.in, i);
    const auto s32 = [&fields](int at) {
        std::uint32_t v = 0;
        for (int i = at; i < at + 4; ++i)
            v = v << 8 | fields[static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    };
    if (fields[0] != dvi::pre || fields[dvi::pre_field::i] != dvi::id_byte ||
        s32(dvi::pre_field::num) != texNum || s32(dvi::pre_field::den) != texDen ||
        s32(dvi::pre_field::mag) != sources.postamble.magnification)
        fatal(copier.messages, "! preamble missing or not matching the postamble");
    // --mag gives the output a magnification of its own.
    if (sources.options.magnification > 0)
        storeS32(fields.data() + dvi::pre_field::mag, sources.options.magnification);
    for (const std::uint8_t b : fields)
        putByte(copier.out, b);
    putString(copier.out, sources.outputComment);
}

void writeBop(const SheetSources& sources, OutputStream& out, const SheetPositions& positions) {
    const std::int32_t q = out.byteCount;
    // Put as one piece: a file of many small sheets is mostly bops. Counts past the sheet
    // specs stay 0.
    std::array<std::uint8_t, dvi::bopLength> bop{};
    bop[0] = dvi::bop;
    const auto counts =
        static_cast<int>(std::min<std::size_t>(bopCounts, sources.layout.sheetSpecCount));
    for (int i = 0; i < counts; ++i) {
        const std::int64_t p = positions[static_cast<std::size_t>(i)];
        const std::int32_t c = placesPage(sources.selection, p)
                                   ? sources.pageTable[pageAt(sources.selection, p)].count0
                                   : 0;
        storeS32(bop.data() + dvi::bop_field::c0 + 4 * i, c);
    }
    storeS32(bop.data() + dvi::bop_field::p, out.lastBopPosition);
    putBytes(out, bop.data(), bop.size());
    out.lastBopPosition = q;
}

void writeEop(OutputStream& out) {
    ++out.sheetCount;
    putByte(out, dvi::eop);
}

// The specials that stand for the whole document, first on the first sheet: the sheets' paper
// size, then the headers of every page no sheet holds, in file order.
void writeDocumentSpecials(const SheetSources& sources, const PageCopier& copier,
                           const SheetRange& range) {
    const RunOptions& options = sources.options;
    if (!options.paperSize.empty()) putSpecial(copier.out, options.paperSize);
    if (!options.headers) return;
    std::array<bool, maxPages> placed{};
    for (std::int64_t groupBase = 0; groupBase < range.baseLimit;
         groupBase += sources.layout.modulo) {
        const SheetPositions positions =
            sheetPositions(sources.layout, groupBase, range.paddedCount);
        for (std::size_t s = 0; s < sources.layout.sheetSpecCount; ++s)
            if (placesPage(sources.selection, positions[s]))
                placed[pageAt(sources.selection, positions[s])] = true;
    }
    for (std::int32_t page = 0; page < sources.postamble.totalPages; ++page) {
        const auto i = static_cast<std::size_t>(page);
        // A damaged page that no sheet holds is not fatal, as placing it would be; but what
        // it loses is said.
        if (!placed[i] &&
            !copyHeaderSpecials(copier.in, sources.pageTable[i], copier.out, copier.directions))
            reportMessage(copier.messages, "page " + pageLabel(sources.pageTable[i]) +
                                               " is damaged: its header specials after the "
                                               "damage are left out");
    }
}

// Where the page at this file index ends at the latest: the next page's bop, the pages being
// in file order, or the postamble after the last.
WidePosition pageEndOf(const SheetSources& sources, std::uint16_t page) {
    const std::size_t next = std::size_t{page} + 1;
    return next < static_cast<std::size_t>(sources.postamble.totalPages)
               ? WidePosition{sources.pageTable[next].bopPosition}
               : WidePosition{sources.postamble.postPosition};
}

// The pages in the order the sheets place them, as assembleSheet goes through them, up to as
// many as the order holds.
void placedPageOrder(const SheetSources& sources, const SheetRange& range, PlacementOrder& order) {
    order.count = 0;
    for (std::int64_t groupBase = 0; groupBase < range.baseLimit;
         groupBase += sources.layout.modulo) {
        const SheetPositions positions =
            sheetPositions(sources.layout, groupBase, range.paddedCount);
        for (std::size_t s = 0; s < sources.layout.sheetSpecCount; ++s) {
            if (!placesPage(sources.selection, positions[s])) continue;
            if (order.count == maxScannedOrder) return;
            order.pages[static_cast<std::size_t>(order.count++)] =
                pageAt(sources.selection, positions[s]);
        }
    }
}

// Below this the thread costs what it saves: measured break-even near 3 MB of text.
constexpr std::int64_t scanAheadFrom = std::int64_t{4} << 20;

// A scanner of the pages ahead of the copy, where the input is a view and a second processor
// is there; none where it is not, or where the system cannot start the thread.
std::unique_ptr<PageScanner> scannerFor(const SheetSources& sources, const PageCopier& copier,
                                        const SheetRange& range, PlacementOrder& order) {
    const InputReader& in = copier.in;
    const int processors = in.platform.processorsAvailable();
    if (in.view.data() == nullptr || in.fileSize < scanAheadFrom || processors < 2) return nullptr;
    placedPageOrder(sources, range, order);
    try {
        ScanRules rules;
        rules.view = in.view.data();
        rules.size = in.fileSize;
        rules.blockSize = in.cache.blockSize;
        rules.directions = copier.directions;
        rules.specialsInRuns = !copier.dropPaperSizes;
        return std::make_unique<PageScanner>(rules, sources.pageTable, order,
                                             std::min(processors - 1, runScanThreads));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void assembleSheet(const SheetSources& sources, const PageCopier& copier, std::int64_t groupBase,
                   const SheetRange& range) {
    const LayoutParameters& layout = sources.layout;
    OutputStream& out = copier.out;
    writeProgress(copier.console, "[");

    const SheetPositions positions = sheetPositions(layout, groupBase, range.paddedCount);
    writeBop(sources, out, positions);
    if (groupBase == 0) writeDocumentSpecials(sources, copier, range);
    writeMarks(sources, copier, positions);

    for (std::size_t s = 0; s < layout.sheetSpecCount; ++s) {
        if (!placesPage(sources.selection, positions[s])) continue;
        const SheetSpec& spec = layout.sheetSpecs[s];
        // The comma follows the sheet spec's index, even after an empty slot.
        if (s > 0) writeProgress(copier.console, ",");
        putByte(out, dvi::push);
        const std::uint16_t page = pageAt(sources.selection, positions[s]);
        const auto [acrossCentre, downCentre] = centringOf(sources, copier, page);
        const std::int32_t x = offsetSum(copier, spec.xOffset,
                                         creepOf(sources, copier, out.sheetCount, s), acrossCentre);
        if (x != 0) {
            putByte(out, dvi::right4);
            putS32(out, x);
        }
        const std::int32_t y = offsetSum(copier, spec.yOffset, downCentre, 0);
        if (y != 0) {
            putByte(out, dvi::down4);
            putS32(out, y);
        }
        if (sources.options.frame) writeFrame(sources, copier, page);
        copyPageBody(copier, sources.pageTable[page], pageEndOf(sources, page));
        copier.state.placedAnyPage = true;
        putByte(out, dvi::pop);
    }

    writeProgress(copier.console, "]");
    if (copier.console.progressColumn >= progressLineLength) {
        consoleLineBreak(copier.console);
        copier.console.progressColumn = 0;
    }
    writeEop(out);
}

void writePostamble(const SheetSources& sources, const PageCopier& copier) {
    InputReader& in = copier.in;
    OutputStream& out = copier.out;
    const std::int32_t q = out.byteCount;
    const WidePosition post = sources.postamble.postPosition;
    putByte(out, dvi::post);
    putS32(out, out.lastBopPosition);
    // num, den, mag, l and u as the input has them, but for --mag's magnification; l and u
    // are not recomputed for sheets.
    if (sources.options.magnification > 0) {
        copyFromInput(in, out, post + dvi::post_field::num,
                      dvi::post_field::mag - dvi::post_field::num);
        putS32(out, sources.options.magnification);
        copyFromInput(in, out, post + dvi::post_field::l, dvi::post_field::s - dvi::post_field::l);
    } else {
        copyFromInput(in, out, post + dvi::post_field::num,
                      dvi::post_field::s - dvi::post_field::num);
    }
    // One level more for the push that wraps each placed page.
    const std::uint16_t stackDepth = readU16(in, post + dvi::post_field::s);
    const auto sheetDepth = static_cast<std::uint16_t>(stackDepth + 1);
    if (copier.state.placedAnyPage && copier.state.deepestNesting + 1 > sheetDepth)
        fatal(copier.messages, "! pages nest deeper than the postamble says");
    putU16(out, sheetDepth);
    putU16(out, static_cast<std::uint16_t>(out.sheetCount));
    for (int k = 0; k < fontCount; ++k)
        if (copier.state.fontWritten[static_cast<std::size_t>(k)])
            copyFontDef(in, copier.fontDefIndex, out, k);
    putByte(out, dvi::post_post);
    putS32(out, q);
    putByte(out, sources.postamble.trailerId);
    for (int i = 0; i < 4; ++i)
        putByte(out, dvi::trailer_fill);
    while (out.byteCount % 4 != 0)
        putByte(out, dvi::trailer_fill);
}

// The paper the output states as a driver takes it: --paper's, else the first papersize
// special of the pages on the first sheet.
std::string statedSheetPaper(const SheetSources& sources, const PageCopier& copier) {
    if (!sources.options.paperSize.empty()) return sources.options.paperSize;
    const SheetRange range = sheetRangeOf(sources.layout, sources.selection);
    if (range.baseLimit <= 0) return {};
    const SheetPositions positions = sheetPositions(sources.layout, 0, range.paddedCount);
    for (std::size_t s = 0; s < sources.layout.sheetSpecCount; ++s) {
        if (!placesPage(sources.selection, positions[s])) continue;
        const std::string found =
            paperSizeOfPage(copier.in, sources.pageTable[pageAt(sources.selection, positions[s])],
                            copier.directions);
        if (!found.empty()) return found;
    }
    return {};
}

void writePreview(const SheetSources& sources, const PageCopier& copier,
                  const PreviewRequest& request) {
    // The document's pages are the size its first page states, as a driver takes it.
    const std::string pagePaper =
        !sources.options.pageSize.empty()
            ? sources.options.pageSize
            : paperSizeOfPage(copier.in, sources.pageTable[0], copier.directions);
    const std::string sheetPaper = statedSheetPaper(sources, copier);
    const PreviewSources drawn{
        sources.postamble,
        sources.pageTable,
        sources.layout,
        sources.selection,
        sheetPaper,
        pagePaper,
        outputMagnification(sources.options, sources.postamble.magnification),
        sources.options};
    const std::string svg = previewSvg(previewOf(drawn, copier.in), request.layoutArgument);
    const auto size = static_cast<std::int64_t>(svg.size());
    if (copier.out.platform.write(request.file, reinterpret_cast<const std::uint8_t*>(svg.data()),
                                  size) != size)
        fatal(copier.messages, previewFileTexts.writeFailed);
}

} // namespace

void writeOutputFile(const SheetSources& sources, const PageCopier& copier,
                     const PreviewRequest* preview) {
    copier.console.progressColumn = 0;
    const SheetRange range = sheetRangeOf(sources.layout, sources.selection);
    if (range.sheets > maxSheets) fatal(copier.messages, "! too many output pages");

    writePreamble(sources, copier);
    {
        // Gone, its thread ended, once the pages are copied or a fatal message ends the run.
        const auto order = std::make_unique<PlacementOrder>();
        const std::unique_ptr<PageScanner> scanner = scannerFor(sources, copier, range, *order);
        PageCopier scanned = copier;
        scanned.scanner = scanner.get();
        for (std::int64_t groupBase = 0; groupBase < range.baseLimit;
             groupBase += sources.layout.modulo)
            assembleSheet(sources, scanned, groupBase, range);
    }
    writePostamble(sources, copier);
    writeLastPart(copier.out);
    if (preview != nullptr) writePreview(sources, copier, *preview);
    checkInputUnchanged(copier.in);
    commitOutput(copier.out, preview != nullptr ? &preview->file : nullptr, copier.in.file);
}

} // namespace folimar
