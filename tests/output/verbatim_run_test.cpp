// The copier's run finder looks at many bytes at a time; these tests hold it to a plain walk
// over the same bytes, one command after another.

#include "output/opcode_length.hpp"
#include "output/verbatim_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace folimar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Fonts = std::array<bool, 256>;

struct Walked {
    std::size_t length;
    Nesting nesting;
};

// One command at a time, from the command lengths of the format.
Walked walkOneByOne(const Bytes& bytes, Nesting nesting, const Fonts& written) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t op = bytes[at];
        std::size_t n = 0;
        if (op >= 171 && op <= 234) {
            if (!written[op - 171u]) break;
            n = 1;
        } else if (op == 235) {
            if (at + 1 >= bytes.size() || bytes[at + 1] < 64 || !written[bytes[at + 1]]) break;
            n = 2;
        } else if (op >= 236 && op <= 238) {
            break; // fnt2..fnt4 are checked one by one
        } else {
            n = opcodeLength[op];
            if (n == 0) break;
        }
        if (n > bytes.size() - at) break;
        if (op == 141 && ++nesting.depth > nesting.deepest) nesting.deepest = nesting.depth;
        if (op == 142) {
            if (nesting.depth == 0) break;
            --nesting.depth;
        }
        at += n;
    }
    return {at, nesting};
}

Walked findRun(const Bytes& bytes, Nesting nesting, const Fonts& written) {
    const VerbatimTable table = verbatimTableFor(written);
    const std::size_t length = verbatimRunLength(bytes.data(), bytes.size(), nesting, table, written);
    return {length, nesting};
}

void expectSame(const Bytes& bytes, Nesting start, const Fonts& written) {
    const Walked expected = walkOneByOne(bytes, start, written);
    const Walked seen = findRun(bytes, start, written);
    ASSERT_EQ(seen.length, expected.length) << "on " << bytes.size() << " bytes";
    EXPECT_EQ(seen.nesting.depth, expected.nesting.depth);
    EXPECT_EQ(seen.nesting.deepest, expected.nesting.deepest);
}

Fonts writtenFonts(std::initializer_list<int> ks) {
    Fonts f{};
    for (const int k : ks) f[static_cast<std::size_t>(k)] = true;
    return f;
}

TEST(VerbatimRunTest, StopsWhereTheCopyMustLookAtACommand) {
    const Fonts written = writtenFonts({0, 70});
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t length;
        std::int32_t depth;
        std::int32_t deepest;
    };
    Bytes text(100, 'a');
    const std::vector<Case> cases = {
        {"all text", text, 100, 0, 0},
        {"a font not yet written", [&] { Bytes b = text; b[70] = 172; return b; }(), 70, 0, 0},
        {"a written font", [&] { Bytes b = text; b[70] = 171; return b; }(), 100, 0, 0},
        {"fnt1 below 64 is rewritten", [&] { Bytes b = text; b[66] = 235; b[67] = 0; return b; }(), 66, 0, 0},
        {"fnt1 of a written font above 63", [&] { Bytes b = text; b[66] = 235; b[67] = 70; return b; }(), 100, 0, 0},
        {"a special", [&] { Bytes b = text; b[80] = 239; return b; }(), 80, 0, 0},
        {"a pop with no push", [&] { Bytes b = text; b[65] = 142; return b; }(), 65, 0, 0},
        {"push, push, pop", [&] { Bytes b = text; b[3] = 141; b[68] = 141; b[90] = 142; return b; }(), 100, 1, 2},
        {"a move whose parameter looks like pops", [&] {
             Bytes b = text; b[62] = 146; b[63] = 142; b[64] = 142; b[65] = 142; b[66] = 142; return b; }(), 100, 0, 0},
        {"a rule running past the end", [&] { Bytes b = text; b[95] = 132; return b; }(), 95, 0, 0},
        {"eop", [&] { Bytes b = text; b[17] = 140; return b; }(), 17, 0, 0},
    };
    for (const Case& c : cases) {
        const Walked seen = findRun(c.bytes, Nesting{}, written);
        EXPECT_EQ(seen.length, c.length) << c.what;
        EXPECT_EQ(seen.nesting.depth, c.depth) << c.what;
        EXPECT_EQ(seen.nesting.deepest, c.deepest) << c.what;
        expectSame(c.bytes, Nesting{}, written);
    }
}

// Random command streams of every length around the chunk sizes, with the commands of text
// mixed in the proportions that make most of the runs end at different places.
TEST(VerbatimRunTest, AgreesWithTheOneByOneWalkOnRandomCommands) {
    std::mt19937 random(20261222);
    const std::array<std::uint8_t, 28> common = {'a', 'e', 'z', 'a', 'e', 'z', 0, 127, 128, 131, 132, 137, 138, 141,
                                                 141, 142, 143, 146, 147, 150, 152, 161, 166, 170, 171, 172, 235, 'q'};
    std::size_t longRuns = 0;
    for (int round = 0; round < 4000; ++round) {
        Fonts written{};
        for (std::size_t k = 0; k < written.size(); ++k) written[k] = random() % 16 != 0;
        Bytes bytes(random() % 300);
        for (std::uint8_t& b : bytes)
            b = random() % 64 == 0 ? static_cast<std::uint8_t>(random()) : common[random() % common.size()];
        const Nesting start{static_cast<std::int32_t>(random() % 8), static_cast<std::int32_t>(8 + random() % 3)};
        expectSame(bytes, start, written);
        if (HasFatalFailure()) return;
        if (walkOneByOne(bytes, start, written).length >= 128) ++longRuns;
    }
    // The streams must reach past the chunks, or the test would not test them.
    EXPECT_GT(longRuns, 100u);
}

} // namespace
} // namespace folimar
