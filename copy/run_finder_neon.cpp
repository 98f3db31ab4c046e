#include "copy/run_finders.hpp"

#if defined(FOLIMAR_NEON_FINDER)
#include "copy/run_kernel.hpp"

#include <arm_neon.h>
#endif

namespace folimar::run_finders {

#if defined(FOLIMAR_NEON_FINDER)

namespace {

using namespace run_kernel;

// The classes of opcodes 128..191 and 192..255, fnt_num's taken as plain: two tables of 64
// bytes, which a table look-up of four registers reads whole.
struct ClassTables {
    std::uint8_t from128[64];
    std::uint8_t from192[64];
};

constexpr ClassTables classTables = [] {
    ClassTables t{};
    for (int i = 0; i < 64; ++i) {
        t.from128[i] = commandClass[static_cast<std::size_t>(128 + i)];
        t.from192[i] = commandClass[static_cast<std::size_t>(192 + i)];
    }
    return t;
}();

// 0xFF for each of the 64 opcodes from first on that is fnt_num.
struct FontNumbers {
    std::uint8_t from128[64];
    std::uint8_t from192[64];
};

constexpr FontNumbers fontNumbers = [] {
    FontNumbers f{};
    for (int i = 0; i < 64; ++i) {
        f.from128[i] = fontNumber[static_cast<std::size_t>(128 + i)] ? 0xFF : 0;
        f.from192[i] = fontNumber[static_cast<std::size_t>(192 + i)] ? 0xFF : 0;
    }
    return f;
}();

// The page's classes of 64 opcodes from table position first on: each fnt_num whose font is
// not out is a stop.
uint8x16x4_t classesForThePage(const std::uint8_t* classes, const std::uint8_t* numbers,
                               const std::uint8_t* entries) {
    uint8x16x4_t t;
    for (int r = 0; r < 4; ++r) {
        const uint8x16_t base = vld1q_u8(classes + 16 * r);
        const uint8x16_t unwritten =
            vandq_u8(vld1q_u8(numbers + 16 * r), vceqzq_u8(vld1q_u8(entries + 16 * r)));
        t.val[r] = vbslq_u8(unwritten, vdupq_n_u8(classStop), base);
    }
    return t;
}

// A bit for each of the 64 bytes of four registers whose class has the bit of mask.
FOLIMAR_KERNEL_INLINE std::uint64_t bitsOf(const uint8x16_t (&classes)[4], std::uint8_t mask) {
    static constexpr std::uint8_t placeValues[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                     1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t places = vld1q_u8(placeValues);
    const uint8x16_t m = vdupq_n_u8(mask);
    uint8x16_t v[4];
    for (int r = 0; r < 4; ++r)
        v[r] = vandq_u8(vtstq_u8(classes[r], m), places);
    // Pairwise sums of the place values leave one byte for each eight bytes, in order.
    const uint8x16_t sum = vpaddq_u8(vpaddq_u8(v[0], v[1]), vpaddq_u8(v[2], v[3]));
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(sum, sum)), 0);
}

struct NeonClasses {
    uint8x16x4_t from128;
    uint8x16x4_t from192;

    explicit NeonClasses(const VerbatimTable& table)
        : from128(classesForThePage(classTables.from128, fontNumbers.from128, table.data() + 128)),
          from192(classesForThePage(classTables.from192, fontNumbers.from192, table.data() + 192)) {
    }

    FOLIMAR_KERNEL_INLINE void operator()(const std::uint8_t* at, Chunk& c) const {
        uint8x16_t classes[4];
        for (int r = 0; r < 4; ++r) {
            const uint8x16_t v = vld1q_u8(at + 16 * r);
            // An index past the table's 64 bytes looks up 0, the class of a plain command:
            // below 128 both differences are past it.
            classes[r] = vorrq_u8(vqtbl4q_u8(from128, vsubq_u8(v, vdupq_n_u8(128))),
                                  vqtbl4q_u8(from192, vsubq_u8(v, vdupq_n_u8(192))));
        }
        for (int i = 0; i < 4; ++i)
            c.bit[static_cast<std::size_t>(i)] = bitsOf(classes, classBit(i));
    }
};

template <class Points> VerbatimRun find(const RunQuery& q, Points& points) {
    const NeonClasses classify(q.table);
    return findRun(q, classify, points);
}

} // namespace

VerbatimRun neon(const RunQuery& query) {
    NoKernelPoints none;
    return find(query, none);
}

VerbatimRun neon(const RunQuery& query, KernelPoints& points) {
    return find(query, points);
}

#endif

} // namespace folimar::run_finders
