#include "output/sheet_assembly.hpp"

#include "driver/console.hpp"
#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "input/readers.hpp"
#include "output/output_stream.hpp"
#include "output/page_copier.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>

namespace folimar {

namespace {

constexpr std::int64_t maxSheets = 65535; // what the postamble's page count can hold
constexpr std::uint16_t progressLineLength = 72;
constexpr int bopCounts = 10;

// Selection indices placed on one sheet, one per sheet spec. They are formed wide, so no
// scale fraction can make them wrap around and name pages again; -1 where unset.
using SheetPositions = std::array<std::int64_t, maxSheetSpecs>;

bool placesPage(const Run& run, std::int64_t p) {
    return p >= 0 && p < run.selection.entryCount &&
           run.selection.entries[static_cast<std::size_t>(p)] != blankPage;
}

std::uint16_t pageAt(const Run& run, std::int64_t p) {
    return static_cast<std::uint16_t>(run.selection.entries[static_cast<std::size_t>(p)]);
}

// pre i[1] num[4] den[4] mag[4] as the input has them; the comment is our own. The output's
// postamble repeats the input postamble's num, den and mag, so the preamble must agree.
void writePreamble(Run& run) {
    constexpr int fieldsLength = 14;
    std::array<std::uint8_t, fieldsLength> fields{};
    for (int i = 0; i < fieldsLength; ++i)
        fields[static_cast<std::size_t>(i)] = readByte(run, i);
    const auto s32 = [&fields](int at) {
        std::uint32_t v = 0;
        for (int i = at; i < at + 4; ++i)
            v = v << 8 | fields[static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    };
    if (fields[0] != dvi::pre || fields[1] != dvi::id_byte || s32(2) != texNum ||
        s32(6) != texDen || s32(10) != run.postamble.magnification)
        fatal(run, "! preamble missing or not matching the postamble");
    for (const std::uint8_t b : fields)
        putByte(run, b);
    putString(run, run.traits.outputComment);
}

void writeBop(Run& run, const SheetPositions& positions) {
    OutputStream& o = run.output;
    const std::int32_t q = o.byteCount;
    putByte(run, dvi::bop);
    for (int i = 0; i < bopCounts; ++i) {
        const std::int64_t p = positions[static_cast<std::size_t>(i)];
        const std::int32_t c = placesPage(run, p) ? run.pageTable[pageAt(run, p)].pageNumber : 0;
        putS32(run, c);
    }
    putS32(run, o.lastBopPosition);
    o.lastBopPosition = q;
}

void writeEop(Run& run) {
    ++run.output.sheetCount;
    putByte(run, dvi::eop);
}

void writeProgressMark(Run& run, std::string_view mark) {
    consoleWrite(run, mark);
    ++run.progressColumn;
}

void assembleSheet(Run& run, std::int64_t groupBase, std::int64_t paddedCount) {
    const LayoutParameters& layout = run.layout;
    const std::int64_t modulo = layout.modulo;
    writeProgressMark(run, "[");

    SheetPositions positions;
    positions.fill(-1);
    for (std::size_t s = 0; s < layout.sheetSpecCount; ++s) {
        const SheetSpec& spec = layout.sheetSpecs[s];
        // A reversed spec takes the group at the same distance from the end.
        positions[s] = spec.reversed ? paddedCount - modulo - groupBase + spec.pageOffset
                                     : groupBase + spec.pageOffset;
    }
    writeBop(run, positions);

    for (std::size_t s = 0; s < layout.sheetSpecCount; ++s) {
        if (!placesPage(run, positions[s])) continue;
        const SheetSpec& spec = layout.sheetSpecs[s];
        // The comma follows the sheet spec's index, even after an empty slot.
        if (s > 0) writeProgressMark(run, ",");
        putByte(run, dvi::push);
        if (spec.xOffset != 0) {
            putByte(run, dvi::right4);
            putS32(run, spec.xOffset);
        }
        if (spec.yOffset != 0) {
            putByte(run, dvi::down4);
            putS32(run, spec.yOffset);
        }
        copyPageBody(run, pageAt(run, positions[s]));
        run.placedAnyPage = true;
        putByte(run, dvi::pop);
    }

    writeProgressMark(run, "]");
    if (run.progressColumn >= progressLineLength) {
        consoleLineBreak(run);
        run.progressColumn = 0;
    }
    writeEop(run);
}

void writePostamble(Run& run) {
    OutputStream& o = run.output;
    const std::int32_t q = o.byteCount;
    const WidePosition post = run.postamble.postPosition;
    putByte(run, dvi::post);
    putS32(run, o.lastBopPosition);
    // num, den, mag, l and u as the input has them; l and u are not recomputed for sheets.
    copyFromInput(run, post + 5, 20);
    // One level more for the push that wraps each placed page.
    const std::uint16_t stackDepth = readU16(run, post + 25);
    const auto sheetDepth = static_cast<std::uint16_t>(stackDepth + 1);
    if (run.placedAnyPage && run.deepestNesting + 1 > sheetDepth)
        fatal(run, "! pages nest deeper than the postamble says");
    putU16(run, sheetDepth);
    putU16(run, static_cast<std::uint16_t>(o.sheetCount));
    for (int k = 0; k < 256; ++k)
        if (run.fontWritten[static_cast<std::size_t>(k)]) copyFontDef(run, k);
    putByte(run, dvi::post_post);
    putS32(run, q);
    putByte(run, dvi::id_byte);
    for (int i = 0; i < 4; ++i)
        putByte(run, dvi::trailer_fill);
    while (o.byteCount % 4 != 0)
        putByte(run, dvi::trailer_fill);
}

} // namespace

void writeOutputFile(Run& run) {
    run.progressColumn = 0;
    const LayoutParameters& layout = run.layout;
    const std::int64_t modulo = layout.modulo;
    const std::int64_t paddedCount = (modulo + run.selection.entryCount - 1) / modulo * modulo;
    const std::int64_t baseLimit = paddedCount * layout.scaleNum / layout.scaleDen;
    const std::int64_t sheets = baseLimit > 0 ? (baseLimit + modulo - 1) / modulo : 0;
    if (sheets > maxSheets) fatal(run, "! too many output pages");

    writePreamble(run);
    for (std::int64_t groupBase = 0; groupBase < baseLimit; groupBase += modulo)
        assembleSheet(run, groupBase, paddedCount);
    writePostamble(run);
    closeOutput(run);
}

} // namespace folimar
