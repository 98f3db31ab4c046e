#pragma once
// The run finders' one kernel: it classifies 64 bytes at a time, finds which of them start
// commands, and carries into the next chunk the bytes the last command covers there. Each
// finder's file compiles it for its own instructions, with its own classifier: an object that
// sets the four class bits of 64 bytes.

#include "copy/kernel_points.hpp"
#include "copy/verbatim_length.hpp"
#include "copy/verbatim_run.hpp"
#include "copy/verbatim_walk.hpp"
#include "structure/command_table.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// The kernel's helpers must not become calls: inlined, they are compiled for the finder that
// calls them.
#if defined(__GNUC__) || defined(__clang__)
#define FOLIMAR_KERNEL_INLINE __attribute__((always_inline)) inline
#else
#define FOLIMAR_KERNEL_INLINE inline
#endif

namespace folimar::run_kernel {

// Which commands start where in 64 bytes follows from a fixed point. With S the set of
// command starts, a byte that is not a plain command starts one exactly when no start of S
// covers it with its parameters; the sequence of commands from the first byte is the only S
// for which that holds, so iterating S from "every such byte" until it stays the same finds
// it, each round making at least one more byte right. Text needs two rounds nearly always.

constexpr std::size_t chunkSize = 64;
// Rounds after the first before a chunk is walked command by command instead.
constexpr int maxRounds = 6;

// Each opcode's class: four bits that say what the fixed point and the nesting need to know of
// a command starting there. Bit i stands at bit 4 + i of the byte, where the classifiers' byte
// masks find it. Written bit 3 first:
//   0000 a plain one-byte command          0010 push        0100 pop       0110 for the walk
//   0001, 0011, 0111, 1111: lengths 2, 3, 4, 5                            1001 length 9 (rules)
// So bit 0 marks a command with parameters; with it, bits 1, 2 and 3 say how far they reach.
// The walk takes the commands whose length or fate the opcode alone does not give (fnt1 and
// the specials), or ends the run there. fnt_num is plain once its font is out, which each
// classifier looks up in the page's table; before, the run ends there.
constexpr std::uint8_t classBit(int i) {
    return static_cast<std::uint8_t>(0x10 << i);
}
constexpr std::uint8_t classPlain = 0;
constexpr std::uint8_t classPush = classBit(1);
constexpr std::uint8_t classPop = classBit(2);
constexpr std::uint8_t classStop = classBit(1) | classBit(2);

constexpr std::uint8_t classOfLength(std::uint8_t length) {
    switch (length) {
    case 2: return classBit(0);
    case 3: return classBit(0) | classBit(1);
    case 4: return classBit(0) | classBit(1) | classBit(2);
    case 5: return classBit(0) | classBit(1) | classBit(2) | classBit(3);
    case 9: return classBit(0) | classBit(3);
    default: return classStop;
    }
}

// Each opcode's class, fnt_num's taken as plain.
inline constexpr std::array<std::uint8_t, 256> commandClass =
    tableOfOpcodes<std::uint8_t>([](std::uint8_t op) -> std::uint8_t {
        if (plainCommand[op] || commandInfo(op).kind == CommandKind::fontNumber) return classPlain;
        if (nestingChange[op] > 0) return classPush;
        if (nestingChange[op] < 0) return classPop;
        return classOfLength(verbatimLength[op]);
    });

// The longest command whose length its class gives: the rules.
constexpr std::size_t longestVerbatim = 9;
static_assert([] {
    for (int op = 0; op < 256; ++op)
        if (verbatimLength[static_cast<std::size_t>(op)] > longestVerbatim) return false;
    return true;
}());

// The opcodes that are fnt_num: they must be told apart from plain commands by the page's
// table, which says which fonts are out.
inline constexpr std::array<bool, 256> fontNumber = tableOfOpcodes<bool>(
    [](std::uint8_t op) { return commandInfo(op).kind == CommandKind::fontNumber; });

// The four bits of each of the 64 bytes' class: bit[i] holds class bit i of every byte.
struct Chunk {
    std::array<std::uint64_t, 4> bit{};
};

// What the classes say of each byte, a mask for each.
struct Commands {
    std::uint64_t other, stop, push, pop;
};

FOLIMAR_KERNEL_INLINE Commands commandsOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0 | b1 | b2 | b3, b1 & b2 & ~b0, b1 & ~(b0 | b2), b2 & ~(b0 | b1)};
}

// The starts whose commands reach 1, 2, 3, 4 and 8 bytes past them: lengths 2 and more, 3 and
// more, 4 and more, 5 and more, and 9 (the rules).
struct Reach {
    std::uint64_t one, two, three, four, eight;
};

FOLIMAR_KERNEL_INLINE Reach reachOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0, b0 & (b1 | b3), b0 & (b2 | b3), b0 & b3, b0 & b3 & ~b2};
}

// The bytes that the parameters of the commands starting at starts cover.
template <bool withRules>
FOLIMAR_KERNEL_INLINE std::uint64_t covered(std::uint64_t starts, const Reach& r) {
    std::uint64_t cover = (starts & r.one) << 1 | (starts & r.two) << 2 | (starts & r.three) << 3 |
                          (starts & r.four) << 4;
    if constexpr (withRules) {
        const std::uint64_t rules = starts & r.eight;
        cover |= rules << 5 | rules << 6 | rules << 7 | rules << 8;
    }
    return cover;
}

// The command starts among the other commands, in rounds until they stay the same; rounds
// reaches maxRounds when they did not.
template <bool withRules>
FOLIMAR_KERNEL_INLINE std::uint64_t findStarts(std::uint64_t other, const Reach& r, int& rounds) {
    std::uint64_t starts = other & ~covered<withRules>(other, r);
    for (;;) {
        const std::uint64_t next = other & ~covered<withRules>(starts, r);
        if (next == starts || ++rounds == maxRounds) return starts;
        starts = next;
    }
}

// The same past the chunk's end: bit 0 is the byte after it.
FOLIMAR_KERNEL_INLINE std::uint64_t coveredPastEnd(std::uint64_t starts, const Reach& r) {
    const std::uint64_t rules = starts & r.eight;
    return (starts & r.one) >> 63 | (starts & r.two) >> 62 | (starts & r.three) >> 61 |
           (starts & r.four) >> 60 | rules >> 59 | rules >> 58 | rules >> 57 | rules >> 56;
}

// The run the query asks for, found 64 bytes at a time: classify(at, chunk) sets the class bits
// of the 64 bytes from at, and points hears of each branch taken.
template <class Classify, class Points>
FOLIMAR_KERNEL_INLINE VerbatimRun findRun(const RunQuery& q, const Classify& classify,
                                          Points& points) {
    VerbatimWalk walk(q.bytes, q.available, q.nesting, q.table, q.fontWritten, q.specialsInRuns);
    const std::size_t available = q.available;
    std::size_t length = 0;
    // Every command starting in a chunk lies whole in the bytes, so no start needs that test.
    if (available < chunkSize + longestVerbatim) {
        points.reach(KernelPoint::fewBytes);
        walk.walkTo(length, available);
        return {length, walk.nesting()};
    }
    // Chunks follow one another 64 bytes apart: a command that reaches past a chunk's end
    // covers the first bytes of the next, which are then no command's start. So the next
    // chunk is known before this one's commands are found, and is classified meanwhile. Only
    // a command for the walk that ends past the chunk starts the next chunk where it ends.
    // length is where the commands taken so far end; next, the next chunk's start, up to 8
    // bytes before it.
    std::size_t next = 0;
    Chunk ahead;
    bool aheadValid = false;
    while (available - next >= chunkSize + longestVerbatim) {
        const std::uint8_t* at = q.bytes + next;
        Chunk c;
        if (aheadValid) {
            c = ahead;
        } else {
            classify(at, c);
        }
        const bool roomAhead = available - next >= 2 * chunkSize + longestVerbatim;
        if (roomAhead) classify(at + chunkSize, ahead);
        aheadValid = false;
        const Reach reach = reachOf(c);
        const Commands commands = commandsOf(c);

        // The chunk's commands are taken from `from` on: past what the command before covers,
        // then after each command the walk takes where that ends within the chunk. Specials
        // are common in TeX's text (colours), and most end in the chunk where they start.
        const std::size_t chunkStart = next;
        std::size_t from = length - chunkStart;
        for (;;) {
            // Rules are rare in text: most chunks need only the shorter reaches.
            const std::uint64_t fresh = commands.other & (~std::uint64_t{0} << from);
            std::uint64_t starts = 0;
            int rounds = 0;
            if (reach.eight == 0) {
                starts = findStarts<false>(fresh, reach, rounds);
            } else {
                starts = findStarts<true>(fresh, reach, rounds);
            }
            if (rounds == maxRounds) [[unlikely]] {
                points.reach(KernelPoint::manyRounds);
                length = chunkStart + from;
                if (!walk.walkTo(length, chunkStart + chunkSize)) return {length, walk.nesting()};
                next = length;
                break;
            }

            // The commands end at the first for the walk, which takes it or ends the run; else
            // the next chunk starts at this one's end.
            const std::uint64_t stops = starts & commands.stop;
            std::size_t end = chunkSize;
            if (stops != 0) {
                points.reach(KernelPoint::stopInChunk);
                end = static_cast<std::size_t>(std::countr_zero(stops));
                starts &= (std::uint64_t{1} << end) - 1;
            } else {
                const std::uint64_t past = coveredPastEnd(starts, reach);
                points.reach(past != 0 ? KernelPoint::pastTheChunk : KernelPoint::wholeChunk);
                end += static_cast<std::size_t>(64 - std::countl_zero(past));
            }

            const std::uint64_t pushes = starts & commands.push;
            const std::uint64_t pops = starts & commands.pop;
            Nesting& n = walk.nesting();
            if (n.changeInAnyOrder(std::popcount(pushes), std::popcount(pops))) {
                points.reach(KernelPoint::nestingAnyOrder);
            } else {
                // The depth may go deeper than ever, or a pop may find no push: in order, then.
                points.reach(KernelPoint::nestingInOrder);
                for (std::uint64_t m = pushes | pops; m != 0; m &= m - 1) {
                    const auto i = static_cast<std::size_t>(std::countr_zero(m));
                    if (!n.change(pushes >> i & 1 ? 1 : -1)) {
                        points.reach(KernelPoint::popWithNoPush);
                        return {chunkStart + i, n};
                    }
                }
            }
            length = chunkStart + end;
            if (stops == 0) {
                next = chunkStart + chunkSize;
                aheadValid = roomAhead;
                break;
            }
            if (!walk.step(length)) {
                points.reach(KernelPoint::walkEndsRun);
                return {length, walk.nesting()};
            }
            points.reach(KernelPoint::walkTakesStop);
            const std::size_t after = length - chunkStart;
            if (after >= chunkSize) {
                next = length;
                aheadValid = roomAhead && after == chunkSize;
                break;
            }
            points.reach(KernelPoint::onInTheChunk);
            from = after;
        }
    }
    points.reach(KernelPoint::lastBytes);
    walk.walkTo(length, available);
    return {length, walk.nesting()};
}

} // namespace folimar::run_kernel
