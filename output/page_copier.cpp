#include "output/page_copier.hpp"

#include "driver/console.hpp"
#include "driver/messages.hpp"
#include "driver/run.hpp"
#include "input/readers.hpp"
#include "output/opcode_length.hpp"
#include "output/output_stream.hpp"
#include "output/verbatim_run.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <string>

namespace folimar {

namespace {

// The page number right-aligned in at least two places; a run after the first adds its
// number counted from 1.
void writeProgressText(Run& run, const PageEntry& entry) {
    std::string text = intToText(entry.pageNumber);
    if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
    if (entry.runNumber != 0) {
        text += '.';
        text += intToText(entry.runNumber + 1);
    }
    consoleWrite(run, text);
    run.progressColumn = static_cast<std::uint16_t>(run.progressColumn + text.size());
}

// The font's definition goes out before its first selection; the input postamble must hold
// one.
void defineBeforeUse(Run& run, std::int64_t k) {
    if (k < 0 || k > 255 || run.fontDefIndex[static_cast<std::size_t>(k)] == 0)
        fatal(run, "! font " + intToText(k) + " used but not defined in postamble");
    if (!run.fontWritten[static_cast<std::size_t>(k)]) {
        copyFontDef(run, static_cast<int>(k));
        run.fontWritten[static_cast<std::size_t>(k)] = true;
    }
}

void selectFont(Run& run, int k) {
    if (!run.fontWritten[static_cast<std::size_t>(k)]) defineBeforeUse(run, k);
    if (k <= dvi::fnt_num_63 - dvi::fnt_num_0) {
        putByte(run, static_cast<std::uint8_t>(dvi::fnt_num_0 + k));
    } else {
        putByte(run, dvi::fnt1);
        putByte(run, static_cast<std::uint8_t>(k));
    }
}

// fnt2..fnt4 stand as they are. The postamble defines fonts 0..255 only, so a font they
// select must be one of those, defined before its first use like any other.
// Returns the font selected.
int copyWideFontSelection(Run& run, std::uint8_t op, WidePosition position, int n) {
    std::array<std::uint8_t, 5> command{};
    for (int i = 0; i < n; ++i)
        command[static_cast<std::size_t>(i)] = readByte(run, position + i);
    std::uint32_t k = command[1] & 0x80 && op == dvi::fnt4 ? 0xFFFFFFFFu : 0;
    for (int i = 1; i < n; ++i)
        k = k << 8 | command[static_cast<std::size_t>(i)];
    const std::int64_t font =
        op == dvi::fnt4 ? std::int64_t{static_cast<std::int32_t>(k)} : std::int64_t{k};
    defineBeforeUse(run, font);
    for (int i = 0; i < n; ++i)
        putByte(run, command[static_cast<std::size_t>(i)]);
    return static_cast<int>(font); // 0..255 once defineBeforeUse returned
}

// Total length of a special, opcode and length field included.
std::int64_t specialLength(Run& run, std::uint8_t op, WidePosition position) {
    switch (op) {
    case dvi::xxx1: return 2 + std::int64_t{readByte(run, position + 1)};
    case dvi::xxx2: return 3 + std::int64_t{readU16(run, position + 1)};
    case dvi::xxx3: return 4 + std::int64_t{readU24(run, position + 1)};
    default: {
        const std::int32_t k = readS32(run, position + 1);
        if (k < 0) fatal(run, "! special with negative length");
        return 5 + std::int64_t{k};
    }
    }
}

// Copies, in one piece, the commands from position on that go out as they stand and lie whole
// within the current input block, and returns the position after them. It reads nothing
// through the cache, so the cache does exactly what the command-by-command copy would do
// with the commands left over. It stops before a pop that finds no push, for the copy below
// to report.
WidePosition copyVerbatimRun(Run& run, WidePosition position, Nesting& nesting,
                             const VerbatimTable& table) {
    const BlockCache& c = run.cache;
    const std::uint64_t offset = offsetInCurrentBlock(c, position);
    if (offset >= c.currentLimit) return position;
    const std::uint8_t* from = c.currentBuffer + offset;
    const std::size_t length =
        verbatimRunLength(from, c.currentLimit - offset, nesting, table, run.fontWritten);
    putBytes(run, from, length);
    return position + static_cast<WidePosition>(length);
}

} // namespace

void copyFontDef(Run& run, int k) {
    const WidePosition p = run.fontDefIndex[static_cast<std::size_t>(k)];
    const std::uint8_t a = readByte(run, p + dvi::fontDefAreaLengthOffset);
    const std::uint8_t l = readByte(run, p + dvi::fontDefAreaLengthOffset + 1);
    copyFromInput(run, p, dvi::fontDefFixedLength + a + l);
}

void copyPageBody(Run& run, std::uint16_t page) {
    const PageEntry& entry = run.pageTable[page];
    writeProgressText(run, entry);

    // Each placed page is wrapped in one push of ours: its own pushes and pops must balance,
    // or the page would pop our wrapping and move the pages after it.
    Nesting nesting{0, run.deepestNesting};
    WidePosition position = WidePosition{entry.bopPosition} + dvi::bopLength;
    VerbatimTable table = verbatimTableFor(run.fontWritten);
    for (;;) {
        position = copyVerbatimRun(run, position, nesting, table);
        const std::uint8_t op = readByte(run, position);
        if (op == dvi::eop) break;
        if (const std::uint8_t n = opcodeLength[op]; n > 0) {
            if (op >= dvi::push) [[unlikely]] {
                if (op == dvi::push) {
                    if (++nesting.depth > nesting.deepest) nesting.deepest = nesting.depth;
                } else if (op == dvi::pop) {
                    if (nesting.depth-- == 0) fatal(run, "! pop without push in page");
                } else if (op >= dvi::fnt2) {
                    markFontWritten(table, copyWideFontSelection(run, op, position, n));
                    position += n;
                    continue;
                }
            }
            for (int i = 0; i < n; ++i)
                putByte(run, readByte(run, position + i));
            position += n;
        } else if (op >= dvi::fnt_num_0 && op <= dvi::fnt1) {
            ++position;
            int k = op - dvi::fnt_num_0;
            if (op == dvi::fnt1) {
                k = readByte(run, position);
                ++position;
            }
            selectFont(run, k);
            markFontWritten(table, k);
        } else if (op >= dvi::xxx1 && op <= dvi::xxx4) {
            const std::int64_t length = specialLength(run, op, position);
            copyFromInput(run, position, length);
            position += length;
        } else if (op >= dvi::fnt_def1 && op <= dvi::fnt_def4) {
            // Dropped: the postamble's definition goes out at the font's first selection.
            position += (op - dvi::fnt_def1) + dvi::fontDefAreaLengthOffset;
            const std::uint8_t a = readByte(run, position);
            const std::uint8_t l = readByte(run, position + 1);
            position += a + l + 2;
        } else {
            fatal(run, "! lost sync dvi in file lost dvi sync file in");
        }
    }
    if (nesting.depth != 0) fatal(run, "! push without pop in page");
    run.deepestNesting = nesting.deepest;
}

} // namespace folimar
