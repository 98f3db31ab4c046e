#include "copy/run_finders.hpp"

#if defined(FOLIMAR_WIDE_FINDERS)
#include "copy/run_kernel.hpp"

#include <immintrin.h>
#endif

namespace folimar::run_finders {

#if defined(FOLIMAR_WIDE_FINDERS)

// Only this file is built for AVX2: the program runs on any x86-64 and calls it only where the
// processor has it.
#define FOLIMAR_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define FOLIMAR_AVX2_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline

namespace {

using namespace run_kernel;

// The opcodes from 128 on whose classes the three shuffle tables hold; from there on, every
// opcode is fnt_num or a command for the walk, which the page's mask tells apart.
constexpr int tabledFirst = 128;
constexpr int tabledEnd = tabledFirst + 3 * 16;
static_assert([] {
    for (int op = tabledEnd; op < 256; ++op) {
        const auto o = static_cast<std::size_t>(op);
        if (!fontNumber[o] && commandClass[o] != classStop) return false;
    }
    return true;
}());

// Opcodes 128..175 in three tables of 16 for the byte shuffle, each twice (one a lane).
struct ClassTables {
    alignas(32) std::uint8_t table[3][32];
};

constexpr ClassTables makeClassTables() {
    ClassTables t{};
    for (int h = 0; h < 3; ++h)
        for (int i = 0; i < 16; ++i) {
            t.table[h][i] = commandClass[static_cast<std::size_t>(tabledFirst + 16 * h + i)];
            t.table[h][i + 16] = t.table[h][i];
        }
    return t;
}
constexpr ClassTables classTables = makeClassTables();

// A bit for each opcode from 128 on that the page's mask makes a stop: bit op - 128 of two words.
struct HighMask {
    std::uint64_t low = 0, high = 0;
    constexpr void set(int op) {
        const int bit = op - 128;
        (bit < 64 ? low : high) |= std::uint64_t{1} << (bit % 64);
    }
};

// The stops from tabledEnd on that are no fnt_num: the page's mask has them always.
constexpr HighMask alwaysStops = [] {
    HighMask m;
    for (int op = tabledEnd; op < 256; ++op)
        if (!fontNumber[static_cast<std::size_t>(op)]) m.set(op);
    return m;
}();

// Class bit i of each of the 32 bytes, moved to bit 7 for the byte mask.
template <int i> FOLIMAR_AVX2_INLINE std::uint64_t classBitMask(__m256i classes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(classes, 3 - i)));
}

// The index into the shuffle table of opcodes first..first + 15: those become 0x70..0x7F, all
// other bytes 0x80 and above, which the shuffle turns into 0, the class of a plain command.
FOLIMAR_AVX2_INLINE __m256i tableIndex(__m256i v, int first) {
    return _mm256_adds_epu8(_mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(first))),
                            _mm256_set1_epi8(0x70));
}

FOLIMAR_AVX2_INLINE __m256i table(int h) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(classTables.table[h]));
}

// The four class bits of 32 bytes, a mask of 32 bits each.
struct HalfChunk {
    std::uint64_t bit0, bit1, bit2, bit3;
};

FOLIMAR_AVX2_INLINE HalfChunk classify32(const std::uint8_t* at, __m256i stopsOfPage) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // op - 128 from 128 on; below, bit 7 is set.
    const __m256i y = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i classes = _mm256_shuffle_epi8(table(0), tableIndex(v, tabledFirst));
    classes =
        _mm256_or_si256(classes, _mm256_shuffle_epi8(table(1), tableIndex(v, tabledFirst + 16)));
    classes =
        _mm256_or_si256(classes, _mm256_shuffle_epi8(table(2), tableIndex(v, tabledFirst + 32)));

    // The page's stops: bit op - 128 of its mask, in byte (op - 128) / 8. Both shuffles see
    // bit 7 set below 128 and give 0 there; the one of the bit values takes the low four bits
    // of op - 128, so the values stand twice.
    const __m256i byteOfMask = _mm256_and_si256(_mm256_srli_epi16(y, 3), _mm256_set1_epi8(15));
    const __m256i bitValues =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, //
                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(stopsOfPage, byteOfMask),
                                         _mm256_shuffle_epi8(bitValues, y));
    const __m256i noHit = _mm256_cmpeq_epi8(hit, _mm256_setzero_si256());
    classes = _mm256_or_si256(
        classes, _mm256_andnot_si256(noHit, _mm256_set1_epi8(static_cast<char>(classStop))));

    return {classBitMask<0>(classes), classBitMask<1>(classes), classBitMask<2>(classes),
            classBitMask<3>(classes)};
}

// The page's mask of stops from 128 on: fnt_num whose font is not out, and every opcode past
// the shuffle tables that is no fnt_num. In both lanes.
FOLIMAR_AVX2_INLINE __m256i stopsOfThePage(const VerbatimTable& table) {
    HighMask m = alwaysStops;
    for (int h = 0; h < 4; ++h) {
        const __m256i entries =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.data() + 128 + 32 * h));
        const std::uint64_t zero = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(entries, _mm256_setzero_si256())));
        (h < 2 ? m.low : m.high) |= zero << (32 * (h % 2));
    }
    // Of the entries that are 0, only fnt_num's make a stop beyond the class tables' own.
    constexpr HighMask fontNumbers = [] {
        HighMask f;
        for (int op = 128; op < 256; ++op)
            if (fontNumber[static_cast<std::size_t>(op)]) f.set(op);
        return f;
    }();
    const auto low = static_cast<long long>((m.low & fontNumbers.low) | alwaysStops.low);
    const auto high = static_cast<long long>((m.high & fontNumbers.high) | alwaysStops.high);
    return _mm256_setr_epi64x(low, high, low, high);
}

// The classes of 64 bytes, as the kernel asks for them.
struct Avx2Classes {
    __m256i stopsOfPage;
    FOLIMAR_AVX2 void operator()(const std::uint8_t* at, Chunk& c) const {
        const HalfChunk low = classify32(at, stopsOfPage);
        const HalfChunk high = classify32(at + 32, stopsOfPage);
        c.bit[0] = low.bit0 | high.bit0 << 32;
        c.bit[1] = low.bit1 | high.bit1 << 32;
        c.bit[2] = low.bit2 | high.bit2 << 32;
        c.bit[3] = low.bit3 | high.bit3 << 32;
    }
};

template <class Points> FOLIMAR_AVX2_INLINE VerbatimRun find(const RunQuery& q, Points& points) {
    const Avx2Classes classify{stopsOfThePage(q.table)};
    return findRun(q, classify, points);
}

} // namespace

bool avx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

FOLIMAR_AVX2 VerbatimRun avx2(const RunQuery& query) {
    NoKernelPoints none;
    return find(query, none);
}

FOLIMAR_AVX2 VerbatimRun avx2(const RunQuery& query, KernelPoints& points) {
    return find(query, points);
}

#endif

} // namespace folimar::run_finders
