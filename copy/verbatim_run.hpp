#pragma once
// Finding, in bytes already in memory, how far the page's commands go out unchanged.

#include "copy/copier_state.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

// The pushes open in the page, and the deepest depth reached in any page so far.
struct Nesting {
    std::int32_t depth = 0;
    std::int32_t deepest = 0;

    // One command's change of depth: +1 for push, -1 for pop, 0 for any other. False, with
    // nothing changed, for a pop that finds no push open.
    bool change(std::int32_t delta) {
        const std::int32_t d = depth + delta;
        if (d < 0) [[unlikely]]
            return false;
        depth = d;
        deepest = d > deepest ? d : deepest;
        return true;
    }

    // pushes and pops in an order not known, where no order matters: none of the pops can
    // find no push open, and the depth cannot pass the deepest. False, with nothing changed,
    // when an order might matter; the commands must then be taken in turn.
    bool changeInAnyOrder(std::int32_t pushes, std::int32_t pops) {
        if (depth < pops || depth + pushes > deepest) return false;
        depth += pushes - pops;
        return true;
    }
};

// Font k's definition is out now: its fnt_num, if it has one, goes out as it stands.
void markFontWritten(VerbatimTable& table, int k);

// A run of commands that go out as they stand: its length, and the nesting after it.
struct VerbatimRun {
    std::size_t length = 0;
    Nesting nesting;
};

// What a finder is asked: the bytes in memory, the nesting the run starts with, the page's
// table of commands that go out as they stand, the fonts out, and whether specials go out in
// runs.
struct RunQuery {
    const std::uint8_t* bytes;
    std::size_t available;
    Nesting nesting;
    const VerbatimTable& table;
    const FontWritten& fontWritten;
    bool specialsInRuns;
};

// The longest run of whole commands at the start of the bytes that go out as they stand: it
// ends before the first command that is not such a command, that does not lie whole within the
// bytes, or that pops with no push open. fnt1 above font 63 goes out as it stands once the
// font's definition is out, and a special does where specialsInRuns, unless its length is
// negative. The run's pushes and pops change the nesting it starts with.
VerbatimRun verbatimRunLength(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                              const VerbatimTable& table, const FontWritten& fontWritten,
                              bool specialsInRuns);

// The finders, each giving the same results from one kernel that classifies 64 bytes at a time
// and finds their command starts at once. They differ in the classifier: a portable one that
// looks each byte up in turn, one with AVX2's byte shuffles, one with AVX-512's byte permutes
// (VBMI), which classify 64 bytes in one look-up, and one with 64-bit ARM's NEON table
// look-ups. The program takes the widest the
// processor has, or the one the build was made for (FOLIMAR_FINDER).
enum class Finder { stepwise, avx2, avx512, neon };
inline constexpr Finder allFinders[] = {Finder::stepwise, Finder::avx2, Finder::avx512,
                                        Finder::neon};
const char* finderName(Finder finder);
// True where this build has the finder and the processor can run it.
bool finderAvailable(Finder finder);
// The finder that verbatimRunLength uses.
Finder chosenFinder();
// The run the finder finds; it must be available.
VerbatimRun findRunWith(Finder finder, const RunQuery& query);

} // namespace folimar
