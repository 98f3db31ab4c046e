#include "output/verbatim_run.hpp"

#include "output/verbatim_length.hpp"
#include "output/verbatim_walk.hpp"
#include "structure/dvi_opcodes.hpp"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folimar {

namespace {

#if defined(__SSE2__)
// A bit for each of the 16 bytes that is not a plain command.
inline std::uint64_t otherCommands16(const std::uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto equal = [&v](std::uint8_t op) {
        return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(op)));
    };
    const __m128i plainHigh =
        _mm_or_si128(_mm_or_si128(equal(dvi::nop), equal(dvi::w0)),
                     _mm_or_si128(_mm_or_si128(equal(dvi::x0), equal(dvi::y0)), equal(dvi::z0)));
    return static_cast<unsigned>(_mm_movemask_epi8(v)) &
           ~static_cast<unsigned>(_mm_movemask_epi8(plainHigh));
}

// The same for 64 bytes: few chunks mean few mispredicted ends of the loops below.
inline std::uint64_t otherCommands64(const std::uint8_t* at) {
    return otherCommands16(at) | otherCommands16(at + 16) << 16 | otherCommands16(at + 32) << 32 |
           otherCommands16(at + 48) << 48;
}
#endif

} // namespace

void markFontWritten(VerbatimTable& table, int k) {
    if (k >= 0 && k <= dvi::fnt_num_63 - dvi::fnt_num_0)
        table[static_cast<std::size_t>(dvi::fnt_num_0 + k)] = 1;
}

VerbatimRun verbatimRunLength(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                              const VerbatimTable& table, const FontWritten& fontWritten,
                              bool specialsInRuns) {
    static const bool avx512 = avx512RunFinderAvailable();
    static const bool avx2 = avx2RunFinderAvailable();
    if (avx512)
        return verbatimRunLengthAvx512(bytes, available, nesting, table, fontWritten,
                                       specialsInRuns);
    if (avx2)
        return verbatimRunLengthAvx2(bytes, available, nesting, table, fontWritten, specialsInRuns);
    return verbatimRunLengthStepwise(bytes, available, nesting, table, fontWritten, specialsInRuns);
}

VerbatimRun verbatimRunLengthStepwise(const std::uint8_t* bytes, std::size_t available,
                                      Nesting nesting, const VerbatimTable& table,
                                      const FontWritten& fontWritten, bool specialsInRuns) {
    VerbatimWalk walk(bytes, available, nesting, table, fontWritten, specialsInRuns);
    std::size_t length = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: the other commands of a chunk are taken in turn from its
    // mask, skipping the bits of the bytes that a command's parameters covered.
    while (available - length >= 64) {
        const std::size_t chunk = length;
        std::uint64_t other = otherCommands64(bytes + chunk);
        for (;;) {
            other &= ~std::uint64_t{0} << (length - chunk);
            if (other == 0) {
                length = chunk + 64;
                break;
            }
            length = chunk + static_cast<std::size_t>(std::countr_zero(other));
            if (!walk.step(length)) return {length, walk.nesting()};
            if (length - chunk >= 64) break;
        }
    }
#endif
    walk.walkTo(length, available);
    return {length, walk.nesting()};
}

} // namespace folimar
