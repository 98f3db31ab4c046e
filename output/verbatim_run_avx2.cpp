#include "output/verbatim_run.hpp"

// A build may leave the finder out (FOLIMAR_AVX2=OFF); the stepwise finder then does all.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(FOLIMAR_WITHOUT_AVX2)
#define FOLIMAR_AVX2_FINDER 1
#include "output/verbatim_steps.hpp"

#include <algorithm>
#include <cstring>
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

using namespace verbatim_steps;

// For each opcode 128..255, bit (op >> 4) - 8 of entry op & 15: set where the opcode is not a
// plain command. A byte shuffle looks the entries up by the low four bits, another the bit by
// the high four.
FOLIMAR_AVX2_INLINE __m256i otherByLowBits(const VerbatimTable& table) {
    __m128i entries = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (int high = 8; high < 16; ++high) {
        const __m128i lengths =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * high));
        const __m128i bit = _mm_set1_epi8(static_cast<char>(1 << (high - 8)));
        entries = _mm_or_si128(entries, _mm_andnot_si128(_mm_cmpeq_epi8(lengths, one), bit));
    }
    // push and pop are one byte long but change the nesting.
    static_assert(dvi::push >> 4 == 8 && dvi::pop >> 4 == 8);
    alignas(16) std::uint8_t nesting[16] = {};
    nesting[dvi::push & 15] = 1;
    nesting[dvi::pop & 15] = 1;
    entries = _mm_or_si128(entries, _mm_load_si128(reinterpret_cast<const __m128i*>(nesting)));
    return _mm256_broadcastsi128_si256(entries);
}

// The steps' entries for the page's fonts, from 128 on: as stepEntry gives them, four at a
// time. The nesting's part does not change from page to page.
constexpr std::array<std::int64_t, 256> makeNestingEntries() {
    std::array<std::int64_t, 256> entries{};
    entries[dvi::push] = stepEntry(dvi::push, 0);
    entries[dvi::pop] = stepEntry(dvi::pop, 0);
    return entries;
}
constexpr std::array<std::int64_t, 256> nestingEntries = makeNestingEntries();

FOLIMAR_AVX2_INLINE void fillStepTable(const VerbatimTable& verbatimTable, StepTable& table) {
    const __m256i zero = _mm256_setzero_si256();
    // The entry of any command with no length here, such as eop.
    const __m256i walk = _mm256_set1_epi64x(stepEntry(dvi::eop, 0));
    for (int op = 128; op < 256; op += 4) {
        std::uint32_t four;
        std::memcpy(&four, verbatimTable.data() + op, sizeof four);
        const __m256i n = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(four)));
        const __m256i nesting =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nestingEntries.data() + op));
        // push and pop have a length.
        const __m256i stop = _mm256_and_si256(_mm256_cmpeq_epi64(n, zero), walk);
        _mm256_store_si256(reinterpret_cast<__m256i*>(table.entry.data() + op),
                           _mm256_add_epi64(_mm256_add_epi64(n, nesting), stop));
    }
}

// The step entries and the other commands' look-up made from a page's table, kept for the
// next run: a page's table changes only where a font is first used, so most runs find it as
// it was, and making them for each run cost 2 % of its instructions. Each thread that copies or
// scans pages has its own.
struct PageTables {
    alignas(32) std::array<std::uint8_t, 128> madeFrom{}; // the table's lengths from 128 on
    bool made = false;
    StepTable steps;
    __m256i byLow;
};
thread_local PageTables pageTables;

FOLIMAR_AVX2_INLINE PageTables& tablesFor(const VerbatimTable& table) {
    PageTables& t = pageTables;
    __m256i same = _mm256_set1_epi8(-1);
    for (std::size_t k = 0; k < 128; k += 32) {
        const __m256i now =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table.data() + 128 + k));
        const __m256i before =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(t.madeFrom.data() + k));
        same = _mm256_and_si256(same, _mm256_cmpeq_epi8(now, before));
    }
    if (!t.made || _mm256_movemask_epi8(same) != -1) {
        std::memcpy(t.madeFrom.data(), table.data() + 128, t.madeFrom.size());
        fillStepTable(table, t.steps);
        t.byLow = otherByLowBits(table);
        t.made = true;
    }
    return t;
}

// The bytes that tell the other commands from the plain ones, in the registers of the loop.
struct ClassConstants {
    __m256i byLow;
    __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i lowFour = _mm256_set1_epi8(15);
    __m256i bitValues = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, //
                                         1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    __m256i carry = _mm256_set1_epi8(0x7F);
};

// The loops are written out, since compilers add a test and a register clear to each step,
// and keep the two numbers of the state apart: a third more. The pieces of text below take
// the names of a walker's operands, and the table's free entries by their offsets. A line
// ends in // where the format would otherwise run the pieces together.
#define FOLIMAR_TABLE(slot) FOLIMAR_TABLE_AT(slot)
#define FOLIMAR_TABLE_AT(slot) #slot "*8(%[table])"
#define FOLIMAR_ALL_BITS FOLIMAR_TABLE(0)
#define FOLIMAR_WALK_MARK FOLIMAR_TABLE(3)
#define FOLIMAR_BYTES_END FOLIMAR_TABLE(4)
#define FOLIMAR_SPECIALS FOLIMAR_TABLE(5)
static_assert(StepTable::allBits == 0 && StepTable::walkMark == 3 && StepTable::bytesEnd == 4 &&
              StepTable::specials == 5);

// A step: the command's place into the state's low byte, its opcode's entry added; a state
// above the limit goes to stop. bzhi reads the low byte, the end: from 64 on it keeps every
// bit, and no bit of the chunk is left.
#define FOLIMAR_STEP(at, other, state, limit, stop)                                                \
    "tzcnt %[" #other "], %[i]\n\t"                                                                \
    "movzbl (%[" #at "], %[i]), %k[op]\n\t"                                                        \
    "movb %b[i], %b[" #state "]\n\t"                                                               \
    "add (%[table], %[op], 8), %[" #state "]\n\t"                                                  \
    "cmp %[" #limit "], %[" #state "]\n\t"                                                         \
    "ja " stop "\n\t"                                                                              \
    "bzhi %[" #state "], " FOLIMAR_ALL_BITS ", %[op]\n\t"                                          \
    "andn %[" #other "], %[op], %[" #other "]\n\t"
// Where a step stopped at xxx1, the special of text, and specials go out in runs: its length
// byte gives its end, which must lie in the bytes and fit the state's low byte. Then on to
// step, or to next where no bit of the chunk is left; else to stopped, the state as it was.
#define FOLIMAR_SPECIAL(at, other, state, stopped, step, next)                                     \
    "cmp $239, %k[op]\n\t"                                                                         \
    "jne " stopped "\n\t"                                                                          \
    "cmpq $0, " FOLIMAR_SPECIALS "\n\t"                                                            \
    "je " stopped "\n\t"                                                                           \
    "movzbl 1(%[" #at "], %[i]), %k[op]\n\t"                                                       \
    "lea 2(%[i], %[op]), %[op]\n\t"                                                                \
    "cmp $255, %[op]\n\t"                                                                          \
    "ja " stopped "\n\t"                                                                           \
    "add %[" #at "], %[op]\n\t"                                                                    \
    "cmp " FOLIMAR_BYTES_END ", %[op]\n\t"                                                         \
    "ja " stopped "\n\t"                                                                           \
    "sub %[" #at "], %[op]\n\t"                                                                    \
    "sub " FOLIMAR_WALK_MARK ", %[" #state "]\n\t"                                                 \
    "movb %b[op], %b[" #state "]\n\t"                                                              \
    "bzhi %[" #state "], " FOLIMAR_ALL_BITS ", %[op]\n\t"                                          \
    "andn %[" #other "], %[op], %[" #other "]\n\t"                                                 \
    "jnz " step "\n\t"                                                                             \
    "jmp " next "\n"
// The next chunk starts past what the last command covers of it, the state's low byte less
// 64, or at 0; past last the walk is done.
#define FOLIMAR_NEXT_CHUNK(at, state, last, done)                                                  \
    "subb $64, %b[" #state "]\n\t"                                                                 \
    "sbb %k[op], %k[op]\n\t"                                                                       \
    "not %k[op]\n\t"                                                                               \
    "andb %b[op], %b[" #state "]\n\t"                                                              \
    "add $64, %[" #at "]\n\t"                                                                      \
    "cmp %[" #last "], %[" #at "]\n\t"                                                             \
    "ja " done "\n\t"
// A chunk's bits: a byte from 128 on is flipped to 0..127, looked up by its low four bits in
// byLow, and the bit of its high four kept; any bit left carries into bit 7, which the byte
// mask takes. Below 128 the flip sets bit 7, and the shuffle gives 0. Then less what the
// command before covers, setting the zero flag where no bit is left. i serves for the high
// half's bits: no step stands in between.
#define FOLIMAR_HALF_CHUNK(at, offset, mask)                                                       \
    "vpxor " offset "(%[" #at "]), %[flip], %[v]\n\t"                                              \
    "vpshufb %[v], %[byLow], %[w]\n\t"                                                             \
    "vpsrlw $4, %[v], %[v]\n\t"                                                                    \
    "vpand %[lowFour], %[v], %[v]\n\t"                                                             \
    "vpshufb %[v], %[bitValues], %[v]\n\t"                                                         \
    "vpand %[v], %[w], %[w]\n\t"                                                                   \
    "vpaddusb %[carry], %[w], %[w]\n\t"                                                            \
    "vpmovmskb %[w], %k[" #mask "]\n\t"
#define FOLIMAR_CHUNK_BITS(at, other, state)                                                       \
    FOLIMAR_HALF_CHUNK(at, "", other)                                                              \
    FOLIMAR_HALF_CHUNK(at, "32", i)                                                                \
    "shl $32, %[i]\n\t"                                                                            \
    "or %[i], %[" #other "]\n\t"                                                                   \
    "bzhi %[" #state "], " FOLIMAR_ALL_BITS ", %[op]\n\t"                                          \
    "andn %[" #other "], %[op], %[" #other "]\n\t"

#define FOLIMAR_CLASS_OPERANDS                                                                     \
    [byLow] "x"(c.byLow), [flip] "x"(c.flip), [lowFour] "x"(c.lowFour),                            \
        [bitValues] "x"(c.bitValues), [carry] "x"(c.carry)

// What the loops read of a walker and of the table, as locals: operands in memory then need
// no register of their own.
struct Bounds {
    const std::uint8_t* last;
    std::int64_t limit;
};

// Steps the walker through its chunks until a step takes its state above its limit: other
// then holds the chunk's bits left from the command's place i on. Where no such command
// comes, at ends past last. With classify, the chunk at is looked at first; else other holds
// its bits left.
FOLIMAR_AVX2_INLINE void takeSteps(Walker& walker, std::uint64_t& i, const StepTable& table,
                                   const ClassConstants& c) {
    const Bounds bounds{walker.last, table.entry[walker.limitSlot]};
    const std::uint64_t classify = walker.classify ? 1 : 0;
    std::uint64_t op;
    __m256i v;
    __m256i w;
    asm("cmpq $0, %[classify]\n\t"
        "jne 3f\n\t"
        "test %[other], %[other]\n\t"
        "jz 4f\n"
        "1:\n\t"                                    //
        FOLIMAR_STEP(at, other, state, limit, "5f") //
        "jnz 1b\n"
        "4:\n\t"                                  //
        FOLIMAR_NEXT_CHUNK(at, state, last, "2f") //
        "3:\n\t"                                  //
        FOLIMAR_CHUNK_BITS(at, other, state)      //
        "jnz 1b\n\t"
        "jmp 4b\n"
        "5:\n\t"                                            //
        FOLIMAR_SPECIAL(at, other, state, "2f", "1b", "4b") //
        "2:"
        : [at] "+r"(walker.at), [other] "+r"(walker.other), [state] "+q"(walker.state),
          [i] "=&q"(i), [op] "=&q"(op), [v] "=&x"(v), [w] "=&x"(w)
        : [last] "m"(bounds.last), [limit] "m"(bounds.limit), [classify] "m"(classify),
          [table] "r"(table.entry.data()), FOLIMAR_CLASS_OPERANDS
        : "cc", "memory");
    walker.classify = false;
}

// Brings the walker to a chunk with bits left, or past its last chunk.
FOLIMAR_AVX2_INLINE void makeReady(Walker& walker, const StepTable& table,
                                   const ClassConstants& c) {
    const Bounds bounds{walker.last, 0};
    const std::uint64_t classify = walker.classify ? 1 : 0;
    std::uint64_t i;
    std::uint64_t op;
    __m256i v;
    __m256i w;
    asm("cmpq $0, %[classify]\n\t"
        "jne 3f\n\t"
        "test %[other], %[other]\n\t"
        "jnz 2f\n"
        "4:\n\t"                                  //
        FOLIMAR_NEXT_CHUNK(at, state, last, "2f") //
        "3:\n\t"                                  //
        FOLIMAR_CHUNK_BITS(at, other, state)      //
        "jz 4b\n"
        "2:"
        : [at] "+r"(walker.at), [other] "+r"(walker.other), [state] "+q"(walker.state),
          [i] "=&q"(i), [op] "=&q"(op), [v] "=&x"(v), [w] "=&x"(w)
        : [last] "m"(bounds.last), [classify] "m"(classify), [table] "r"(table.entry.data()),
          FOLIMAR_CLASS_OPERANDS
        : "cc", "memory");
    walker.classify = false;
}

// Which walker the two walkers' loop stopped for, and why.
enum class Side { aStopped, bStopped, aDone, bDone };

// Steps two walkers one step each in turn: each one's steps wait on the one before, and the
// other's fill the wait. Comes back as soon as either stops or is done, i being the stopped
// one's place. Both must have bits left, but for the one that stopped last, resumed, which
// may have none.
FOLIMAR_AVX2_INLINE Side takeStepsSideBySide(Walker& a, Walker& b, Side resumed, std::uint64_t& i,
                                             const StepTable& table, const ClassConstants& c) {
    const Bounds boundsA{a.last, table.entry[a.limitSlot]};
    const Bounds boundsB{b.last, table.entry[b.limitSlot]};
    const auto resumedB = static_cast<std::uint64_t>(resumed == Side::bStopped);
    std::uint64_t op;
    __m256i v;
    __m256i w;
    asm("cmpq $0, %[resumedB]\n\t"
        "jne 12f\n\t"
        "test %[otherA], %[otherA]\n\t"
        "jz 6f\n"
        "1:\n\t"                                         //
        FOLIMAR_STEP(atA, otherA, stateA, limitA, "13f") //
        "jz 6f\n"
        "2:\n\t"                                         //
        FOLIMAR_STEP(atB, otherB, stateB, limitB, "14f") //
        "jnz 1b\n"
        "8:\n\t"                                     //
        FOLIMAR_NEXT_CHUNK(atB, stateB, lastB, "9f") //
        FOLIMAR_CHUNK_BITS(atB, otherB, stateB)      //
        "jz 8b\n\t"
        "jmp 1b\n"
        "6:\n\t"                                      //
        FOLIMAR_NEXT_CHUNK(atA, stateA, lastA, "10f") //
        FOLIMAR_CHUNK_BITS(atA, otherA, stateA)       //
        "jz 6b\n\t"
        "jmp 2b\n"
        "12:\n\t"
        "test %[otherB], %[otherB]\n\t"
        "jnz 2b\n\t"
        "jmp 8b\n"
        "13:\n\t"                                              //
        FOLIMAR_SPECIAL(atA, otherA, stateA, "5f", "2b", "6b") //
        "14:\n\t"                                              //
        FOLIMAR_SPECIAL(atB, otherB, stateB, "7f", "1b", "8b") //
        // Why it came back, in op.
        "5:\n\t"
        "mov $0, %k[op]\n\t"
        "jmp 11f\n"
        "7:\n\t"
        "mov $1, %k[op]\n\t"
        "jmp 11f\n"
        "10:\n\t"
        "mov $2, %k[op]\n\t"
        "jmp 11f\n"
        "9:\n\t"
        "mov $3, %k[op]\n"
        "11:"
        : [atA] "+r"(a.at), [otherA] "+r"(a.other), [stateA] "+q"(a.state), [atB] "+r"(b.at),
          [otherB] "+r"(b.other), [stateB] "+q"(b.state), [i] "=&q"(i), [op] "=&q"(op),
          [v] "=&x"(v), [w] "=&x"(w)
        : [lastA] "m"(boundsA.last), [lastB] "m"(boundsB.last), [limitA] "m"(boundsA.limit),
          [limitB] "m"(boundsB.limit), [resumedB] "m"(resumedB), [table] "r"(table.entry.data()),
          FOLIMAR_CLASS_OPERANDS
        : "cc", "memory");
    static_assert(static_cast<int>(Side::aStopped) == 0 && static_cast<int>(Side::bStopped) == 1 &&
                  static_cast<int>(Side::aDone) == 2 && static_cast<int>(Side::bDone) == 3);
    return static_cast<Side>(op);
}

// A walker from the chunk at first up to the one at last.
Walker walkerOver(const std::uint8_t* first, const std::uint8_t* last, std::uint64_t state,
                  std::int32_t deepest, std::size_t limitSlot) {
    Walker w;
    w.at = first;
    w.last = last;
    w.state = state;
    w.deepest = deepest;
    w.limitSlot = limitSlot;
    return w;
}

} // namespace

bool avx2RunFinderAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

namespace {

// Runs of this many chunks or more are walked in two halves side by side.
constexpr std::size_t chunksForTwoWalkers = 16;

// The chunk the second half starts at: near the middle, after bytes that no command with
// parameters starts among (plain ones, push and pop), where one can be found. A command that
// ends past the chunk's start mostly starts there, and the halves then need not meet further
// on.
std::size_t middleChunk(const std::uint8_t* bytes, std::size_t chunks, const VerbatimTable& table) {
    const std::size_t middle = chunks / 2;
    for (const std::size_t k : {middle, middle + 1, middle - 1, middle + 2}) {
        const std::uint8_t* before = bytes + k * chunkSize - (longestVerbatim - 1);
        bool plain = true;
        for (std::size_t j = 0; j + 1 < longestVerbatim; ++j)
            plain = plain && table[before[j]] == 1;
        if (plain) return k;
    }
    return middle;
}

// Walks w on its own to its end: false where the run ends first, with the run in ended.
FOLIMAR_AVX2_INLINE bool walkAlone(const StepsRun& run, Walker& w, const ClassConstants& c,
                                   VerbatimRun& ended) {
    while (w.at <= w.last) {
        std::uint64_t i;
        takeSteps(w, i, run.table, c);
        if (w.at > w.last) break;
        if (!takeStop(run, w, i, ended)) return false;
    }
    return true;
}

// Walks a and b side by side while both go on, then each on its own. False where a's part
// ends the run, with the run in ended; bEnded where b's does, with b's end in bEnd. bFirst
// gets the bits of b's first chunk, as no command before covers them (none, where it has
// none).
FOLIMAR_AVX2_INLINE bool walkSideBySide(const StepsRun& run, Walker& a, Walker& b,
                                        const ClassConstants& c, VerbatimRun& ended, bool& bEnded,
                                        VerbatimRun& bEnd, std::uint64_t& bFirst) {
    const std::uint8_t* const bStart = b.at;
    makeReady(a, run.table, c);
    makeReady(b, run.table, c);
    bFirst = b.at == bStart ? b.other : 0;
    Side side = Side::aStopped;
    while (a.at <= a.last && b.at <= b.last) {
        std::uint64_t i;
        side = takeStepsSideBySide(a, b, side, i, run.table, c);
        if (side == Side::aStopped) {
            if (!takeStop(run, a, i, ended)) return false;
        } else if (side == Side::bStopped && !takeStop(run, b, i, bEnd)) {
            bEnded = true;
            b.at = b.last + chunkSize;
        }
    }
    if (!walkAlone(run, a, c, ended)) return false;
    if (!bEnded && !walkAlone(run, b, c, bEnd)) bEnded = true;
    return true;
}

// The walk goes on one command after another from where w's last chunk leaves off, past its
// last chunk, with the nesting there.
VerbatimRun walkTheRest(VerbatimWalk& walk, const StepsRun& run, const Walker& w, Nesting nesting,
                        std::size_t available) {
    std::size_t length = static_cast<std::size_t>(w.at - run.bytes) + (w.state & endMask);
    walk.nesting() = nesting;
    walk.walkTo(length, available);
    return {length, walk.nesting()};
}

} // namespace

FOLIMAR_AVX2
VerbatimRun verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                                  const VerbatimTable& table, const FontWritten& fontWritten,
                                  bool specialsInRuns) {
    VerbatimWalk walk(bytes, available, nesting, table, fontWritten, specialsInRuns);
    const std::int64_t headroom = std::int64_t{nesting.deepest} - nesting.depth;
    std::size_t length = 0;
    if (nesting.depth < 0 || headroom < 0 || nesting.deepest >= deepestForSteps ||
        available >= longestForSteps)
        return verbatimRunLengthStepwise(bytes, available, nesting, table, fontWritten,
                                         specialsInRuns);
    if (available < chunkSize + longestVerbatim) {
        walk.walkTo(length, available);
        return {length, walk.nesting()};
    }
    PageTables& tables = tablesFor(table);
    StepTable& steps = tables.steps;
    steps.setFree(bytes + available, specialsInRuns);
    const StepsRun run{bytes, walk, steps};
    const ClassConstants constants{tables.byLow};
    // Every command starting in a chunk lies whole in the bytes.
    const std::size_t chunks = (available - longestVerbatim) / chunkSize;
    const std::uint8_t* const last = bytes + (chunks - 1) * chunkSize;
    Walker a =
        walkerOver(bytes, last, stateOf(headroom, 0), nesting.deepest, StepTable::firstLimit);
    a.setLimit(steps);
    VerbatimRun ended;
    if (chunks >= chunksForTwoWalkers) {
        // The second half is walked from its first chunk as if a command started there, and
        // its nesting counted from there. Where the first half's walk comes to the same
        // commands there, that is the walk; else the first half's goes on over it.
        const std::uint8_t* const middle = bytes + middleChunk(bytes, chunks, table) * chunkSize;
        a.last = middle - chunkSize;
        Walker b = walkerOver(middle, last, stateOf(0, 0), 0, StepTable::secondLimit);
        b.fromUnknownNesting = true;
        b.setLimit(steps);
        bool bEnded = false;
        VerbatimRun bEnd;
        std::uint64_t bFirst = 0;
        if (!walkSideBySide(run, a, b, constants, ended, bEnded, bEnd, bFirst)) return ended;
        // A command of the first half that reaches into the middle chunk covers no byte the
        // second half's walk took for a command there: both walks are then the same from it.
        const std::int32_t depth = a.depth();
        if (a.at == middle && (a.state & endMask) < chunkSize && from(bFirst, a.state) == bFirst &&
            depth >= b.floor) {
            // b's depths and deepest depth, from a's depth at the middle.
            const std::int32_t offset = depth - b.floor;
            const Nesting bNesting = bEnded ? bEnd.nesting : Nesting{b.depth(), b.deepest};
            const Nesting n{offset + bNesting.depth,
                            std::max(a.deepest, offset + bNesting.deepest)};
            if (bEnded) return {bEnd.length, n};
            return walkTheRest(walk, run, b, n, available);
        }
        a.last = last;
        a.classify = true;
    }
    if (!walkAlone(run, a, constants, ended)) return ended;
    return walkTheRest(walk, run, a, Nesting{a.depth(), a.deepest}, available);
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
