#pragma once
// The rules of the commands inside a page, in one place: each command's length, a special's
// text, a font definition's extent, and one walk over a page that decodes each command once
// and hands a visitor what it is. The walk reads each command's bytes front to back, as the
// program always has: that order decides which input block is current, and so the cache's
// statistics.

#include "input/input_reader.hpp"
#include "input/readers.hpp"
#include "structure/command_table.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

// A big-endian number of count bytes from position on, its bytes read in turn.
template <class Source> std::uint32_t readNumber(Source& in, WidePosition position, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | readByte(in, position + i);
    return value;
}

// The length of the text of the special xxx1..xxx4 (op) at position; negative where xxx4
// gives a negative one.
template <class Source>
std::int64_t specialTextLength(Source& in, std::uint8_t op, WidePosition position) {
    const int width = commandInfo(op).numberBytes;
    const std::uint32_t length = readNumber(in, position + 1, width);
    return width == 4 ? std::int64_t{static_cast<std::int32_t>(length)} : std::int64_t{length};
}

// Where the fields a and l of the fnt_def1..4 (op) stand, from its opcode: the wider forms' k
// moves them on by a byte for each byte more.
constexpr int fontDefAreaField(std::uint8_t op) {
    return dvi::fnt_def1_field::a + (commandInfo(op).numberBytes - 1);
}

// The position after the fnt_def1..4 at position, whose opcode is op.
template <class Source>
WidePosition positionAfterFontDef(Source& in, std::uint8_t op, WidePosition position) {
    const WidePosition fields = position + fontDefAreaField(op);
    const std::uint8_t a = readByte(in, fields);
    const std::uint8_t l = readByte(in, fields + 1);
    return fields + dvi::fnt_def1_field::n - dvi::fnt_def1_field::a + a + l;
}

// The length of a font definition as the postamble holds them (fnt_def1 at position).
inline std::int64_t fontDefLength(InputReader& in, WidePosition position) {
    return positionAfterFontDef(in, dvi::fnt_def1, position) - position;
}

// The whole length (opcode, length field and text) of the special whose opcode is bytes[0],
// where it lies whole within the left bytes in memory; 0 where it does not, or where xxx4
// gives it a negative length.
inline std::size_t wholeSpecialLength(const std::uint8_t* bytes, std::size_t left) {
    const std::uint8_t op = bytes[0];
    const std::size_t lengthBytes = commandInfo(op).numberBytes;
    if (left <= lengthBytes || (lengthBytes == 4 && bytes[1] >= 0x80)) return 0;
    std::uint64_t textLength = 0;
    for (std::size_t i = 1; i <= lengthBytes; ++i)
        textLength = textLength << 8 | bytes[i];
    const std::uint64_t whole = 1 + lengthBytes + textLength;
    return whole <= left ? static_cast<std::size_t>(whole) : 0;
}

// True for xxx1..xxx4.
constexpr bool isSpecial(std::uint8_t op) {
    return commandInfo(op).kind == CommandKind::special;
}

// The opcode and length field of a special of a text of this length, the shortest of xxx1
// and xxx4 that holds it: into[0..returned).
inline std::size_t specialHead(std::size_t length, std::uint8_t (&into)[5]) {
    if (length < 256) {
        into[0] = dvi::xxx1;
        into[1] = static_cast<std::uint8_t>(length);
        return 2;
    }
    into[0] = dvi::xxx4;
    for (int i = 0; i < 4; ++i)
        into[1 + i] = static_cast<std::uint8_t>(length >> (8 * (3 - i)));
    return 5;
}

// A special command in a page: where it starts, where its text starts, and its length.
struct SpecialCommand {
    WidePosition command;
    WidePosition text;
    std::int64_t length;
};

// What a page walk hands on. A visitor has each of these members; each but before returns
// false to end the walk there.
//   WidePosition before(WidePosition p)  before each command: where the next one starts (a
//                                        visitor may take commands on its own first)
//   bool simple(std::uint8_t op, WidePosition p, int length)
//                                        a character, rule, move or nop
//   bool push(WidePosition p), bool pop(WidePosition p)
//   bool font(std::int64_t k, std::uint8_t op, WidePosition p, int length)
//                                        fnt_num_0..63 or fnt1..fnt4 selecting font k
//   bool special(const SpecialCommand& s)
//   bool negativeSpecial(WidePosition p) an xxx4 whose length is negative
//   bool fontDef(WidePosition p, WidePosition after)
//   bool dir(WidePosition p)             pTeX's dir, in a file of the pTeX family only
//   bool notInPage(std::uint8_t op, WidePosition p)
//                                        a byte that is no command of a page
// True when the walk reached the page's eop.
template <class Source, class Visitor>
bool forEachPageCommand(Source& in, WidePosition start, bool directions, Visitor& visitor) {
    WidePosition position = start;
    for (;;) {
        position = visitor.before(position);
        const std::uint8_t op = readByte(in, position);
        const CommandInfo& c = commandInfo(op);
        bool goOn = true;
        switch (c.kind) {
        case CommandKind::character:
        case CommandKind::rule:
        case CommandKind::move:
        case CommandKind::nop: goOn = visitor.simple(op, position, c.length); break;
        case CommandKind::push: goOn = visitor.push(position); break;
        case CommandKind::pop: goOn = visitor.pop(position); break;
        case CommandKind::fontNumber:
            goOn = visitor.font(fontOfFontNumber(op), op, position, 1);
            break;
        case CommandKind::fontSelection: {
            // fnt1..fnt3 unsigned, fnt4 signed.
            const std::uint32_t k = readNumber(in, position + 1, c.numberBytes);
            const std::int64_t font =
                c.numberBytes == 4 ? std::int64_t{static_cast<std::int32_t>(k)} : std::int64_t{k};
            goOn = visitor.font(font, op, position, c.length);
            break;
        }
        case CommandKind::special: {
            const std::int64_t length = specialTextLength(in, op, position);
            if (length < 0) {
                (void)visitor.negativeSpecial(position);
                return false;
            }
            const WidePosition text = position + 1 + c.numberBytes;
            if (!visitor.special(SpecialCommand{position, text, length})) return false;
            position = text + length;
            continue;
        }
        case CommandKind::fontDef: {
            const WidePosition after = positionAfterFontDef(in, op, position);
            if (!visitor.fontDef(position, after)) return false;
            position = after;
            continue;
        }
        case CommandKind::eop: return true;
        default:
            if (op == dvi::dir && directions) {
                if (!visitor.dir(position)) return false;
                position += 2;
                continue;
            }
            (void)visitor.notInPage(op, position);
            return false;
        }
        if (!goOn) return false;
        position += c.length;
    }
}

// A visitor that takes no command but by its length: derive from it and replace the members
// of the commands to be seen.
struct PassingVisitor {
    WidePosition before(WidePosition p) { return p; }
    bool simple(std::uint8_t, WidePosition, int) { return true; }
    bool push(WidePosition) { return true; }
    bool pop(WidePosition) { return true; }
    bool font(std::int64_t, std::uint8_t, WidePosition, int) { return true; }
    bool special(const SpecialCommand&) { return true; }
    bool negativeSpecial(WidePosition) { return false; }
    bool fontDef(WidePosition, WidePosition) { return true; }
    bool dir(WidePosition) { return true; }
    bool notInPage(std::uint8_t, WidePosition) { return false; }
};

} // namespace folimar
