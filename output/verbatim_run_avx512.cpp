#include "output/verbatim_run.hpp"

// A build may leave the wide finders out (FOLIMAR_AVX2=OFF); the stepwise finder then does all.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(FOLIMAR_WITHOUT_AVX2)
#define FOLIMAR_AVX512_FINDER 1
#include "output/verbatim_chunks.hpp"

#include <immintrin.h>
#endif

namespace folimar {

#if defined(FOLIMAR_AVX512_FINDER)

// Only this file is built for AVX-512 with the byte permutes (VBMI): the program calls it only
// where the processor has them.
#define FOLIMAR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,bmi,bmi2,popcnt")))
#define FOLIMAR_AVX512_INLINE                                                                      \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,bmi,bmi2,popcnt"),                     \
                   always_inline)) inline

namespace {

using namespace verbatim_chunks;

// The classes of opcodes 128..255, fnt_num's taken as plain: one table of 128 bytes, which a
// byte permute of two registers looks up whole.
struct ClassTable {
    alignas(64) std::uint8_t high[128];
};

ClassTable makeClassTable() {
    ClassTable t{};
    for (int op = 128; op < 256; ++op)
        t.high[op - 128] = commandClass(op);
    return t;
}

// Which of the opcodes 128..191 and 192..255 are fnt_num.
constexpr std::uint64_t fontSelections(int first) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (first + i >= dvi::fnt_num_0 && first + i <= dvi::fnt_num_63)
            mask |= std::uint64_t{1} << i;
    return mask;
}

// The classes of 64 bytes, as findRunByChunks asks for them. Below 128 every opcode is plain
// (class 0); from 128 on the page's table says, where fnt_num of a font not out yet ends the
// run.
struct Avx512Classes {
    __m512i low;  // opcodes 128..191
    __m512i high; // opcodes 192..255

    FOLIMAR_AVX512_INLINE Avx512Classes(const ClassTable& t, const VerbatimTable& table)
        : low(forThePage(t, table, 128)), high(forThePage(t, table, 192)) {}

    // The 64 classes from opcode first on, each fnt_num's a stop until its font is out.
    static FOLIMAR_AVX512_INLINE __m512i forThePage(const ClassTable& t, const VerbatimTable& table,
                                                    int first) {
        const __m512i base = _mm512_load_si512(t.high + (first - 128));
        const __m512i lengths = _mm512_loadu_si512(table.data() + first);
        const __mmask64 written = _mm512_test_epi8_mask(lengths, lengths);
        const __m512i stop = _mm512_set1_epi8(static_cast<char>(classStop));
        return _mm512_mask_mov_epi8(base, fontSelections(first),
                                    _mm512_maskz_mov_epi8(~written, stop));
    }

    FOLIMAR_AVX512 void operator()(const std::uint8_t* at, Chunk& c) const {
        const __m512i v = _mm512_loadu_si512(at);
        // The permute takes the low seven bits of each opcode from 128 on; the others are 0.
        const __m512i classes =
            _mm512_maskz_permutex2var_epi8(_mm512_movepi8_mask(v), low, v, high);
        c.bit[0] = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(classBit(0))));
        c.bit[1] = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(classBit(1))));
        c.bit[2] = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(classBit(2))));
        c.bit[3] = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(classBit(3))));
    }
};

} // namespace

bool avx512RunFinderAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

FOLIMAR_AVX512
VerbatimRun verbatimRunLengthAvx512(const std::uint8_t* bytes, std::size_t available,
                                    Nesting nesting, const VerbatimTable& table,
                                    const FontWritten& fontWritten, bool specialsInRuns) {
    static const ClassTable classTable = makeClassTable();
    const Avx512Classes classify(classTable, table);
    return findRunByChunks(bytes, available, nesting, table, fontWritten, specialsInRuns, classify);
}

#else

bool avx512RunFinderAvailable() {
    return false;
}

VerbatimRun verbatimRunLengthAvx512(const std::uint8_t* bytes, std::size_t available,
                                    Nesting nesting, const VerbatimTable& table,
                                    const FontWritten& fontWritten, bool specialsInRuns) {
    return verbatimRunLengthStepwise(bytes, available, nesting, table, fontWritten, specialsInRuns);
}

#endif

} // namespace folimar
