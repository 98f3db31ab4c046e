#pragma once
// Every opcode of the format in one table: what kind of command it is and how long it is, or
// what its length follows from. Every table the copy's walk, its run finders and its page scan
// look opcodes up in is made from this one when the program is compiled.

#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

enum class CommandKind : std::uint8_t {
    character,     // set_char_0..127, set1..4, put1..4
    rule,          // set_rule, put_rule
    move,          // right, w, x, down, y, z, each with its parameter or without
    nop,           //
    push,          //
    pop,           //
    fontNumber,    // fnt_num_0..63: the font is in the opcode
    fontSelection, // fnt1..4: the font number follows, in 1..4 bytes
    special,       // xxx1..4: a length in 1..4 bytes, then the text
    fontDef,       // fnt_def1..4: k in 1..4 bytes, fixed fields, then a name of a + l bytes
    bop,
    eop,
    pre,
    post,
    postPost,
    undefined, // 250..255; 255 is pTeX's dir in a file of that family
};

struct CommandInfo {
    CommandKind kind = CommandKind::undefined;
    // The whole length, opcode included, where the opcode alone gives it; 0 where the bytes
    // after it do (special, fontDef) or for what never stands in a page.
    std::uint8_t length = 0;
    // The width of the one number after the opcode: the parameter of a character, rule part
    // or move, the font of fnt1..4, a special's length, a font definition's k; 0 for none.
    std::uint8_t numberBytes = 0;
};

namespace command_table_detail {
constexpr std::array<CommandInfo, 256> makeCommandTable() {
    std::array<CommandInfo, 256> table{};
    const auto set = [&table](int op, CommandKind kind, int length, int numberBytes) {
        table[static_cast<std::size_t>(op)] = {kind, static_cast<std::uint8_t>(length),
                                               static_cast<std::uint8_t>(numberBytes)};
    };
    // Four opcodes in a row whose number is 1, 2, 3 and 4 bytes wide.
    const auto sized = [&set](int first, CommandKind kind, bool lengthKnown) {
        for (int m = 1; m <= 4; ++m)
            set(first + m - 1, kind, lengthKnown ? 1 + m : 0, m);
    };
    for (int op = dvi::set_char_0; op < dvi::set1; ++op)
        set(op, CommandKind::character, 1, 0);
    sized(dvi::set1, CommandKind::character, true);
    set(dvi::set_rule, CommandKind::rule, 9, 4);
    sized(dvi::put1, CommandKind::character, true);
    set(dvi::put_rule, CommandKind::rule, 9, 4);
    set(dvi::nop, CommandKind::nop, 1, 0);
    set(dvi::bop, CommandKind::bop, dvi::bopLength, 0);
    set(dvi::eop, CommandKind::eop, 1, 0);
    set(dvi::push, CommandKind::push, 1, 0);
    set(dvi::pop, CommandKind::pop, 1, 0);
    sized(dvi::right1, CommandKind::move, true);
    for (const int zero : {dvi::w0, dvi::x0, dvi::y0, dvi::z0})
        set(zero, CommandKind::move, 1, 0);
    sized(dvi::w1, CommandKind::move, true);
    sized(dvi::x1, CommandKind::move, true);
    sized(dvi::down1, CommandKind::move, true);
    sized(dvi::y1, CommandKind::move, true);
    sized(dvi::z1, CommandKind::move, true);
    for (int op = dvi::fnt_num_0; op <= dvi::fnt_num_63; ++op)
        set(op, CommandKind::fontNumber, 1, 0);
    sized(dvi::fnt1, CommandKind::fontSelection, true);
    sized(dvi::xxx1, CommandKind::special, false);
    sized(dvi::fnt_def1, CommandKind::fontDef, false);
    set(dvi::pre, CommandKind::pre, 0, 0);
    set(dvi::post, CommandKind::post, dvi::postLength, 0);
    set(dvi::post_post, CommandKind::postPost, 0, 0);
    return table;
}
} // namespace command_table_detail

inline constexpr std::array<CommandInfo, 256> commandTable =
    command_table_detail::makeCommandTable();

constexpr const CommandInfo& commandInfo(std::uint8_t op) {
    return commandTable[op];
}

// An opcode that is no command in any file, pTeX's included.
inline constexpr std::uint8_t noCommandOpcode = [] {
    for (int op = 0; op < 256; ++op)
        if (commandTable[static_cast<std::size_t>(op)].kind == CommandKind::undefined &&
            op != dvi::dir)
            return static_cast<std::uint8_t>(op);
    return std::uint8_t{0};
}();
static_assert(commandTable[noCommandOpcode].kind == CommandKind::undefined);

// A one-byte command that changes nothing the copy keeps: set_char_0..127, nop, and the moves
// by w, x, y and z already set.
constexpr bool isPlainCommand(std::uint8_t op) {
    const CommandInfo& c = commandInfo(op);
    return c.length == 1 && (c.kind == CommandKind::character || c.kind == CommandKind::nop ||
                             c.kind == CommandKind::move);
}

// The change of push depth of a command: +1, -1 or 0.
constexpr int nestingChangeOf(std::uint8_t op) {
    const CommandKind kind = commandInfo(op).kind;
    return kind == CommandKind::push ? 1 : kind == CommandKind::pop ? -1 : 0;
}

// A table of 256 values made from the command table, one for each opcode.
template <class Value, class Of> constexpr std::array<Value, 256> tableOfOpcodes(Of of) {
    std::array<Value, 256> table{};
    for (int op = 0; op < 256; ++op)
        table[static_cast<std::size_t>(op)] = of(static_cast<std::uint8_t>(op));
    return table;
}

// The font that fnt_num op selects; fnt_num's opcode of font k, where it has one.
constexpr int fontOfFontNumber(std::uint8_t op) {
    return op - dvi::fnt_num_0;
}
inline constexpr int fontNumberCount = dvi::fnt_num_63 - dvi::fnt_num_0 + 1;
constexpr bool hasFontNumber(std::int64_t k) {
    return k >= 0 && k < fontNumberCount;
}
constexpr std::uint8_t fontNumberOpcode(int k) {
    return static_cast<std::uint8_t>(dvi::fnt_num_0 + k);
}

} // namespace folimar
