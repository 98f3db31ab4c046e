#include "copy/run_finders.hpp"

#if defined(FOLIMAR_WIDE_FINDERS)
#include "copy/run_kernel.hpp"

#include <immintrin.h>
#endif

namespace folimar::run_finders {

#if defined(FOLIMAR_WIDE_FINDERS)

// Only this file is built for AVX-512 with the byte permutes (VBMI): the program calls it only
// where the processor has them.
#define FOLIMAR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,bmi,bmi2,popcnt")))
#define FOLIMAR_AVX512_INLINE                                                                      \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,bmi,bmi2,popcnt"),                     \
                   always_inline)) inline

namespace {

using namespace run_kernel;

// The classes of opcodes 128..255, fnt_num's taken as plain: one table of 128 bytes, which a
// byte permute of two registers looks up whole.
struct ClassTable {
    alignas(64) std::uint8_t high[128];
};

constexpr ClassTable classTable = [] {
    ClassTable t{};
    for (int op = 128; op < 256; ++op)
        t.high[op - 128] = commandClass[static_cast<std::size_t>(op)];
    return t;
}();

// Which of the 64 opcodes from first on are fnt_num.
constexpr std::uint64_t fontNumbersFrom(int first) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (fontNumber[static_cast<std::size_t>(first + i)]) mask |= std::uint64_t{1} << i;
    return mask;
}

// Class bit i of each of the 64 bytes.
FOLIMAR_AVX512_INLINE std::uint64_t classBitMask(__m512i classes, int i) {
    return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(classBit(i))));
}

// The classes of 64 bytes, as the kernel asks for them. Below 128 every opcode is plain
// (class 0); from 128 on the page's table says, where fnt_num of a font not out yet ends the
// run.
struct Avx512Classes {
    __m512i low;  // opcodes 128..191
    __m512i high; // opcodes 192..255

    FOLIMAR_AVX512_INLINE explicit Avx512Classes(const VerbatimTable& table)
        : low(forThePage(table, 128)), high(forThePage(table, 192)) {}

    // The 64 classes from opcode first on, each fnt_num's a stop until its font is out.
    static FOLIMAR_AVX512_INLINE __m512i forThePage(const VerbatimTable& table, int first) {
        const __m512i base = _mm512_load_si512(classTable.high + (first - 128));
        const __m512i lengths = _mm512_loadu_si512(table.data() + first);
        const __mmask64 written = _mm512_test_epi8_mask(lengths, lengths);
        const __m512i stop = _mm512_set1_epi8(static_cast<char>(classStop));
        return _mm512_mask_mov_epi8(base, fontNumbersFrom(first),
                                    _mm512_maskz_mov_epi8(~written, stop));
    }

    FOLIMAR_AVX512 void operator()(const std::uint8_t* at, Chunk& c) const {
        const __m512i v = _mm512_loadu_si512(at);
        // The permute takes the low seven bits of each opcode from 128 on; the others are 0.
        const __m512i classes =
            _mm512_maskz_permutex2var_epi8(_mm512_movepi8_mask(v), low, v, high);
        c.bit[0] = classBitMask(classes, 0);
        c.bit[1] = classBitMask(classes, 1);
        c.bit[2] = classBitMask(classes, 2);
        c.bit[3] = classBitMask(classes, 3);
    }
};

template <class Points> FOLIMAR_AVX512_INLINE VerbatimRun find(const RunQuery& q, Points& points) {
    const Avx512Classes classify(q.table);
    return findRun(q, classify, points);
}

} // namespace

bool avx512Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

FOLIMAR_AVX512 VerbatimRun avx512(const RunQuery& query) {
    NoKernelPoints none;
    return find(query, none);
}

FOLIMAR_AVX512 VerbatimRun avx512(const RunQuery& query, KernelPoints& points) {
    return find(query, points);
}

#endif

} // namespace folimar::run_finders
