// The copier's run finders look at many bytes at a time; these tests hold each of them to a
// plain walk over the same bytes, one command after another, with the command lengths of the
// format written out here, and check that every branch of their kernel is taken.

#include "copy/run_finders.hpp"
#include "copy/verbatim_length.hpp"
#include "copy/verbatim_run.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace folimar {
namespace {

using test::Bytes;
using test::textWith;
using Fonts = std::array<bool, 256>;

// The length of each command that goes out as it stands by its opcode alone, as the format
// defines them; 0 for the others.
std::size_t lengthInTheFormat(std::uint8_t op) {
    if (op <= 127) return 1;                           // set_char_0..127
    if (op <= 131) return 2 + (op - 128);              // set1..set4
    if (op == 132 || op == 137) return 9;              // set_rule, put_rule
    if (op <= 136) return 2 + (op - 133);              // put1..put4
    if (op == 138 || op == 141 || op == 142) return 1; // nop, push, pop
    if (op >= 143 && op <= 146) return 2 + (op - 143); // right1..right4
    // w0, x0, y0, z0, then w1..w4, x1..x4, down1..down4, y1..y4, z1..z4.
    if (op == 147 || op == 152 || op == 161 || op == 166) return 1;
    if (op >= 148 && op <= 151) return 2 + (op - 148);
    if (op >= 153 && op <= 156) return 2 + (op - 153);
    if (op >= 157 && op <= 160) return 2 + (op - 157);
    if (op >= 162 && op <= 165) return 2 + (op - 162);
    if (op >= 167 && op <= 170) return 2 + (op - 167);
    return 0; // bop, eop, fonts, specials, font definitions, pre, post, post_post, undefined
}

// One command at a time.
VerbatimRun walkOneByOne(const Bytes& bytes, Nesting nesting, const Fonts& written,
                         bool specialsInRuns = true) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t op = bytes[at];
        std::size_t n = 0;
        if (op >= 171 && op <= 234) { // fnt_num_0..63
            if (!written[op - 171u]) break;
            n = 1;
        } else if (op == 235) { // fnt1: fnt_num is the shortest form below 64
            if (at + 1 >= bytes.size() || bytes[at + 1] < 64 || !written[bytes[at + 1]]) break;
            n = 2;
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
            n = lengthInTheFormat(op);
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

// Each finder on its own, the wide ones skipped where the processor (or the build) has none.
class VerbatimRunTest : public ::testing::TestWithParam<Finder> {
  protected:
    void SetUp() override {
        if (!finderAvailable(GetParam()))
            GTEST_SKIP() << "no " << finderName(GetParam())
                         << " finder on this processor or in this build";
    }
    Finder find() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Finders, VerbatimRunTest, ::testing::ValuesIn(allFinders),
                         [](const auto& each) { return std::string(finderName(each.param)); });

VerbatimTable tableOf(const Fonts& written) {
    VerbatimTable table = verbatimLength;
    for (int k = 0; k < 256; ++k)
        if (written[static_cast<std::size_t>(k)]) markFontWritten(table, k);
    return table;
}

VerbatimRun findRun(Finder find, const Bytes& bytes, Nesting nesting, const Fonts& written,
                    bool specialsInRuns = true) {
    const VerbatimTable table = tableOf(written);
    return findRunWith(
        find, RunQuery{bytes.data(), bytes.size(), nesting, table, written, specialsInRuns});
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

// A rule ending at the given place, after 'a's; its parameters look like pops.
Bytes ruleEndingAt(std::size_t end, std::size_t size) {
    return textWith(size, {{end - 9, {132, 142, 142, 142, 142, 142, 142, 142, 142}}});
}

struct RunCase {
    const char* what;
    Bytes bytes;
    std::size_t length;
    std::int32_t depth;
    std::int32_t deepest;
};

// With fonts 0 and 70 out.
std::vector<RunCase> runCases() {
    return {
        {"all text", textWith(100), 100, 0, 0},
        {"fewer bytes than a chunk", textWith(30, {{10, {141}}, {20, {142}}}), 30, 0, 1},
        {"a font not yet written", textWith(100, {{70, {172}}}), 70, 0, 0},
        {"a written font", textWith(100, {{70, {171}}}), 100, 0, 0},
        {"fnt1 below 64 is rewritten", textWith(100, {{66, {235, 0}}}), 66, 0, 0},
        {"fnt1 of a written font above 63", textWith(100, {{66, {235, 70}}}), 100, 0, 0},
        {"a special running past the end", textWith(100, {{80, {239}}}), 80, 0, 0},
        {"a special whose text looks like pops and an eop",
         textWith(100, {{40, {239, 5, 142, 142, 'a', 'a', 140}}}), 100, 0, 0},
        {"xxx2 across 64 bytes", textWith(100, {{10, {240, 0, 70}}, {13, Bytes(70, 142)}}), 100, 0,
         0},
        {"xxx4 of length 0", textWith(100, {{60, {242, 0, 0, 0, 0}}}), 100, 0, 0},
        {"xxx4 of a negative length", textWith(100, {{60, {242, 255, 255, 255, 251}}}), 60, 0, 0},
        {"xxx3 whose length is cut off", textWith(100, {{97, {241, 0, 0}}}), 97, 0, 0},
        {"xxx1 ending at the last byte", textWith(100, {{90, {239, 8}}}), 100, 0, 0},
        {"a pop with no push", textWith(100, {{65, {142}}}), 65, 0, 0},
        {"push, push, pop", textWith(100, {{3, {141}}, {68, {141}}, {90, {142}}}), 100, 1, 2},
        {"a move whose parameter looks like pops", textWith(100, {{62, {146, 142, 142, 142, 142}}}),
         100, 0, 0},
        {"a rule running past the end", textWith(100, {{95, {132}}}), 95, 0, 0},
        {"eop", textWith(100, {{17, {140}}}), 17, 0, 0},
        // Each parameter looks like the opcode: the starts of 64 bytes take many rounds to find.
        {"moves by one-byte amounts that look like moves", Bytes(200, 143), 200, 0, 0},
        {"a rule crossing 64 bytes", ruleEndingAt(70, 160), 160, 0, 0},
        {"a rule ending at 64 bytes", ruleEndingAt(64, 160), 160, 0, 0},
        {"a rule ending at 65 bytes", ruleEndingAt(65, 160), 160, 0, 0},
        {"a pop with no push in the second chunk", textWith(200, {{100, {142}}}), 100, 0, 0},
        {"a push deeper than ever, then a pop, in one chunk",
         textWith(200, {{70, {141}}, {80, {142}}}), 200, 0, 1},
        {"a special in a long run", textWith(300, {{100, {239, 3, 142, 142, 142}}}), 300, 0, 0},
        {"a font not yet written in a long run", textWith(300, {{100, {172}}}), 100, 0, 0},
    };
}

TEST_P(VerbatimRunTest, StopsWhereTheCopyMustLookAtACommand) {
    const Fonts written = writtenFonts({0, 70});
    for (const RunCase& c : runCases()) {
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

// Every branch of the kernel, by name, on the cases and text-like pages above: a branch that no
// case takes is one that no case checks.
TEST_P(VerbatimRunTest, EveryBranchOfTheKernelIsReached) {
    const Fonts written = writtenFonts({0, 70});
    const VerbatimTable table = tableOf(written);
    KernelPoints points;
    const auto take = [&](const Bytes& bytes, Nesting start) {
        const VerbatimRun seen = run_finders::findRunCounting(
            find(), RunQuery{bytes.data(), bytes.size(), start, table, written, true}, points);
        const VerbatimRun expected = walkOneByOne(bytes, start, written);
        EXPECT_EQ(seen.length, expected.length);
        EXPECT_EQ(seen.nesting.depth, expected.nesting.depth);
        EXPECT_EQ(seen.nesting.deepest, expected.nesting.deepest);
    };
    for (const RunCase& c : runCases())
        take(c.bytes, Nesting{});
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round)
        take(textLikePage(random, 1000 + random() % 3000), Nesting{1, 2});
    for (std::size_t p = 0; p < points.reached.size(); ++p)
        EXPECT_GT(points.reached[p], 0) << "never reached: " << kernelPointNames[p];
}

} // namespace
} // namespace folimar
