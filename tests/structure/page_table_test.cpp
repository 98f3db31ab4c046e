// The walk of the bop chain, the numbering runs and the logical order, on files built in code
// whose chains are bent or broken at one place each.

#include "structure/page_table.hpp"
#include "structure/postamble.hpp"
#include "tests/structure/structure_parts.hpp"
#include "tests/support/dvi_builder.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Pages with these \count0 values, with bodies of different lengths and nops between some of
// them, so that no two bops lie the same distance apart.
Bytes pagesNumbered(DviBuilder& b, const std::vector<std::int32_t>& counts) {
    b.pre();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        b.page(counts[i], text(std::string(i % 4 + 1, 'A')));
        if (i % 2 == 0) b.raw({138});
    }
    return b.finish();
}

// The entries in use, field by field, for whole comparisons.
std::vector<DviPosition> bopsOf(const StructureParts<>& run) {
    std::vector<DviPosition> v;
    for (std::int32_t i = 0; i < run.postamble.totalPages; ++i)
        v.push_back(run.pageTable[static_cast<std::size_t>(i)].bopPosition);
    return v;
}
std::vector<int> numbersOf(const StructureParts<>& run) {
    std::vector<int> v;
    for (std::int32_t i = 0; i < run.postamble.totalPages; ++i)
        v.push_back(run.pageTable[static_cast<std::size_t>(i)].pageNumber);
    return v;
}
std::vector<int> runsOf(const StructureParts<>& run) {
    std::vector<int> v;
    for (std::int32_t i = 0; i < run.postamble.totalPages; ++i)
        v.push_back(run.pageTable[static_cast<std::size_t>(i)].runNumber);
    return v;
}
std::vector<int> orderOf(const StructureParts<>& run) {
    std::vector<int> v;
    for (std::int32_t i = 0; i < run.postamble.totalPages; ++i)
        v.push_back(run.logicalOrder[static_cast<std::size_t>(i)]);
    return v;
}

std::vector<DviPosition> bopsAt(const DviBuilder& b, const std::vector<int>& indices) {
    std::vector<DviPosition> v;
    for (int i : indices)
        v.push_back(static_cast<DviPosition>(b.bopPositions().at(i)));
    return v;
}

TEST(BuildPageTable, PageNumbersRunsAndLogicalOrder) {
    const struct {
        std::vector<std::int32_t> counts;
        std::vector<int> numbers;
        std::vector<int> runs;
        std::vector<int> order;
    } cases[] = {
        {{5}, {5}, {0}, {0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 1, 2, 3}},
        {{1, 2, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}, {0, 0, 0, 1, 1, 1}, {0, 1, 2, 3, 4, 5}},
        {{1, 2, 2, 3}, {1, 2, 2, 3}, {0, 0, 1, 1}, {0, 1, 2, 3}},
        {{3, 1, 2, 1}, {3, 1, 2, 1}, {0, 0, 0, 1}, {1, 2, 0, 3}},
        {{1, 2, 3, 2, 4}, {1, 2, 3, 2, 4}, {0, 0, 0, 1, 1}, {0, 1, 2, 3, 4}},
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
        {{-1, -2, -3, 1, 2}, {-1, -2, -3, 1, 2}, {0, 0, 0, 0, 0}, {2, 1, 0, 3, 4}},
        // Each run sorts on its own, the first run first.
        {{4, 3, 2, 1, 3, 2, 1},
         {4, 3, 2, 1, 3, 2, 1},
         {0, 0, 0, 0, 1, 1, 1},
         {3, 2, 1, 0, 6, 5, 4}},
        // The last 2 repeats a page of the first run only: no new run.
        {{1, 2, 1, 3, 2}, {1, 2, 1, 3, 2}, {0, 0, 1, 1, 1}, {0, 1, 2, 4, 3}},
        // Only the low 16 bits count, as a signed number.
        {{10, 65536 + 3, 3}, {10, 3, 3}, {0, 0, 1}, {1, 0, 2}},
        {{65535, -1}, {-1, -1}, {0, 1}, {0, 1}},
        {{32767, 32768, 0}, {32767, -32768, 0}, {0, 0, 0}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (std::int32_t count : c.counts)
            name += std::to_string(count) + " ";
        SCOPED_TRACE(name);
        DviBuilder b;
        const Bytes bytes = pagesNumbered(b, c.counts);
        StructureParts<> t;
        t.prepare(bytes);
        ASSERT_EQ(t.postamble.totalPages, static_cast<std::int32_t>(c.counts.size()));
        std::vector<int> all;
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            all.push_back(static_cast<int>(i));
        EXPECT_EQ(bopsOf(t), bopsAt(b, all));
        EXPECT_EQ(numbersOf(t), c.numbers);
        EXPECT_EQ(runsOf(t), c.runs);
        EXPECT_EQ(orderOf(t), c.order);
        EXPECT_EQ(t.platform.console, "");
    }
}

TEST(BuildPageTable, SortsALongScrambledRun) {
    // 301 pages numbered -150..150 in a scrambled order, over several cache blocks.
    constexpr int pages = 301;
    std::vector<std::int32_t> counts;
    for (int i = 0; i < pages; ++i)
        counts.push_back(i * 37 % pages - 150);
    DviBuilder b;
    const Bytes bytes = pagesNumbered(b, counts);
    StructureParts<> t;
    t.prepare(bytes);
    ASSERT_EQ(t.postamble.totalPages, pages);
    for (int k = 0; k < pages; ++k) {
        const auto index = t.logicalOrder[static_cast<std::size_t>(k)];
        ASSERT_LT(index, pages);
        EXPECT_EQ(t.pageTable[index].pageNumber, k - 150) << "logical position " << k;
        EXPECT_EQ(t.pageTable[index].bopPosition,
                  static_cast<DviPosition>(b.bopPositions()[index]));
        EXPECT_EQ(t.pageTable[index].runNumber, 0);
    }
}

// A new run starts at a page whose number stands earlier in the current run, found here by
// looking back page by page.
std::vector<int> runsByLookingBack(const std::vector<int>& numbers) {
    std::vector<int> runs;
    int run = 0;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        for (std::size_t j = runStart; j < i; ++j) {
            if (numbers[j] == numbers[i]) {
                ++run;
                runStart = i;
                break;
            }
        }
        runs.push_back(run);
    }
    return runs;
}

TEST(BuildPageTable, RunsOfManyPagesWithRepeatedNumbers) {
    // Numbers from a few values or from all 65536, so that runs are short or long.
    std::mt19937 random(3500);
    for (const int values : {7, 300, 5000, 65536}) {
        SCOPED_TRACE(values);
        std::vector<std::int32_t> counts;
        for (int i = 0; i < 3500; ++i)
            counts.push_back(static_cast<std::int32_t>(random() % values) - 32768);
        DviBuilder b;
        const Bytes bytes = pagesNumbered(b, counts);
        StructureParts<> t;
        t.prepare(bytes);
        ASSERT_EQ(t.postamble.totalPages, 3500);
        EXPECT_EQ(runsOf(t), runsByLookingBack(numbersOf(t)));
    }
}

TEST(BuildPageTable, BentAndShortChains) {
    using Damage = void (*)(Bytes&, const DviBuilder&);
    const struct {
        const char* name;
        std::vector<std::int32_t> counts;
        Damage damage;
        std::vector<int> bops; // builder's page indices, in table order
        std::vector<int> runs;
        std::vector<int> order;
        bool missing;
    } cases[] = {
        // Once the count is reached the last pointer read is not followed.
        {"the first bop names post",
         {1, 2, 3},
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[0] + 41, static_cast<std::int32_t>(b.postPosition()));
         },
         {0, 1, 2},
         {0, 0, 0},
         {0, 1, 2},
         false},
        // The walk stops after the postamble's count; the pages before are not entered.
        {"more bops than the count",
         {1, 2, 3, 4},
         [](Bytes& d, const DviBuilder& b) { patchU16(d, b.postPosition() + 27, 2); },
         {2, 3},
         {0, 0},
         {0, 1},
         false},
        // A page pointing back at itself is entered for every step of the count.
        {"a cycle",
         {1, 2, 3},
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[2] + 41, static_cast<std::int32_t>(b.bopPositions()[2]));
         },
         {2, 2, 2},
         {0, 1, 2},
         {0, 1, 2},
         false},
        {"a skipped page, counted out",
         {1, 2, 3},
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[2] + 41, static_cast<std::int32_t>(b.bopPositions()[0]));
             patchU16(d, b.postPosition() + 27, 2);
         },
         {0, 2},
         {0, 0},
         {0, 1},
         false},
        // After the warning only the pages found take part, from file index 0 on.
        {"count above the pages",
         {3, 1, 2},
         [](Bytes& d, const DviBuilder& b) { patchU16(d, b.postPosition() + 27, 5); },
         {0, 1, 2},
         {0, 0, 0},
         {1, 2, 0},
         true},
        {"chain ending in the middle",
         {4, 3, 2, 1},
         [](Bytes& d, const DviBuilder& b) { patchS32(d, b.bopPositions()[2] + 41, -1); },
         {2, 3},
         {0, 0},
         {1, 0},
         true},
        {"a skipped page",
         {1, 2, 3},
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[2] + 41, static_cast<std::int32_t>(b.bopPositions()[0]));
         },
         {0, 2},
         {0, 0},
         {0, 1},
         true},
        {"runs among the pages found",
         {7, 1, 2, 1},
         [](Bytes& d, const DviBuilder& b) { patchU16(d, b.postPosition() + 27, 6); },
         {0, 1, 2, 3},
         {0, 0, 0, 1},
         {1, 2, 0, 3},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        Bytes bytes = pagesNumbered(b, c.counts);
        c.damage(bytes, b);
        StructureParts<> t;
        // Left-overs that would show if unfilled entries took part.
        t.pageTable.fill(PageEntry{999, 1, 7});
        t.prepare(bytes);
        EXPECT_EQ(bopsOf(t), bopsAt(b, c.bops));
        std::vector<int> numbers;
        for (int i : c.bops)
            numbers.push_back(c.counts.at(static_cast<std::size_t>(i)));
        EXPECT_EQ(numbersOf(t), numbers);
        EXPECT_EQ(runsOf(t), c.runs);
        EXPECT_EQ(orderOf(t), c.order);
        const std::string lineBreak(t.platform.lineBreak());
        EXPECT_EQ(t.platform.console,
                  c.missing ? lineBreak + "FOLIMAR: some pages are missing (warning)." + lineBreak
                            : "");
    }
}

TEST(BuildPageTable, BadPointersEndTheRun) {
    using Damage = void (*)(Bytes&, const DviBuilder&);
    const struct {
        const char* name;
        Damage damage;
        const char* message;
    } cases[] = {
        {"post names the middle of a bop",
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.postPosition() + 1, static_cast<std::int32_t>(b.bopPositions()[2] + 1));
         },
         "! missed a bop somehow"},
        {"post names the preamble",
         [](Bytes& d, const DviBuilder& b) { patchS32(d, b.postPosition() + 1, 0); },
         "! missed a bop somehow"},
        {"a bop names the eop before it",
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[2] + 41,
                      static_cast<std::int32_t>(b.bopPositions()[1] - 1));
         },
         "! missed a bop somehow"},
        {"a bop names post",
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[1] + 41, static_cast<std::int32_t>(b.postPosition()));
         },
         "! missed a bop somehow"},
        {"post's pointer past the file",
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.postPosition() + 1, static_cast<std::int32_t>(d.size() + 1));
         },
         "! DVI file malformed; impossible pointer"},
        {"a bop's pointer -2",
         [](Bytes& d, const DviBuilder& b) { patchS32(d, b.bopPositions()[1] + 41, -2); },
         "! DVI file malformed; impossible pointer"},
        // Read as a pointer even though the count is reached with that page.
        {"the first bop's pointer -5",
         [](Bytes& d, const DviBuilder& b) { patchS32(d, b.bopPositions()[0] + 41, -5); },
         "! DVI file malformed; impossible pointer"},
        {"a bop's pointer far past the file",
         [](Bytes& d, const DviBuilder& b) { patchS32(d, b.bopPositions()[1] + 41, 0x7FFFFFFF); },
         "! DVI file malformed; impossible pointer"},
        // The file size itself passes as a pointer, but no byte stands there.
        {"a bop's pointer at the file size",
         [](Bytes& d, const DviBuilder& b) {
             patchS32(d, b.bopPositions()[1] + 41, static_cast<std::int32_t>(d.size()));
         },
         "! DVI Byte out of range requested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        Bytes bytes = pagesNumbered(b, {1, 2, 3});
        c.damage(bytes, b);
        StructureParts<> t;
        t.openBytes(bytes);
        readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);
        EXPECT_TRUE(failsWith(
            t,
            [&] { buildPageTable(t.input, t.postamble, t.pageTable, t.logicalOrder, t.messages); },
            c.message))
            << t.platform.console;
    }
}

TEST(BuildPageTable, AFileWithoutPagesIsEmpty) {
    DviBuilder b;
    Bytes bytes = b.pre().finish();
    patchU16(bytes, b.postPosition() + 27, 1); // else the page count stops it earlier
    ASSERT_EQ(peekS32(bytes, b.postPosition() + 1), -1);
    StructureParts<> t;
    t.openBytes(bytes);
    readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);
    EXPECT_TRUE(failsWith(
        t, [&] { buildPageTable(t.input, t.postamble, t.pageTable, t.logicalOrder, t.messages); },
        "! empty DVI file"))
        << t.platform.console;
}

} // namespace
} // namespace folimar::test
