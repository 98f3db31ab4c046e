/*
 * Picks one of the run finders for this build and processor and sends each run query to it. The
 * copy's queries enter through verbatimRunLength, which packs its arguments into a RunQuery for
 * the chosen finder; the other entry points take the finder from the caller. markFontWritten
 * changes the table those queries read, so it decides which font selections a later run may
 * include.
 */
#include "copy/run_finders.hpp"

#include "copy/verbatim_run.hpp"
#include "structure/command_table.hpp"

namespace folimar {

void markFontWritten(VerbatimTable& table, int k) {
    // The finders test this entry against 0 only: while it is 0, the font's fnt_num ends a run. A
    // font without such an opcode leaves the table as it is.
    if (hasFontNumber(k)) table[fontNumberOpcode(k)] = 1;
}

const char* finderName(Finder finder) {
    switch (finder) {
    case Finder::avx2: return "avx2";
    case Finder::avx512: return "avx512";
    case Finder::neon: return "neon";
    default: return "stepwise";
    }
}

// The finders this build has, each the processor can run. Every 64-bit ARM processor has NEON.
bool finderAvailable(Finder finder) {
    switch (finder) {
    case Finder::stepwise: return true;
#if defined(FOLIMAR_WIDE_FINDERS)
    case Finder::avx2: return run_finders::avx2Available();
    case Finder::avx512: return run_finders::avx512Available();
#endif
#if defined(FOLIMAR_NEON_FINDER)
    case Finder::neon: return true;
#endif
    default: return false;
    }
}

// A build for one finder (FOLIMAR_FINDER) uses that one only; else the widest the processor
// has.
Finder chosenFinder() {
#if defined(FOLIMAR_FORCED_FINDER)
    return Finder::FOLIMAR_FORCED_FINDER;
#else
    // Worked out once, on the first call, even if several threads make it together. AVX-512 has to
    // be asked first, since a processor that passes its test passes the AVX2 one too.
    static const Finder chosen = finderAvailable(Finder::avx512) ? Finder::avx512
                                 : finderAvailable(Finder::avx2) ? Finder::avx2
                                 : finderAvailable(Finder::neon) ? Finder::neon
                                                                 : Finder::stepwise;
    return chosen;
#endif
}

// Does not ask the processor: a caller naming a wide finder must have checked finderAvailable. A
// finder this build lacks, such as neon on x86-64, runs as stepwise.
VerbatimRun findRunWith(Finder finder, const RunQuery& query) {
    switch (finder) {
#if defined(FOLIMAR_WIDE_FINDERS)
    case Finder::avx2: return run_finders::avx2(query);
    case Finder::avx512: return run_finders::avx512(query);
#endif
#if defined(FOLIMAR_NEON_FINDER)
    case Finder::neon: return run_finders::neon(query);
#endif
    default: return run_finders::stepwise(query);
    }
}

VerbatimRun verbatimRunLength(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                              const VerbatimTable& table, const FontWritten& fontWritten,
                              bool specialsInRuns) {
    return findRunWith(chosenFinder(),
                       RunQuery{bytes, available, nesting, table, fontWritten, specialsInRuns});
}

namespace run_finders {

VerbatimRun findRunCounting(Finder finder, const RunQuery& query, KernelPoints& points) {
    switch (finder) {
#if defined(FOLIMAR_WIDE_FINDERS)
    case Finder::avx2: return avx2(query, points);
    case Finder::avx512: return avx512(query, points);
#endif
#if defined(FOLIMAR_NEON_FINDER)
    case Finder::neon: return neon(query, points);
#endif
    default: return stepwise(query, points);
    }
}

} // namespace run_finders

} // namespace folimar
