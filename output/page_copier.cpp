#include "output/page_copier.hpp"

#include "input/readers.hpp"
#include "output/header_specials.hpp"
#include "output/opcode_length.hpp"
#include "output/output_stream.hpp"
#include "output/verbatim_run.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <string>

namespace folimar {

namespace {

// The page's label, its number right-aligned in at least two places.
void writeProgressText(Console& console, const PageEntry& entry) {
    std::string text = pageLabel(entry);
    const std::size_t numberLength = text.find('.');
    const std::size_t width = numberLength == std::string::npos ? text.size() : numberLength;
    if (width < 2) text.insert(0, 2 - width, ' ');
    writeProgress(console, text);
}

// The font's definition goes out before its first selection; the input postamble must hold
// one.
void defineBeforeUse(const PageCopier& copier, std::int64_t k) {
    if (k < 0 || k >= fontCount || copier.fontDefIndex[static_cast<std::size_t>(k)] == 0)
        fatal(copier.messages, "! font " + intToText(k) + " used but not defined in postamble");
    bool& written = copier.state.fontWritten[static_cast<std::size_t>(k)];
    if (!written) {
        copyFontDef(copier.in, copier.fontDefIndex, copier.out, static_cast<int>(k));
        written = true;
    }
}

void selectFont(const PageCopier& copier, int k) {
    if (!copier.state.fontWritten[static_cast<std::size_t>(k)]) defineBeforeUse(copier, k);
    if (k <= dvi::fnt_num_63 - dvi::fnt_num_0) {
        putByte(copier.out, static_cast<std::uint8_t>(dvi::fnt_num_0 + k));
    } else {
        putByte(copier.out, dvi::fnt1);
        putByte(copier.out, static_cast<std::uint8_t>(k));
    }
}

// fnt2..fnt4 stand as they are. The postamble defines fonts 0..255 only, so a font they
// select must be one of those, defined before its first use like any other.
// Returns the font selected.
int copyWideFontSelection(const PageCopier& copier, std::uint8_t op, WidePosition position, int n) {
    std::array<std::uint8_t, 5> command{};
    for (int i = 0; i < n; ++i)
        command[static_cast<std::size_t>(i)] = readByte(copier.in, position + i);
    std::uint32_t k = command[1] & 0x80 && op == dvi::fnt4 ? 0xFFFFFFFFu : 0;
    for (int i = 1; i < n; ++i)
        k = k << 8 | command[static_cast<std::size_t>(i)];
    const std::int64_t font =
        op == dvi::fnt4 ? std::int64_t{static_cast<std::int32_t>(k)} : std::int64_t{k};
    defineBeforeUse(copier, font);
    for (int i = 0; i < n; ++i)
        putByte(copier.out, command[static_cast<std::size_t>(i)]);
    return static_cast<int>(font); // 0..255 once defineBeforeUse returned
}

// Total length of a special, opcode and length field included.
std::int64_t specialLength(InputReader& in, std::uint8_t op, WidePosition position,
                           Messages& messages) {
    const std::int64_t text = specialTextLength(in, op, position);
    if (text < 0) fatal(messages, "! special with negative length");
    return 2 + (op - dvi::xxx1) + text;
}

// Copies, in one piece, the commands from position on that go out as they stand and lie whole
// within the current input block, and returns the position after them. It reads nothing
// through the cache, so the cache does exactly what the command-by-command copy would do
// with the commands left over. It stops before a pop that finds no push, for the copy below
// to report.
WidePosition copyVerbatimRun(const PageCopier& copier, WidePosition position, Nesting& nesting,
                             const VerbatimTable& table) {
    const std::span<const std::uint8_t> held = bytesInCurrentBlock(copier.in, position);
    if (held.empty()) return position;
    const VerbatimRun run =
        verbatimRunLength(held.data(), held.size(), nesting, table, copier.state.fontWritten);
    nesting = run.nesting;
    putBytes(copier.out, held.data(), run.length);
    return position + static_cast<WidePosition>(run.length);
}

} // namespace

void copyFontDef(InputReader& in, const FontDefIndex& fontDefIndex, OutputStream& out, int k) {
    const WidePosition p = fontDefIndex[static_cast<std::size_t>(k)];
    const std::uint8_t a = readByte(in, p + dvi::fnt_def1_field::a);
    const std::uint8_t l = readByte(in, p + dvi::fnt_def1_field::l);
    copyFromInput(in, out, p, dvi::fnt_def1_field::n + a + l);
}

void copyPageBody(const PageCopier& copier, const PageEntry& entry) {
    InputReader& in = copier.in;
    OutputStream& out = copier.out;
    writeProgressText(copier.console, entry);

    // Each placed page is wrapped in one push of ours: its own pushes and pops must balance,
    // or the page would pop our wrapping and move the pages after it.
    Nesting nesting{0, copier.state.deepestNesting};
    WidePosition position = WidePosition{entry.bopPosition} + dvi::bopLength;
    VerbatimTable& table = copier.state.verbatimTable;
    for (;;) {
        // Runs go out unread; a paper size special to drop must be seen.
        if (!copier.dropPaperSizes) position = copyVerbatimRun(copier, position, nesting, table);
        const std::uint8_t op = readByte(in, position);
        if (op == dvi::eop) break;
        if (const std::uint8_t n = opcodeLength[op]; n > 0) {
            if (op >= dvi::push) [[unlikely]] {
                if (op == dvi::push) {
                    nesting.change(1);
                } else if (op == dvi::pop) {
                    if (!nesting.change(-1)) fatal(copier.messages, "! pop without push in page");
                } else if (op >= dvi::fnt2) {
                    markFontWritten(table, copyWideFontSelection(copier, op, position, n));
                    position += n;
                    continue;
                }
            }
            for (int i = 0; i < n; ++i)
                putByte(out, readByte(in, position + i));
            position += n;
        } else if (op >= dvi::fnt_num_0 && op <= dvi::fnt1) {
            ++position;
            int k = op - dvi::fnt_num_0;
            if (op == dvi::fnt1) {
                k = readByte(in, position);
                ++position;
            }
            selectFont(copier, k);
            markFontWritten(table, k);
        } else if (op >= dvi::xxx1 && op <= dvi::xxx4) {
            const std::int64_t length = specialLength(in, op, position, copier.messages);
            const std::int64_t head = 2 + (op - dvi::xxx1); // opcode and length field
            const bool dropped = copier.dropPaperSizes &&
                                 isPaperSizeText(specialStart(in, position + head, length - head));
            if (!dropped) copyFromInput(in, out, position, length);
            position += length;
        } else if (op >= dvi::fnt_def1 && op <= dvi::fnt_def4) {
            // Dropped: the postamble's definition goes out at the font's first selection.
            position = positionAfterFontDef(in, op, position);
        } else if (op == dvi::dir && copier.directions) {
            putByte(out, op);
            putByte(out, readByte(in, position + 1));
            position += 2;
        } else {
            fatal(copier.messages, "! lost sync dvi in file lost dvi sync file in");
        }
    }
    if (nesting.depth != 0) fatal(copier.messages, "! push without pop in page");
    copier.state.deepestNesting = nesting.deepest;
}

} // namespace folimar
