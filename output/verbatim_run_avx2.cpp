#include "output/verbatim_run.hpp"

// A build may leave the finder out (FOLIMAR_AVX2=OFF); the stepwise finder then does all.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(FOLIMAR_WITHOUT_AVX2)
#define FOLIMAR_AVX2_FINDER 1
#include "output/verbatim_chunks.hpp"

#include <immintrin.h>
#endif

namespace folimar {

#if defined(FOLIMAR_AVX2_FINDER)

// Only this file is built for AVX2: the program runs on any x86-64 and calls it only where the
// processor has it.
#define FOLIMAR_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The helpers of the finder's loop, which must not become calls.
#define FOLIMAR_AVX2_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline

namespace {

using namespace verbatim_chunks;

// Opcodes 128..175 in three tables of 16 for the byte shuffle, each twice (one a lane). From
// 176 on there are only fnt_num and commands for the walk, told apart by the page's mask.
struct ClassTables {
    alignas(32) std::uint8_t table[3][32];
};

ClassTables makeClassTables() {
    ClassTables t{};
    for (int h = 0; h < 3; ++h)
        for (int i = 0; i < 16; ++i) {
            t.table[h][i] = commandClass(128 + 16 * h + i);
            t.table[h][i + 16] = t.table[h][i];
        }
    return t;
}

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

// The four class bits of 32 bytes, a mask of 32 bits each.
struct HalfChunk {
    std::uint64_t bit0, bit1, bit2, bit3;
};

FOLIMAR_AVX2_INLINE HalfChunk classify32(const std::uint8_t* at, const ClassTables& tables,
                                         __m256i unwritten) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // op - 128 from 128 on; below, bit 7 is set.
    const __m256i y = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i table0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.table[0]));
    const __m256i table1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.table[1]));
    const __m256i table2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.table[2]));
    __m256i classes = _mm256_shuffle_epi8(table0, tableIndex(v, 128));
    classes = _mm256_or_si256(classes, _mm256_shuffle_epi8(table1, tableIndex(v, 144)));
    classes = _mm256_or_si256(classes, _mm256_shuffle_epi8(table2, tableIndex(v, 160)));

    // fnt_num of a font not out yet ends the run, and fnt1 and everything after it are for the
    // walk: bit op - 128 of the page's mask, in byte (op - 128) / 8. Both shuffles see bit 7
    // set below 128 and give 0 there; the one of the bit values takes the low four bits of
    // op - 128, so the values stand twice.
    const __m256i byteOfMask = _mm256_and_si256(_mm256_srli_epi16(y, 3), _mm256_set1_epi8(15));
    const __m256i bitValues =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, //
                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(unwritten, byteOfMask),
                                         _mm256_shuffle_epi8(bitValues, y));
    const __m256i noHit = _mm256_cmpeq_epi8(hit, _mm256_setzero_si256());
    classes = _mm256_or_si256(
        classes, _mm256_andnot_si256(noHit, _mm256_set1_epi8(static_cast<char>(classStop))));

    return {classBitMask<0>(classes), classBitMask<1>(classes), classBitMask<2>(classes),
            classBitMask<3>(classes)};
}

// The opcodes that need a look beyond what the class tables say: fnt_num whose selection does
// not go out as it stands, fnt1 and all after it. A bit for each opcode from 128 on, in both
// lanes.
FOLIMAR_AVX2_INLINE __m256i unwrittenFonts(const VerbatimTable& table) {
    std::uint64_t mask = 0;
    for (int h = 0; h < 2; ++h) {
        const __m256i entries = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(table.data() + dvi::fnt_num_0 + 32 * h));
        const auto zero = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(entries, _mm256_setzero_si256())));
        mask |= std::uint64_t{zero} << (32 * h);
    }
    // Font k's bit moves to that of opcode fnt_num_0 + k.
    constexpr int from128 = dvi::fnt_num_0 - 128;
    const auto low = static_cast<long long>(mask << from128);
    const auto high =
        static_cast<long long>(mask >> (64 - from128) | ~std::uint64_t{0} << (dvi::fnt1 - 192));
    return _mm256_setr_epi64x(low, high, low, high);
}

// The classes of 64 bytes, as findRunByChunks asks for them.
struct Avx2Classes {
    const ClassTables& tables;
    __m256i unwritten;
    FOLIMAR_AVX2 void operator()(const std::uint8_t* at, Chunk& c) const {
        const HalfChunk low = classify32(at, tables, unwritten);
        const HalfChunk high = classify32(at + 32, tables, unwritten);
        c.bit[0] = low.bit0 | high.bit0 << 32;
        c.bit[1] = low.bit1 | high.bit1 << 32;
        c.bit[2] = low.bit2 | high.bit2 << 32;
        c.bit[3] = low.bit3 | high.bit3 << 32;
    }
};

} // namespace

bool avx2RunFinderAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

FOLIMAR_AVX2
VerbatimRun verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                                  const VerbatimTable& table, const FontWritten& fontWritten,
                                  bool specialsInRuns) {
    static const ClassTables tables = makeClassTables();
    const Avx2Classes classify{tables, unwrittenFonts(table)};
    return findRunByChunks(bytes, available, nesting, table, fontWritten, specialsInRuns, classify);
}

#else

bool avx2RunFinderAvailable() {
    return false;
}

VerbatimRun verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                                  const VerbatimTable& table, const FontWritten& fontWritten,
                                  bool specialsInRuns) {
    return verbatimRunLengthStepwise(bytes, available, nesting, table, fontWritten, specialsInRuns);
}

#endif

} // namespace folimar
