#include "output/verbatim_length.hpp"
#include "output/verbatim_run.hpp"
#include "output/verbatim_walk.hpp"
#include "structure/dvi_opcodes.hpp"

// A build may leave the finder out (FOLIMAR_AVX2=OFF); the stepwise finder then does all.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(FOLIMAR_WITHOUT_AVX2)
#define FOLIMAR_AVX2_FINDER 1
#include <immintrin.h>

#include <array>
#include <bit>
#endif

namespace folimar {

#if defined(FOLIMAR_AVX2_FINDER)

// Only this file is built for AVX2: the program runs on any x86-64 and calls it only where the
// processor has it.
#define FOLIMAR_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
// The helpers of the finder's loop, which must not become calls.
#define FOLIMAR_AVX2_INLINE __attribute__((target("avx2,bmi,bmi2,popcnt"), always_inline)) inline

namespace {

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

std::uint8_t commandClass(int op) {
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

// The four bits of each of the 64 bytes' class: bit[i] holds class bit i of every byte.
struct Chunk {
    std::array<std::uint64_t, 4> bit{};
};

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

FOLIMAR_AVX2_INLINE void classify32(const std::uint8_t* at, const ClassTables& tables,
                                    __m256i unwritten, int shift, Chunk& chunk) {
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

    chunk.bit[0] |= classBitMask<0>(classes) << shift;
    chunk.bit[1] |= classBitMask<1>(classes) << shift;
    chunk.bit[2] |= classBitMask<2>(classes) << shift;
    chunk.bit[3] |= classBitMask<3>(classes) << shift;
}

// What the classes say of each byte, a mask for each.
struct Commands {
    std::uint64_t other, stop, push, pop;
};

FOLIMAR_AVX2_INLINE Commands commandsOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0 | b1 | b2 | b3, b1 & b2 & ~b0, b1 & ~(b0 | b2), b2 & ~(b0 | b1)};
}

// The starts whose commands reach 1, 2, 3, 4 and 8 bytes past them: lengths 2 and more, 3 and
// more, 4 and more, 5 and more, and 9 (the rules).
struct Reach {
    std::uint64_t one, two, three, four, eight;
};

FOLIMAR_AVX2_INLINE Reach reachOf(const Chunk& c) {
    const auto& [b0, b1, b2, b3] = c.bit;
    return {b0, b0 & (b1 | b3), b0 & (b2 | b3), b0 & b3, b0 & b3 & ~b2};
}

// The bytes that the parameters of the commands starting at starts cover.
template <bool withRules>
FOLIMAR_AVX2_INLINE std::uint64_t covered(std::uint64_t starts, const Reach& r) {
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
FOLIMAR_AVX2_INLINE std::uint64_t findStarts(std::uint64_t other, const Reach& r, int& rounds) {
    std::uint64_t starts = other & ~covered<withRules>(other, r);
    for (;;) {
        const std::uint64_t next = other & ~covered<withRules>(starts, r);
        if (next == starts || ++rounds == maxRounds) return starts;
        starts = next;
    }
}

// The same past the chunk's end: bit 0 is the byte after it.
FOLIMAR_AVX2_INLINE std::uint64_t coveredPastEnd(std::uint64_t starts, const Reach& r) {
    const std::uint64_t rules = starts & r.eight;
    return (starts & r.one) >> 63 | (starts & r.two) >> 62 | (starts & r.three) >> 61 |
           (starts & r.four) >> 60 | rules >> 59 | rules >> 58 | rules >> 57 | rules >> 56;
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

} // namespace

bool avx2RunFinderAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

FOLIMAR_AVX2
VerbatimRun verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                                  const VerbatimTable& table, const FontWritten& fontWritten) {
    static const ClassTables tables = makeClassTables();
    VerbatimWalk walk(bytes, available, nesting, table, fontWritten);
    std::size_t length = 0;
    // Every command starting in a chunk lies whole in the bytes, so no start needs that test.
    if (available < chunkSize + longestVerbatim) {
        walk.walkTo(length, available);
        return {length, walk.nesting()};
    }
    const __m256i unwritten = unwrittenFonts(table);
    while (available - length >= chunkSize + longestVerbatim) {
        const std::uint8_t* at = bytes + length;
        Chunk c;
        classify32(at, tables, unwritten, 0, c);
        classify32(at + 32, tables, unwritten, 32, c);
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
        if (stops != 0 && !walk.step(length)) return {length, walk.nesting()};
    }
    walk.walkTo(length, available);
    return {length, walk.nesting()};
}

#else

bool avx2RunFinderAvailable() {
    return false;
}

VerbatimRun verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                                  const VerbatimTable& table, const FontWritten& fontWritten) {
    return verbatimRunLengthStepwise(bytes, available, nesting, table, fontWritten);
}

#endif

} // namespace folimar
