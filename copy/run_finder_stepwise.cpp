#include "copy/run_finders.hpp"

#include "copy/run_kernel.hpp"

#include <cstring>

namespace folimar::run_finders {

namespace {

using namespace run_kernel;

// The portable classifier looks each byte up in turn: its entry holds the opcode's class bit i
// at bit 16 i, so that the entries of 16 bytes, each shifted by its place, add up to the four
// class masks of those bytes side by side.
using SpreadTable = std::array<std::uint64_t, 256>;

constexpr std::uint64_t spread(std::uint8_t cls) {
    std::uint64_t s = 0;
    for (int i = 0; i < 4; ++i)
        if ((cls & classBit(i)) != 0) s |= std::uint64_t{1} << (16 * i);
    return s;
}

// The table of a page: a fnt_num of a font not out is a stop.
void makeSpreadTable(const VerbatimTable& table, SpreadTable& into) {
    for (int op = 0; op < 256; ++op) {
        const auto o = static_cast<std::size_t>(op);
        const bool unwritten = fontNumber[o] && table[o] == 0;
        into[o] = spread(unwritten ? classStop : commandClass[o]);
    }
}

// The table is made again only where the page's table has changed since the last run on this
// thread: fonts come out only now and then.
struct KeptSpread {
    VerbatimTable key{};
    SpreadTable spread{};
    bool made = false;
};

const SpreadTable& spreadTableOf(const VerbatimTable& table) {
    thread_local KeptSpread kept;
    if (!kept.made || std::memcmp(kept.key.data(), table.data(), table.size()) != 0) {
        makeSpreadTable(table, kept.spread);
        kept.key = table;
        kept.made = true;
    }
    return kept.spread;
}

struct PortableClasses {
    const SpreadTable& spread;

    FOLIMAR_KERNEL_INLINE void operator()(const std::uint8_t* at, Chunk& c) const {
        c.bit = {};
        for (int g = 0; g < 4; ++g) {
            const std::uint8_t* p = at + 16 * g;
            std::uint64_t sum = 0;
            for (int j = 0; j < 16; ++j)
                sum |= spread[p[j]] << j;
            for (int i = 0; i < 4; ++i)
                c.bit[static_cast<std::size_t>(i)] |= (sum >> (16 * i) & 0xFFFF) << (16 * g);
        }
    }
};

template <class Points> VerbatimRun find(const RunQuery& q, Points& points) {
    const PortableClasses classify{spreadTableOf(q.table)};
    return findRun(q, classify, points);
}

} // namespace

VerbatimRun stepwise(const RunQuery& query) {
    NoKernelPoints none;
    return find(query, none);
}

VerbatimRun stepwise(const RunQuery& query, KernelPoints& points) {
    return find(query, points);
}

} // namespace folimar::run_finders
