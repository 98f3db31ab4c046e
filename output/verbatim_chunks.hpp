#pragma once
// The AVX-512 run finder's loop: the classes of the opcodes, and the loop that finds the
// command starts of 64 bytes at once from the four class bits of each byte. Included only by
// that finder's file, which is built for the processors that have it.

#include "output/verbatim_length.hpp"
#include "output/verbatim_run.hpp"
#include "output/verbatim_walk.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// The helpers of the finders' loop, which must not become calls. They use no instruction of
// their own: inlined, they are built for the finder that calls them.
#define FOLIMAR_CHUNK_INLINE __attribute__((always_inline)) inline

namespace folimar::verbatim_chunks {

// Which commands start where in 64 bytes follows from a fixed point. With S the set of
// command starts, a byte that is not a plain command starts one exactly when no start of S
// covers it with its parameters; the sequence of commands from the first byte is the only S
// for which that holds, so iterating S from "every such byte" until it stays the same finds
// it, each round making at least one more byte right. Text needs two rounds nearly always.

constexpr std::size_t chunkSize = 64;
constexpr std::size_t longestVerbatim = 9; // set_rule and put_rule
// Rounds after the first before a chunk is walked command by command instead.
constexpr int maxRounds = 6;

// Each opcode's class: four bits, 0 to 3, that say what the fixed point and the nesting need
// to know of a command starting there. Bit i stands at bit 4 + i of the byte, where the
// shuffles and the byte masks below find it. Written bit 3 first:
//   0000 a plain one-byte command          0010 push        0100 pop       0110 for the walk
//   0001, 0011, 0111, 1111: lengths 2, 3, 4, 5                            1001 length 9 (rules)
// So bit 0 marks a command with parameters; with it, bits 1, 2 and 3 say how far they reach.
// The walk takes the commands whose length or fate the opcode alone does not give (fnt1 and
// the specials), or ends the run there. fnt_num is plain once its font is out, which is looked
// up for each page; before, the run ends there.
constexpr std::uint8_t classBit(int i) {
    return static_cast<std::uint8_t>(0x10 << i);
}
constexpr std::uint8_t classPlain = 0;
constexpr std::uint8_t classPush = classBit(1);
constexpr std::uint8_t classPop = classBit(2);
constexpr std::uint8_t classStop = classBit(1) | classBit(2);
constexpr std::uint8_t classLength2 = classBit(0);
constexpr std::uint8_t classLength3 = classBit(0) | classBit(1);
constexpr std::uint8_t classLength4 = classBit(0) | classBit(1) | classBit(2);
constexpr std::uint8_t classLength5 = classBit(0) | classBit(1) | classBit(2) | classBit(3);
constexpr std::uint8_t classLength9 = classBit(0) | classBit(3);

inline std::uint8_t commandClass(int op) {
    if (VerbatimWalk::plain(static_cast<std::uint8_t>(op))) return classPlain;
    if (op >= dvi::fnt_num_0 && op <= dvi::fnt_num_63) return classPlain;
    if (op == dvi::push) return classPush;
    if (op == dvi::pop) return classPop;
    switch (verbatimLength[static_cast<std::size_t>(op)]) {
    case 2: return classLength2;
    case 3: return classLength3;
    case 4: return classLength4;
    case 5: return classLength5;
    case 9: return classLength9;
    default: return classStop;
    }
}

// The four bits of each of the 64 bytes' class: bit[i] holds class bit i of every byte.
struct Chunk {
    std::array<std::uint64_t, 4> bit{};
};

// What the classes say of each byte, a mask for each.
struct Commands {
    std::uint64_t other, stop, push, pop;
};

FOLIMAR_CHUNK_INLINE Commands commandsOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0 | b1 | b2 | b3, b1 & b2 & ~b0, b1 & ~(b0 | b2), b2 & ~(b0 | b1)};
}

// The starts whose commands reach 1, 2, 3, 4 and 8 bytes past them: lengths 2 and more, 3 and
// more, 4 and more, 5 and more, and 9 (the rules).
struct Reach {
    std::uint64_t one, two, three, four, eight;
};

FOLIMAR_CHUNK_INLINE Reach reachOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0, b0 & (b1 | b3), b0 & (b2 | b3), b0 & b3, b0 & b3 & ~b2};
}

// The bytes that the parameters of the commands starting at starts cover.
template <bool withRules>
FOLIMAR_CHUNK_INLINE std::uint64_t covered(std::uint64_t starts, const Reach& r) {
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
FOLIMAR_CHUNK_INLINE std::uint64_t findStarts(std::uint64_t other, const Reach& r, int& rounds) {
    std::uint64_t starts = other & ~covered<withRules>(other, r);
    for (;;) {
        const std::uint64_t next = other & ~covered<withRules>(starts, r);
        if (next == starts || ++rounds == maxRounds) return starts;
        starts = next;
    }
}

// The same past the chunk's end: bit 0 is the byte after it.
FOLIMAR_CHUNK_INLINE std::uint64_t coveredPastEnd(std::uint64_t starts, const Reach& r) {
    const std::uint64_t rules = starts & r.eight;
    return (starts & r.one) >> 63 | (starts & r.two) >> 62 | (starts & r.three) >> 61 |
           (starts & r.four) >> 60 | rules >> 59 | rules >> 58 | rules >> 57 | rules >> 56;
}

// The run from bytes on, found 64 bytes at a time: classify(at, chunk) sets the class bits of
// the 64 bytes from at.
template <class Classify>
FOLIMAR_CHUNK_INLINE VerbatimRun findRunByChunks(const std::uint8_t* bytes, std::size_t available,
                                                 Nesting nesting, const VerbatimTable& table,
                                                 const FontWritten& fontWritten,
                                                 bool specialsInRuns, const Classify& classify) {
    VerbatimWalk walk(bytes, available, nesting, table, fontWritten, specialsInRuns);
    std::size_t length = 0;
    // Every command starting in a chunk lies whole in the bytes, so no start needs that test.
    if (available < chunkSize + longestVerbatim) {
        walk.walkTo(length, available);
        return {length, walk.nesting()};
    }
    // The next 64 bytes are classified while this chunk's commands are found: most chunks end
    // where they start, and the next chunk's address would otherwise wait for them.
    Chunk ahead;
    bool aheadValid = false;
    while (available - length >= chunkSize + longestVerbatim) {
        const std::uint8_t* at = bytes + length;
        Chunk c;
        if (aheadValid) {
            c = ahead;
        } else {
            classify(at, c);
        }
        const bool roomAhead = available - length >= 2 * chunkSize + longestVerbatim;
        if (roomAhead) classify(at + chunkSize, ahead);
        aheadValid = false;
        const Reach reach = reachOf(c);
        const Commands commands = commandsOf(c);

        // Rules are rare in text: most chunks need only the shorter reaches.
        std::uint64_t starts = 0;
        int rounds = 0;
        if (reach.eight == 0) {
            starts = findStarts<false>(commands.other, reach, rounds);
        } else {
            starts = findStarts<true>(commands.other, reach, rounds);
        }
        if (rounds == maxRounds) [[unlikely]] {
            if (!walk.walkTo(length, length + chunkSize)) return {length, walk.nesting()};
            continue;
        }

        // The chunk ends at the first command for the walk, which takes it or ends the run; else
        // the next chunk starts where the last command ends, past this chunk's end or at it.
        const std::uint64_t stops = starts & commands.stop;
        std::size_t end = chunkSize;
        if (stops != 0) {
            end = static_cast<std::size_t>(std::countr_zero(stops));
            starts &= (std::uint64_t{1} << end) - 1;
        } else {
            end += static_cast<std::size_t>(64 - std::countl_zero(coveredPastEnd(starts, reach)));
        }

        const std::uint64_t pushes = starts & commands.push;
        const std::uint64_t pops = starts & commands.pop;
        Nesting& n = walk.nesting();
        if (!n.changeInAnyOrder(std::popcount(pushes), std::popcount(pops))) {
            // The depth may go deeper than ever, or a pop may find no push: in order, then.
            for (std::uint64_t m = pushes | pops; m != 0; m &= m - 1) {
                const auto i = static_cast<std::size_t>(std::countr_zero(m));
                if (!n.change(pushes >> i & 1 ? 1 : -1)) return {length + i, n};
            }
        }
        length += end;
        aheadValid = roomAhead && end == chunkSize;
        if (stops != 0 && !walk.step(length)) return {length, walk.nesting()};
    }
    walk.walkTo(length, available);
    return {length, walk.nesting()};
}

} // namespace folimar::verbatim_chunks
