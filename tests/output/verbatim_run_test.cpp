// The copier's run finders look at many bytes at a time; these tests hold each of them to a
// plain walk over the same bytes, one command after another.

#include "output/verbatim_length.hpp"
#include "output/verbatim_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace folimar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Fonts = std::array<bool, 256>;

// One command at a time, from the command lengths of the format.
VerbatimRun walkOneByOne(const Bytes& bytes, Nesting nesting, const Fonts& written,
                         bool specialsInRuns = true) {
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
        } else if (op >= 239 && op <= 242) {
            // xxx1..xxx4: the length, then the text; a negative length is refused.
            if (!specialsInRuns) break;
            const std::size_t lengthBytes = op - 238u;
            if (bytes.size() - at <= lengthBytes || (op == 242 && bytes[at + 1] >= 128)) break;
            std::size_t text = 0;
            for (std::size_t i = 1; i <= lengthBytes; ++i)
                text = text * 256 + bytes[at + i];
            n = 1 + lengthBytes + text;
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

using Finder = VerbatimRun (*)(const std::uint8_t*, std::size_t, Nesting, const VerbatimTable&,
                               const Fonts&, bool);

struct NamedFinder {
    const char* name;
    Finder find;
    bool (*available)();
};

bool always() {
    return true;
}

void PrintTo(const NamedFinder& f, std::ostream* out) {
    *out << f.name;
}

// Each finder on its own, the wide ones skipped where the processor (or the build) has none.
class VerbatimRunTest : public ::testing::TestWithParam<NamedFinder> {
  protected:
    void SetUp() override {
        if (!GetParam().available())
            GTEST_SKIP() << "no " << GetParam().name
                         << " finder on this processor or in this build";
    }
    Finder find() const { return GetParam().find; }
};

INSTANTIATE_TEST_SUITE_P(
    Finders, VerbatimRunTest,
    ::testing::Values(NamedFinder{"stepwise", verbatimRunLengthStepwise, always},
                      NamedFinder{"avx2", verbatimRunLengthAvx2, avx2RunFinderAvailable},
                      NamedFinder{"avx512", verbatimRunLengthAvx512, avx512RunFinderAvailable}),
    [](const auto& each) { return std::string(each.param.name); });

VerbatimRun findRun(Finder find, const Bytes& bytes, Nesting nesting, const Fonts& written,
                    bool specialsInRuns = true) {
    VerbatimTable table = verbatimLength;
    for (int k = 0; k < 256; ++k)
        if (written[static_cast<std::size_t>(k)]) markFontWritten(table, k);
    return find(bytes.data(), bytes.size(), nesting, table, written, specialsInRuns);
}

void expectSame(Finder find, const Bytes& bytes, Nesting start, const Fonts& written,
                bool specialsInRuns = true) {
    const VerbatimRun expected = walkOneByOne(bytes, start, written, specialsInRuns);
    const VerbatimRun seen = findRun(find, bytes, start, written, specialsInRuns);
    ASSERT_EQ(seen.length, expected.length) << "on " << bytes.size() << " bytes";
    EXPECT_EQ(seen.nesting.depth, expected.nesting.depth);
    EXPECT_EQ(seen.nesting.deepest, expected.nesting.deepest);
}

Fonts writtenFonts(std::initializer_list<int> ks) {
    Fonts f{};
    for (const int k : ks)
        f[static_cast<std::size_t>(k)] = true;
    return f;
}

TEST_P(VerbatimRunTest, StopsWhereTheCopyMustLookAtACommand) {
    const Fonts written = writtenFonts({0, 70});
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t length;
        std::int32_t depth;
        std::int32_t deepest;
    };
    Bytes text(100, 'a');
    // A rule ending at the given place, after 'a's.
    const auto ruleEndingAt = [](std::size_t end, std::size_t size) {
        Bytes b(size, 'a');
        b[end - 9] = 132;
        for (std::size_t i = end - 8; i < end; ++i)
            b[i] = 142; // parameters that look like pops
        return b;
    };
    const std::vector<Case> cases = {
        {"all text", text, 100, 0, 0},
        {"a font not yet written",
         [&] {
             Bytes b = text;
             b[70] = 172;
             return b;
         }(),
         70, 0, 0},
        {"a written font",
         [&] {
             Bytes b = text;
             b[70] = 171;
             return b;
         }(),
         100, 0, 0},
        {"fnt1 below 64 is rewritten",
         [&] {
             Bytes b = text;
             b[66] = 235;
             b[67] = 0;
             return b;
         }(),
         66, 0, 0},
        {"fnt1 of a written font above 63",
         [&] {
             Bytes b = text;
             b[66] = 235;
             b[67] = 70;
             return b;
         }(),
         100, 0, 0},
        {"a special running past the end",
         [&] {
             Bytes b = text;
             b[80] = 239;
             return b;
         }(),
         80, 0, 0},
        {"a special whose text looks like pops and an eop",
         [&] {
             Bytes b = text;
             b[40] = 239;
             b[41] = 5;
             b[42] = 142;
             b[43] = 142;
             b[46] = 140;
             return b;
         }(),
         100, 0, 0},
        {"xxx2 across 64 bytes",
         [&] {
             Bytes b = text;
             b[10] = 240;
             b[11] = 0;
             b[12] = 70;
             std::fill_n(b.begin() + 13, 70, 142);
             return b;
         }(),
         100, 0, 0},
        {"xxx4 of length 0",
         [&] {
             Bytes b = text;
             b[60] = 242;
             b[61] = b[62] = b[63] = b[64] = 0;
             return b;
         }(),
         100, 0, 0},
        {"xxx4 of a negative length",
         [&] {
             Bytes b = text;
             b[60] = 242;
             b[61] = 255;
             b[62] = b[63] = 255;
             b[64] = 251;
             return b;
         }(),
         60, 0, 0},
        {"xxx3 whose length is cut off",
         [&] {
             Bytes b = text;
             b[97] = 241;
             b[98] = b[99] = 0;
             return b;
         }(),
         97, 0, 0},
        {"xxx1 ending at the last byte",
         [&] {
             Bytes b = text;
             b[90] = 239;
             b[91] = 8;
             return b;
         }(),
         100, 0, 0},
        {"a pop with no push",
         [&] {
             Bytes b = text;
             b[65] = 142;
             return b;
         }(),
         65, 0, 0},
        {"push, push, pop",
         [&] {
             Bytes b = text;
             b[3] = 141;
             b[68] = 141;
             b[90] = 142;
             return b;
         }(),
         100, 1, 2},
        {"a move whose parameter looks like pops",
         [&] {
             Bytes b = text;
             b[62] = 146;
             b[63] = 142;
             b[64] = 142;
             b[65] = 142;
             b[66] = 142;
             return b;
         }(),
         100, 0, 0},
        {"a rule running past the end",
         [&] {
             Bytes b = text;
             b[95] = 132;
             return b;
         }(),
         95, 0, 0},
        {"eop",
         [&] {
             Bytes b = text;
             b[17] = 140;
             return b;
         }(),
         17, 0, 0},
        // Each parameter looks like the opcode: the starts of 64 bytes take many rounds to find.
        {"moves by one-byte amounts that look like moves", Bytes(200, 143), 200, 0, 0},
        {"a rule crossing 64 bytes", ruleEndingAt(70, 160), 160, 0, 0},
        {"a rule ending at 64 bytes", ruleEndingAt(64, 160), 160, 0, 0},
        {"a rule ending at 65 bytes", ruleEndingAt(65, 160), 160, 0, 0},
    };
    for (const Case& c : cases) {
        const VerbatimRun seen = findRun(find(), c.bytes, Nesting{}, written);
        EXPECT_EQ(seen.length, c.length) << c.what;
        EXPECT_EQ(seen.nesting.depth, c.depth) << c.what;
        EXPECT_EQ(seen.nesting.deepest, c.deepest) << c.what;
        expectSame(find(), c.bytes, Nesting{}, written);
    }
}

// Where specials end runs, each ends one before it, whole or not.
TEST_P(VerbatimRunTest, SpecialsEndRunsWhereAsked) {
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{5}, std::size_t{63}, std::size_t{64}, std::size_t{100}}) {
        for (const std::uint8_t op : {239, 240, 241, 242}) {
            Bytes bytes(200, 'a');
            bytes[at] = op;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, op - 238, 0);
            EXPECT_EQ(findRun(find(), bytes, Nesting{}, Fonts{}, false).length, at)
                << "opcode " << int{op} << " at " << at;
            EXPECT_EQ(findRun(find(), bytes, Nesting{}, Fonts{}, true).length, 200u);
        }
    }
}

TEST_P(VerbatimRunTest, EachFontNumberIsLookedUpForItself) {
    for (int half = 0; half < 2; ++half) {
        Fonts written{};
        for (std::size_t k = 0; k < 256; ++k)
            written[k] = k % 2 == static_cast<std::size_t>(half);
        for (int k = 0; k < 64; ++k) {
            Bytes bytes(100, 'a');
            bytes[static_cast<std::size_t>(40 + k % 30)] = static_cast<std::uint8_t>(171 + k);
            const std::size_t expected =
                written[static_cast<std::size_t>(k)] ? 100 : static_cast<std::size_t>(40 + k % 30);
            EXPECT_EQ(findRun(find(), bytes, Nesting{}, written).length, expected)
                << "fnt_num_" << k;
        }
    }
}

// Random command streams of every length up to a few chunks, with the commands of text mixed
// in the proportions that make most of the runs end at different places. Half start at their
// deepest nesting, so that pushes go deeper than any page before.
void expectSameOnRandomCommands(Finder find) {
    std::mt19937 random(20261222);
    const std::array<std::uint8_t, 31> common = {
        'a', 'e', 'z', 'a', 'e', 'z', 0,   127, 128, 131, 132, 137, 138, 141, 141, 142,
        143, 146, 147, 150, 152, 161, 166, 170, 171, 172, 235, 239, 240, 242, 'q'};
    std::size_t longRuns = 0;
    for (int round = 0; round < 4000; ++round) {
        Fonts written{};
        for (std::size_t k = 0; k < written.size(); ++k)
            written[k] = random() % 16 != 0;
        Bytes bytes(random() % 400);
        for (std::uint8_t& b : bytes)
            b = random() % 64 == 0 ? static_cast<std::uint8_t>(random())
                                   : common[random() % common.size()];
        const auto depth = static_cast<std::int32_t>(random() % 8);
        const Nesting start{depth, random() % 2 == 0 ? depth
                                                     : static_cast<std::int32_t>(8 + random() % 3)};
        expectSame(find, bytes, start, written, round % 4 != 0);
        if (::testing::Test::HasFatalFailure()) return;
        if (walkOneByOne(bytes, start, written).length >= 160) ++longRuns;
    }
    // The streams must reach past the chunks, or the test would not test them.
    EXPECT_GT(longRuns, 100u);
}

TEST_P(VerbatimRunTest, AgreesWithTheOneByOneWalkOnRandomCommands) {
    expectSameOnRandomCommands(find());
}

// Pages of text a few thousand bytes long, as a finder may split them to walk the parts side
// by side: commands with parameters that look like other commands, pushes and pops, specials
// long and short, rules, anywhere and so across any split. Some hold one command that ends the
// run or a pop with no push, at a random place.
Bytes textLikePage(std::mt19937& random, std::size_t size) {
    Bytes b;
    const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    std::int32_t open = 0;
    while (b.size() < size) {
        switch (random() % 16) {
        case 0: b.insert(b.end(), {143, byte()}); break;                 // right1
        case 1: b.insert(b.end(), {150, byte(), byte(), byte()}); break; // w3
        case 2: b.insert(b.end(), {128, byte()}); break;                 // set1
        case 3:
            b.push_back(141);
            ++open;
            break;
        case 4:
            if (open > 0) {
                b.push_back(142);
                --open;
            }
            break;
        case 5: {
            // xxx1 of text up to 255 bytes, most short.
            const std::size_t n = random() % 8 == 0 ? random() % 256 : random() % 24;
            b.insert(b.end(), {239, static_cast<std::uint8_t>(n)});
            for (std::size_t i = 0; i < n; ++i)
                b.push_back(random() % 4 == 0 ? byte() : static_cast<std::uint8_t>('a' + n % 26));
            break;
        }
        case 6:
            b.insert(b.end(),
                     {132, byte(), byte(), byte(), byte(), byte(), byte(), byte(), byte()});
            break;
        case 7: b.push_back(static_cast<std::uint8_t>(147 + 5 * (random() % 2))); break; // w0, x0
        case 8: b.push_back(171); break; // a written font
        default:
            for (std::size_t n = 1 + random() % 8; n != 0; --n)
                b.push_back(static_cast<std::uint8_t>('a' + random() % 26));
        }
    }
    b.resize(size);
    return b;
}

// A long special of plain text, then text that looks like moves and a font not yet out, at
// every place in a long page: wherever a finder splits the page, it must not take the
// special's text for commands.
TEST_P(VerbatimRunTest, ALongSpecialCoversWhatLooksLikeCommands) {
    for (std::size_t at = 0; at + 260 < 2048; ++at) {
        Bytes bytes(2048, 'a');
        bytes[at] = 239;
        bytes[at + 1] = 250;
        for (std::size_t i = at + 2 + 150; i < at + 2 + 250; i += 3)
            bytes[i] = i % 2 == 0 ? 172 : 143;
        const VerbatimRun seen = findRun(find(), bytes, Nesting{}, writtenFonts({0}));
        ASSERT_EQ(seen.length, 2048u) << "special at " << at;
        EXPECT_EQ(seen.nesting.depth, 0);
    }
}

TEST_P(VerbatimRunTest, AgreesWithTheOneByOneWalkOnLongPages) {
    std::mt19937 random(20261225);
    const Fonts written = writtenFonts({0});
    std::size_t pastHalf = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes bytes = textLikePage(random, 1000 + random() % 4000);
        switch (round % 5) {
        case 0: bytes[random() % bytes.size()] = 142; break; // maybe a pop with no push
        case 1: bytes[random() % bytes.size()] = 172; break; // maybe a font not yet written
        case 2: bytes[random() % bytes.size()] = 140; break; // maybe an eop
        default: break;
        }
        const auto depth = static_cast<std::int32_t>(random() % 3);
        const Nesting start{depth, depth + static_cast<std::int32_t>(random() % 3)};
        expectSame(find(), bytes, start, written, round % 7 != 0);
        if (::testing::Test::HasFatalFailure()) return;
        if (walkOneByOne(bytes, start, written).length > bytes.size() / 2 + 64) ++pastHalf;
    }
    // Most runs must pass the middle, where a finder may split them.
    EXPECT_GT(pastHalf, 700u);
}

// Nestings far deeper than pages have, as a file of a gigabyte of pushes could make them:
// the finders keep them exact, where their own counts would run out.
TEST_P(VerbatimRunTest, AgreesWithTheOneByOneWalkAtAnyDepth) {
    std::mt19937 random(7);
    const Bytes bytes = textLikePage(random, 3000);
    for (const std::int32_t deepest : {(1 << 29) - 1, 1 << 29, 1 << 30, (1 << 30) + 12345})
        for (const std::int32_t depth : {0, deepest / 2, deepest})
            expectSame(find(), bytes, Nesting{depth, deepest}, writtenFonts({0}));
}

} // namespace
} // namespace folimar
