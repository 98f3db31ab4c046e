#pragma once
// What the run finder that steps from one command to the next keeps, and what it does where its
// loop stops. The loop takes, in each 64 bytes, only the commands that are not plain ones: the
// bytes that may start such a command come as a mask. Included only by the finders' own files,
// which are built for processors with AVX2 and BMI2.

#include "output/verbatim_run.hpp"
#include "output/verbatim_walk.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

// Built for the instructions every finder including this file has.
#define FOLIMAR_STEPS_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline

namespace folimar::verbatim_steps {

constexpr std::size_t chunkSize = 64;
constexpr std::size_t longestVerbatim = 9; // set_rule and put_rule

// The loop keeps two numbers in one register, its state: bits 0..7 hold where the last
// command taken ends, from the chunk's start (at most 72, or 255 after a special), and the
// bits above the headroom, the deepest depth less the depth. A step puts its command's place
// in the low byte and adds its opcode's entry: the length, and the change of headroom times
// 256. Pops add one to the headroom and pushes take one; a command the walk must see adds
// forTheWalk. The state is then above limit(deepest) where the headroom left 0..deepest or
// the walk must see the command, and the loop stops there.
constexpr int endBits = 8;
constexpr std::uint64_t endMask = (std::uint64_t{1} << endBits) - 1;
constexpr std::int64_t forTheWalk = std::int64_t{1} << 30;
// Deeper nesting than this, and runs longer than this, are left to the walk: the deepest
// depth then stays below 2^30 - 1 in any walk of the steps, so that a headroom with
// forTheWalk added is never taken for a pop with no push open.
constexpr std::int32_t deepestForSteps = std::int32_t{1} << 29;
constexpr std::size_t longestForSteps = std::size_t{1} << 28;

inline std::uint64_t stateOf(std::int64_t headroom, std::uint64_t end) {
    return static_cast<std::uint64_t>(headroom) << endBits | end;
}
inline std::int64_t headroomOf(std::uint64_t state) {
    return static_cast<std::int64_t>(state) >> endBits;
}
inline std::uint64_t limit(std::int32_t deepest) {
    return stateOf(deepest, endMask);
}

// The entries for opcodes 128..255. No plain command is stepped on, so the entries below are
// free: the first hold what the loops would otherwise keep in registers.
struct StepTable {
    alignas(64) std::array<std::int64_t, 256> entry;

    // The free entries' places, which the loops name by their offsets.
    static constexpr std::size_t allBits = 0;    // every bit set
    static constexpr std::size_t firstLimit = 1; // the walkers' limits
    static constexpr std::size_t secondLimit = 2;
    static constexpr std::size_t walkMark = 3; // forTheWalk as the state holds it
    static constexpr std::size_t bytesEnd = 4; // where the bytes end
    static constexpr std::size_t specials = 5; // 1 where specials go out in runs

    void setFree(const std::uint8_t* end, bool specialsInRuns) {
        entry[allBits] = -1;
        entry[walkMark] = forTheWalk * (std::int64_t{1} << endBits);
        entry[bytesEnd] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(end));
        entry[specials] = specialsInRuns ? 1 : 0;
    }
};

// The entry of an opcode from its length in the page's table: forTheWalk where it has none.
constexpr std::int64_t stepEntry(int op, std::uint8_t length) {
    const std::int64_t change = op == dvi::push  ? -1
                                : op == dvi::pop ? 1
                                : length == 0    ? forTheWalk
                                                 : 0;
    return change * (std::int64_t{1} << endBits) + length;
}

// The bits of mask from bit n on, where n is the low byte of its argument: none from 64 on.
FOLIMAR_STEPS_INLINE std::uint64_t from(std::uint64_t mask, std::uint64_t n) {
    return _andn_u64(_bzhi_u64(~std::uint64_t{0}, n), mask);
}

// What stays the same for the whole of a run's search.
struct StepsRun {
    const std::uint8_t* bytes;
    VerbatimWalk& walk;
    StepTable& table;
};

// One walk through the chunks from at up to last: the bits of its chunk left, the state, and
// the deepest depth. A walk that starts where the nesting is not known counts the depth from
// 0 there: each pop below the lowest depth so far raises its floor and its deepest depth by
// one, so that its depth stays 0 or more. Its limit stands in the table's entry limitSlot.
struct Walker {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* last = nullptr;
    std::uint64_t other = 0;
    std::uint64_t state = 0;
    std::int32_t deepest = 0;
    std::int32_t floor = 0;
    bool fromUnknownNesting = false;
    bool classify = true; // the chunk at is still to be looked at
    std::size_t limitSlot = StepTable::firstLimit;

    std::int32_t depth() const { return static_cast<std::int32_t>(deepest - headroomOf(state)); }
    void setLimit(StepTable& table) const {
        table.entry[limitSlot] = static_cast<std::int64_t>(limit(deepest));
    }
};

// Takes the command at i of the walker's chunk, where its steps stopped, and clears what it
// covers from the chunk's bits left, whose lowest is i. False where the run ends before it or
// with it, with the run in ended.
FOLIMAR_STEPS_INLINE bool takeStop(const StepsRun& run, Walker& w, std::uint64_t i,
                                   VerbatimRun& ended) {
    const std::int64_t h = headroomOf(w.state);
    const auto base = static_cast<std::size_t>(w.at - run.bytes);
    if (h < 0 || h == std::int64_t{w.deepest} + 1) {
        if (h < 0) {
            // Deeper than any page so far.
            w.state = stateOf(0, w.state & endMask);
        } else if (w.fromUnknownNesting) {
            ++w.floor;
        } else {
            // A pop with no push open ends the run before it.
            ended = {base + i, Nesting{0, w.deepest}};
            return false;
        }
        ++w.deepest;
        w.setLimit(run.table);
        w.other = from(w.other, w.state);
        return true;
    }
    // The walk takes the command or ends the run: the loops take xxx1 themselves, where it ends
    // near enough.
    const std::int64_t kept = h - forTheWalk;
    std::size_t length = base + i;
    run.walk.nesting() = Nesting{static_cast<std::int32_t>(w.deepest - kept), w.deepest};
    if (!run.walk.step(length)) {
        ended = {length, run.walk.nesting()};
        return false;
    }
    const std::size_t end = length - base;
    if (end < chunkSize) {
        w.state = stateOf(kept, end);
        w.other = from(w.other, w.state);
        return true;
    }
    // A special may reach chunks ahead: they are passed over.
    const std::size_t skipped = end / chunkSize - 1;
    w.at += skipped * chunkSize;
    w.state = stateOf(kept, end - skipped * chunkSize);
    w.other = 0;
    return true;
}

} // namespace folimar::verbatim_steps
