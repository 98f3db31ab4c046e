#pragma once
// The commands that the fast copy may pass on as they stand, by their opcode alone, made from
// the command table.

#include "structure/command_table.hpp"

#include <array>
#include <cstdint>

namespace folimar {

// The length of each command that goes out exactly as it stands wherever it lies whole in the
// bytes: characters, rules, moves, nop, push and pop. 0 for all others: a font selection must
// be checked against the fonts already out, a special's length is in its bytes.
inline constexpr std::array<std::uint8_t, 256> verbatimLength =
    tableOfOpcodes<std::uint8_t>([](std::uint8_t op) -> std::uint8_t {
        const CommandInfo& c = commandInfo(op);
        const bool asItStands = c.kind == CommandKind::character || c.kind == CommandKind::rule ||
                                c.kind == CommandKind::move || c.kind == CommandKind::nop ||
                                c.kind == CommandKind::push || c.kind == CommandKind::pop;
        return asItStands ? c.length : 0;
    });

// +1 for push, -1 for pop, 0 for every other opcode.
inline constexpr std::array<std::int8_t, 256> nestingChange = tableOfOpcodes<std::int8_t>(
    [](std::uint8_t op) { return static_cast<std::int8_t>(nestingChangeOf(op)); });

// The plain one-byte commands, which change nothing the copy keeps track of.
inline constexpr std::array<bool, 256> plainCommand =
    tableOfOpcodes<bool>([](std::uint8_t op) { return isPlainCommand(op); });

} // namespace folimar
