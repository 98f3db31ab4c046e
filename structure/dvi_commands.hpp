#pragma once
// The rules of the commands inside a page, in one place: each command's length, a special's
// text, a font definition's extent, and one walk over a page that decodes each command once
// and hands a visitor what it is. The walk reads each command's bytes front to back, as the
// program always has: that order decides which input block is current, and so the cache's
// statistics.

#include "input/input_reader.hpp"
#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

namespace command_detail {
constexpr std::array<std::uint8_t, 256> makeOpcodeLength() {
    std::array<std::uint8_t, 256> length{};
    for (int op = dvi::set_char_0; op < dvi::set1; ++op)
        length[op] = 1;
    // Commands with a 1- to 4-byte parameter: set, put, right, w, x, down, y, z.
    const auto sized = [&length](int first) {
        for (int m = 1; m <= 4; ++m)
            length[static_cast<std::size_t>(first + m - 1)] = static_cast<std::uint8_t>(1 + m);
    };
    sized(dvi::set1);
    sized(dvi::put1);
    sized(dvi::right1);
    sized(dvi::w1);
    sized(dvi::x1);
    sized(dvi::down1);
    sized(dvi::y1);
    sized(dvi::z1);
    length[dvi::set_rule] = 9;
    length[dvi::put_rule] = 9;
    length[dvi::nop] = 1;
    length[dvi::push] = 1;
    length[dvi::pop] = 1;
    length[dvi::w0] = 1;
    length[dvi::x0] = 1;
    length[dvi::y0] = 1;
    length[dvi::z0] = 1;
    // fnt2..fnt4: their font number follows the opcode, in 2, 3 or 4 bytes.
    length[dvi::fnt2] = 3;
    length[dvi::fnt2 + 1] = 4;
    length[dvi::fnt4] = 5;
    return length;
}
} // namespace command_detail

// Total length, opcode included, of each command whose length follows from its opcode alone:
// characters, rules, moves, nop, push, pop and fnt2..fnt4; 0 for every other opcode.
inline constexpr std::array<std::uint8_t, 256> opcodeLength = command_detail::makeOpcodeLength();

// The length of the text of the special xxx1..xxx4 (op) at position; negative where xxx4
// gives a negative one.
std::int64_t specialTextLength(InputReader& in, std::uint8_t op, WidePosition position);

// The position after the fnt_def1..4 at position, whose opcode is op.
WidePosition positionAfterFontDef(InputReader& in, std::uint8_t op, WidePosition position);

// The length of a font definition as the postamble holds them (fnt_def1 at position).
inline std::int64_t fontDefLength(InputReader& in, WidePosition position) {
    return positionAfterFontDef(in, dvi::fnt_def1, position) - position;
}

// The whole length (opcode, length field and text) of the special whose opcode is bytes[0],
// where it lies whole within the left bytes in memory; 0 where it does not, or where xxx4
// gives it a negative length.
inline std::size_t wholeSpecialLength(const std::uint8_t* bytes, std::size_t left) {
    const std::uint8_t op = bytes[0];
    const std::size_t lengthBytes = op - dvi::xxx1 + 1u;
    if (left <= lengthBytes || (op == dvi::xxx4 && bytes[1] >= 0x80)) return 0;
    std::uint64_t textLength = 0;
    for (std::size_t i = 1; i <= lengthBytes; ++i)
        textLength = textLength << 8 | bytes[i];
    const std::uint64_t whole = 1 + lengthBytes + textLength;
    return whole <= left ? static_cast<std::size_t>(whole) : 0;
}

// The whole length of the fnt_def1..4 whose opcode is bytes[0], where it lies whole within the
// left bytes in memory; 0 where it does not. The same extent as positionAfterFontDef.
inline std::size_t wholeFontDefLength(const std::uint8_t* bytes, std::size_t left) {
    const std::size_t fields = dvi::fnt_def1_field::a + (bytes[0] - dvi::fnt_def1);
    if (left <= fields + 1) return 0;
    const std::size_t whole = fields + dvi::fnt_def1_field::n - dvi::fnt_def1_field::a +
                              bytes[fields] + bytes[fields + 1];
    return whole <= left ? whole : 0;
}

// True for xxx1..xxx4.
inline bool isSpecial(std::uint8_t op) {
    return op >= dvi::xxx1 && op <= dvi::xxx4;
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
template <class Visitor>
bool forEachPageCommand(InputReader& in, WidePosition start, bool directions, Visitor& visitor) {
    WidePosition position = start;
    for (;;) {
        position = visitor.before(position);
        const std::uint8_t op = readByte(in, position);
        if (op == dvi::eop) return true;
        if (const std::uint8_t n = opcodeLength[op]; n > 0) {
            bool goOn = true;
            if (op < dvi::push) [[likely]] {
                goOn = visitor.simple(op, position, n);
            } else if (op == dvi::push) {
                goOn = visitor.push(position);
            } else if (op == dvi::pop) {
                goOn = visitor.pop(position);
            } else if (op >= dvi::fnt2) {
                // fnt2..fnt3 unsigned, fnt4 signed; its bytes read in turn.
                std::uint32_t k = 0;
                for (int i = 1; i < n; ++i)
                    k = k << 8 | readByte(in, position + i);
                const std::int64_t font =
                    op == dvi::fnt4 ? std::int64_t{static_cast<std::int32_t>(k)} : std::int64_t{k};
                goOn = visitor.font(font, op, position, n);
            } else {
                goOn = visitor.simple(op, position, n);
            }
            if (!goOn) return false;
            position += n;
        } else if (op >= dvi::fnt_num_0 && op <= dvi::fnt_num_63) {
            if (!visitor.font(op - dvi::fnt_num_0, op, position, 1)) return false;
            ++position;
        } else if (op == dvi::fnt1) {
            if (!visitor.font(readByte(in, position + 1), op, position, 2)) return false;
            position += 2;
        } else if (isSpecial(op)) {
            const std::int64_t length = specialTextLength(in, op, position);
            if (length < 0) {
                (void)visitor.negativeSpecial(position);
                return false;
            }
            const WidePosition text = position + 1 + (op - dvi::xxx1 + 1);
            if (!visitor.special(SpecialCommand{position, text, length})) return false;
            position = text + length;
        } else if (op >= dvi::fnt_def1 && op <= dvi::fnt_def4) {
            const WidePosition after = positionAfterFontDef(in, op, position);
            if (!visitor.fontDef(position, after)) return false;
            position = after;
        } else if (op == dvi::dir && directions) {
            if (!visitor.dir(position)) return false;
            position += 2;
        } else {
            (void)visitor.notInPage(op, position);
            return false;
        }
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
