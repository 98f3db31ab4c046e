#include "copy/page_copier.hpp"

#include "copy/header_specials.hpp"
#include "copy/verbatim_run.hpp"
#include "input/readers.hpp"
#include "output/output_stream.hpp"
#include "structure/command_table.hpp"
#include "structure/dvi_commands.hpp"
#include "structure/dvi_opcodes.hpp"
#include "structure/paper_size.hpp"

#include <algorithm>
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
        if (copier.scanner != nullptr) copier.scanner->noteFontOut(static_cast<int>(k));
    }
}

void selectFont(const PageCopier& copier, int k) {
    if (!copier.state.fontWritten[static_cast<std::size_t>(k)]) defineBeforeUse(copier, k);
    if (hasFontNumber(k)) {
        putByte(copier.out, fontNumberOpcode(k));
    } else {
        putByte(copier.out, dvi::fnt1);
        putByte(copier.out, static_cast<std::uint8_t>(k));
    }
}

// fnt2..fnt4 stand as they are. The postamble defines fonts 0..255 only, so a font they
// select must be one of those, defined before its first use like any other; its number then
// goes out in the command's own width.
void copyWideFontSelection(const PageCopier& copier, std::uint8_t op, std::int64_t k, int n) {
    defineBeforeUse(copier, k);
    putByte(copier.out, op);
    for (int i = 1; i < n - 1; ++i)
        putByte(copier.out, 0);
    putByte(copier.out, static_cast<std::uint8_t>(k)); // 0..255 once defineBeforeUse returned
}

// Copies, in one piece, the commands from position on that go out as they stand and lie whole
// within the current input block, and returns the position after them. It reads nothing
// through the cache, so the cache does exactly what the command-by-command copy would do
// with the commands left over. It stops before a pop that finds no push, for the copy below
// to report.
WidePosition copyVerbatimRun(const PageCopier& copier, WidePosition position, WidePosition pageEnd,
                             Nesting& nesting, const VerbatimTable& table) {
    std::span<const std::uint8_t> held = bytesInCurrentBlock(copier.in, position);
    if (held.empty()) return position;
    if (pageEnd > position && static_cast<std::uint64_t>(pageEnd - position) < held.size())
        held = held.first(static_cast<std::size_t>(pageEnd - position));
    const VerbatimRun run =
        verbatimRunLength(held.data(), held.size(), nesting, table, copier.state.fontWritten, true);
    nesting = run.nesting;
    putInputBytes(copier.in, copier.out, held.first(run.length));
    return position + static_cast<WidePosition>(run.length);
}

// The page's commands as they go out: fast runs where they may, each other command as its
// kind wants, a fatal message for what cannot stand in a page.
struct PageCopy {
    const PageCopier& copier;
    Nesting nesting;
    // The page's scan while the copy follows it: the next of its commands to take, and where
    // the copy stands when it has taken the one before.
    const PageScan* scan = nullptr;
    int nextEvent = 0;
    WidePosition expected = 0;
    WidePosition pageEnd = -1;

    WidePosition before(WidePosition position) {
        if (scan != nullptr) {
            const WidePosition next = followScan(position);
            if (scan != nullptr) return next;
            position = next;
        }
        // Runs go out unread; a paper size special to drop must be seen.
        if (copier.dropPaperSizes) return position;
        return copyVerbatimRun(copier, position, pageEnd, nesting, copier.state.verbatimTable);
    }

    // Passes on whole what lies before the scan's next command, and returns where that command
    // stands. Where the scan stopped, the page goes on command by command, its nesting as the
    // scan left it. A position the scan did not foresee means the input changed under the
    // run, which ends it with that message: the copy goes on as it can.
    WidePosition followScan(WidePosition position) {
        const PageEvent* event = nextEvent < scan->eventCount
                                     ? &scan->events[static_cast<std::size_t>(nextEvent)]
                                     : nullptr;
        if (event == nullptr || position != expected || event->at < position) {
            leaveScan();
            return position;
        }
        ++nextEvent;
        copyFromInput(copier.in, copier.out, position, event->at - position);
        if (event->after < 0) {
            leaveScan();
        } else {
            expected = event->after;
        }
        return event->at;
    }

    void leaveScan() {
        nesting.depth = scan->depth;
        nesting.deepest = std::max(nesting.deepest, scan->deepest);
        scan = nullptr;
    }
    // The opcode is in hand; its parameters are read in turn.
    bool simple(std::uint8_t op, WidePosition position, int length) {
        putByte(copier.out, op);
        for (int i = 1; i < length; ++i)
            putByte(copier.out, readByte(copier.in, position + i));
        return true;
    }
    bool push(WidePosition position) {
        nesting.change(1);
        return simple(dvi::push, position, 1);
    }
    bool pop(WidePosition position) {
        if (!nesting.change(-1)) fatal(copier.messages, "! pop without push in page");
        return simple(dvi::pop, position, 1);
    }
    bool font(std::int64_t k, std::uint8_t op, WidePosition, int length) {
        // fnt_num and fnt1 go out in the shortest form; the wider ones as they stand.
        if (commandInfo(op).numberBytes > 1) {
            copyWideFontSelection(copier, op, k, length);
        } else {
            selectFont(copier, static_cast<int>(k));
        }
        markFontWritten(copier.state.verbatimTable, static_cast<int>(k));
        return true;
    }
    bool special(const SpecialCommand& s) {
        const bool dropped =
            copier.dropPaperSizes && isPaperSizeText(specialStart(copier.in, s.text, s.length));
        if (!dropped)
            copyFromInput(copier.in, copier.out, s.command, s.text - s.command + s.length);
        return true;
    }
    [[noreturn]] bool negativeSpecial(WidePosition) {
        fatal(copier.messages, "! special with negative length");
    }
    // Dropped: the postamble's definition goes out at the font's first selection.
    bool fontDef(WidePosition, WidePosition) { return true; }
    bool dir(WidePosition position) { return simple(dvi::dir, position, 2); }
    [[noreturn]] bool notInPage(std::uint8_t, WidePosition) {
        fatal(copier.messages, "! lost sync dvi in file lost dvi sync file in");
    }
};

} // namespace

void copyFontDef(InputReader& in, const FontDefIndex& fontDefIndex, OutputStream& out, int k) {
    const WidePosition p = fontDefIndex[static_cast<std::size_t>(k)];
    copyFromInput(in, out, p, fontDefLength(in, p));
}

void copyPageBody(const PageCopier& copier, const PageEntry& entry, WidePosition pageEnd) {
    writeProgressText(copier.console, entry);
    // Each placed page is wrapped in one push of ours: its own pushes and pops must balance,
    // or the page would pop our wrapping and move the pages after it.
    const WidePosition start = WidePosition{entry.bopPosition} + dvi::bopLength;
    PageCopy copy{copier, Nesting{0, copier.state.deepestNesting}};
    copy.pageEnd = pageEnd;
    if (copier.scanner != nullptr) {
        copy.scan = copier.scanner->takePage(entry);
        copy.expected = start;
    }
    (void)forEachPageCommand(copier.in, start, copier.directions, copy);
    // At the eop of a page followed to its end, the scan knows the nesting.
    if (copy.scan != nullptr) copy.leaveScan();
    if (copier.scanner != nullptr) copier.scanner->finishPage();
    if (copy.nesting.depth != 0) fatal(copier.messages, "! push without pop in page");
    copier.state.deepestNesting = copy.nesting.deepest;
}

} // namespace folimar
