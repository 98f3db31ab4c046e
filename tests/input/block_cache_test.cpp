#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "input/readers.hpp"
#include "tests/input/input_parts.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace folimar::test {
namespace {

// What the cache did so far: the four counters and the reads of the file.
struct Counters {
    // Every expected value in these tests keeps one rule: directLoads plus ringLoads equals
    // fileReads, since a load reads one block and a hit reads none.
    int directLoads = 0;
    int directHits = 0;
    int ringLoads = 0;
    int ringHits = 0;
    int fileReads = 0;
    bool operator==(const Counters&) const = default;
};

// Lets GoogleTest print the counters by name when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Counters& c) {
    return out << "{directLoads " << c.directLoads << ", directHits " << c.directHits
               << ", ringLoads " << c.ringLoads << ", ringHits " << c.ringHits << ", fileReads "
               << c.fileReads << "}";
}

Counters countersOf(const InputParts<>& t) {
    const BlockCache& c = t.input.cache;
    return {c.directLoads, c.directHits, c.ringLoads, c.ringHits, t.platform.blockReads};
}

// One byte read and what the counters are right after it.
struct Step {
    WidePosition position;
    Counters after;
};

// Checks the byte as well as the counters: right counts with a wrong byte would mean that the
// wrong buffer was used. Each position must lie inside bytes.
void play(InputParts<>& t, const Bytes& bytes, std::span<const Step> steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ", position " + std::to_string(s.position));
        EXPECT_EQ(readByte(t.input, s.position), bytes.at(static_cast<std::size_t>(s.position)));
        EXPECT_EQ(countersOf(t), s.after);
    }
}

// A file of the given size that holds zeros except for the bytes named.
void openSparse(InputParts<>& t, std::size_t size,
                const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes = {}) {
    Bytes file(size);
    for (const auto& [position, value] : bytes)
        file.at(position) = value;
    t.openBytes(file);
}

// The size limits lie at 100000, 200000 and 300000 bytes, each still belonging to the smaller
// block size. The buffer count is the number of blocks, rounded up, plus ten for the ring: 100000
// bytes make 196 blocks of 512 and so 206 buffers, while one byte more makes 25 blocks of 4096 and
// so 35. From 2001 blocks on, the count stays at 2011.
TEST(BlockCacheSetup, BlockSizeAndBufferCountFollowTheFileSize) {
    // With the memory figure of this platform every block up to 2001 gets a buffer of its own.
    const struct {
        std::size_t size;
        std::uint16_t blockSize;
        std::uint16_t bufferCount;
    } cases[] = {
        {1, 512, 11},        {100000, 512, 206},          {100001, 4096, 35},
        {200000, 4096, 59},  {200001, 8192, 35},          {300000, 8192, 47},
        {300001, 16384, 29}, {16384 * 2001, 16384, 2011}, {16384 * 2001 + 1, 16384, 2011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        InputParts<> t;
        openSparse(t, c.size);
        EXPECT_EQ(t.input.cache.blockSize, c.blockSize);
        EXPECT_EQ(t.input.cache.bufferCount, c.bufferCount);
    }
}

// The request is the buffer count times the block size. It stops growing at 2011 * 16384 bytes,
// however long the file is.
TEST(BlockCacheSetup, AsksForTheRingAndABufferForEveryLowBlock) {
    const struct {
        std::size_t size;
        std::int64_t bytes;
    } cases[] = {
        {1, 11 * 512},
        {100000, 206 * 512},
        {16384 * 2001, 2011 * 16384},
        {16384 * 2001 + 1, 2011 * 16384},
        {16384 * 4000, 2011 * 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        InputParts<> t;
        openSparse(t, c.size);
        EXPECT_EQ(t.platform.cacheBytesWanted, c.bytes);
    }
}

TEST(BlockCacheSetup, FewerThanTenBuffersIsFatal) {
    // A file of 5000 bytes uses blocks of 512, so 10 * 512 - 1 bytes hold nine whole buffers, one
    // fewer than the ring needs.
    const std::int64_t figures[] = {0, 9 * 512, 10 * 512 - 1};
    for (const std::int64_t figure : figures) {
        SCOPED_TRACE(figure);
        InputParts<> t;
        t.platform.memoryFigure = figure;
        t.writeFile("in.dvi", patternBytes(5000));
        // Opening and setup are separate calls here, so that the fatal error arises inside
        // failsWith.
        openInput(t.input, "in.dvi");
        EXPECT_TRUE(failsWith(
            t, [&] { setupBlockCache(t.input); }, "! Not enough buffers available"));
    }
}

TEST(BlockCacheSetup, AnAreaTheSystemCannotGiveIsFatal) {
    InputParts<> t;
    // The memory figure is left alone, so the failure comes from the allocation itself and has its
    // own message.
    t.platform.failAllocation = true;
    t.writeFile("in.dvi", patternBytes(5000));
    openInput(t.input, "in.dvi");
    EXPECT_TRUE(failsWith(
        t, [&] { setupBlockCache(t.input); }, "! Can't allocate buffer"));
}

// A paragraph is 16 bytes: 520 leaves a remainder of 8, while 16 itself is the smallest size that
// passes here.
TEST(BlockCacheSetup, OnlyBlockSizesOfWholeParagraphsAreTaken) {
    for (const std::uint16_t size : {512, 4096, 8192, 16384, 16}) {
        InputParts<> t;
        checkParagraphBoundary(size, t.messages);
        EXPECT_EQ(t.platform.console, "") << size;
    }
    for (const std::uint16_t size : {520, 8, 1}) {
        InputParts<> t;
        EXPECT_TRUE(failsWith(
            t, [&] { checkParagraphBoundary(size, t.messages); },
            "! Inbuffer not on Paragraph boundary"))
            << size;
    }
}

// With ten buffers there is none beyond the ring, so even low blocks go through it and both direct
// counters stay 0. Loads fill the slots in turn, and a hit does not protect a block from being
// replaced next.
TEST(BlockCacheRing, TenBuffersSendEveryBlockThroughTheRingFirstInFirstOut) {
    InputParts<> t;
    t.platform.memoryFigure = 10 * 512 + 511; // room for ten whole buffers, not eleven
    const Bytes bytes = patternBytes(12 * 512);
    t.openBytes(bytes);
    ASSERT_EQ(t.input.cache.bufferCount, 10);

    // Block b is read at offset b, so a wrong block cannot give the right byte.
    auto at = [](int block) { return WidePosition{block} * 512 + block; };
    std::vector<Step> steps;
    for (int b = 0; b < 10; ++b)
        steps.push_back({at(b), {0, 0, b + 1, 0, b + 1}});
    // Every slot is found, whichever slot the search starts at.
    for (int b = 0; b < 10; ++b)
        steps.push_back({at(b), {0, 0, 10, b + 1, 10}});
    const Step rest[] = {
        {at(0), {0, 0, 10, 11, 10}},
        {at(10), {0, 0, 11, 11, 11}}, // replaces block 0, used just before
        {at(0), {0, 0, 12, 11, 12}},  // read again, into the slot of block 1
        {at(2), {0, 0, 12, 12, 12}},
        {at(1), {0, 0, 13, 12, 13}},
        {at(10), {0, 0, 13, 13, 13}}, // hits leave the rotation alone
        {at(9), {0, 0, 13, 14, 13}},
        {at(11), {0, 0, 14, 14, 14}}, // into the slot of block 3
        {at(3), {0, 0, 15, 14, 15}},
    };
    steps.insert(steps.end(), std::begin(rest), std::end(rest));
    play(t, bytes, steps);

    // Fifteen loads went round the ten slots once and then five further: blocks 10, 0, 1, 11 and 3
    // took slots 0 to 4, blocks 5 to 9 stayed, and slot 5 is next.
    const std::array<std::uint16_t, 10> slots{10, 0, 1, 11, 3, 5, 6, 7, 8, 9};
    EXPECT_EQ(t.input.cache.ringBlock, slots);
    EXPECT_EQ(t.input.cache.ringNext, 5);
}

// The two direct buffers go to the first two blocks read and are not given up again. Later blocks
// share the ring although their numbers are low enough for a buffer of their own.
TEST(BlockCacheDirect, UsedUpDirectBuffersSendNewLowBlocksToTheRing) {
    InputParts<> t;
    t.platform.memoryFigure = 12 * 512; // ring and two buffers of their own
    const Bytes bytes = patternBytes(20 * 512);
    t.openBytes(bytes);

    auto at = [](int block) { return WidePosition{block} * 512 + 3 * block; };
    std::vector<Step> steps = {
        {at(0), {1, 0, 0, 0, 1}}, {at(0) + 1, {1, 0, 0, 0, 1}}, // same block: no fetch at all
        {at(1), {2, 0, 0, 0, 2}}, {at(2), {2, 0, 1, 0, 3}},     // no buffer left for it
        {at(0), {2, 1, 1, 0, 3}}, {at(2), {2, 1, 1, 1, 3}},
    };
    // Ten more blocks push block 2 out of the ring; blocks 0 and 1 keep their buffers.
    for (int b = 3; b < 13; ++b)
        steps.push_back({at(b), {2, 1, b - 1, 1, b + 1}});
    const Step rest[] = {
        {at(2), {2, 1, 12, 1, 14}},
        {at(1) + 511 - 3, {2, 2, 12, 1, 14}},
        {at(0), {2, 3, 12, 1, 14}},
    };
    steps.insert(steps.end(), std::begin(rest), std::end(rest));
    play(t, bytes, steps);
    EXPECT_EQ(t.input.cache.buffersInUse, 12);
}

// Blocks 0 to 2000 are the 2001 low blocks; 2001 and 2002 must use the ring even though memory is
// plentiful. The file is zero elsewhere and the marks differ, so a byte from the wrong block
// shows.
TEST(BlockCacheDirect, BlockTwoThousandIsTheLastWithABufferOfItsOwn) {
    InputParts<> t;
    constexpr WidePosition block = 16384;
    const std::vector<std::pair<std::size_t, std::uint8_t>> marks = {
        {5, 11}, {2000 * block + 5, 22}, {2001 * block + 7, 33}, {2002 * block + 9, 44}};
    openSparse(t, 2002 * block + 100, marks);
    ASSERT_EQ(t.input.cache.blockSize, block);
    ASSERT_EQ(t.input.cache.bufferCount, 2011); // enough for every low block

    const struct {
        WidePosition position;
        std::uint8_t value;
        Counters after;
    } steps[] = {
        {2001 * block + 7, 33, {0, 0, 1, 0, 1}}, {2000 * block + 5, 22, {1, 0, 1, 0, 2}},
        {2002 * block + 9, 44, {1, 0, 2, 0, 3}}, {5, 11, {2, 0, 2, 0, 4}},
        {2001 * block + 7, 33, {2, 0, 2, 1, 4}}, {2000 * block + 5, 22, {2, 1, 2, 1, 4}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.position);
        EXPECT_EQ(readByte(t.input, s.position), s.value);
        EXPECT_EQ(countersOf(t), s.after);
    }
}

// The limit is the file's size, not the buffer's: after reading 999 the current buffer covers 512
// to 1023, yet 1000 must fail. The last case would become 999, a valid position in the current
// block, if it were cut to 32 bits.
TEST(BlockCacheRange, PositionsOutsideTheFileAreFatal) {
    // The file ends inside its second block, whose buffer holds more than the file.
    const struct {
        const char* name;
        WidePosition warmUp; // read first, -1 for none
        WidePosition position;
    } cases[] = {
        {"-1 before any block", -1, -1},
        {"size before any block", -1, 1000},
        {"-1 after block 0", 0, -1},
        {"size after the last block", 999, 1000},
        {"just past the buffer", 999, 1024},
        {"far below 0", 0, -(WidePosition{1} << 31)},
        {"beyond 32 bits", 999, (WidePosition{1} << 32) + 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputParts<> t;
        const Bytes bytes = patternBytes(1000);
        t.openBytes(bytes);
        if (c.warmUp >= 0) {
            EXPECT_EQ(readByte(t.input, c.warmUp), bytes[static_cast<std::size_t>(c.warmUp)]);
        }
        EXPECT_TRUE(failsWith(
            t, [&] { readByte(t.input, c.position); }, "! DVI Byte out of range requested"));
    }
}

TEST(BlockCacheRange, FailingReadsAreFatal) {
    {
        SCOPED_TRACE("the system reports an error");
        InputParts<> t;
        t.openBytes(patternBytes(1000));
        t.platform.failReads = true;
        EXPECT_TRUE(failsWith(
            t, [&] { readByte(t.input, 600); }, "! Unable to access DVI Byte"));
    }
    {
        SCOPED_TRACE("the file shrank after it was opened");
        InputParts<> t;
        t.openBytes(patternBytes(1000));
        t.platform.resizeFile("in.dvi", 600);
        EXPECT_TRUE(failsWith(
            t, [&] { readByte(t.input, 700); }, "! input file changed during the run"));
    }
}

// A view's pages go back once enough has been served: blocks read one after the other count
// their bytes, a jump to a block away from the last counts as much as the system maps around
// it. A walk from bop to bop of a file of large pages must not hold all it touched.
TEST(BlockCacheView, JumpsReleaseThePagesSoonerThanBlocksInARow) {
    constexpr std::size_t size = 64 << 20;
    const auto releasedAfter = [&](std::int64_t reads, std::int64_t stride) {
        InputParts<> t;
        t.platform.viewInputs = true;
        t.openBytes(Bytes(size, 'a'));
        EXPECT_NE(t.input.cache.view, nullptr);
        const std::int64_t block = t.input.cache.blockSize;
        for (std::int64_t i = 0; i < reads; ++i)
            (void)readByte(t.input, i * stride * block);
        return t.platform.releasedBytes;
    };
    constexpr std::int64_t jumpsToRelease = viewReleaseSpan / viewJumpWeight;
    // As many blocks in a row as jumps that release: nothing yet.
    EXPECT_EQ(releasedAfter(jumpsToRelease + 1, 1), 0);
    EXPECT_EQ(releasedAfter(jumpsToRelease - 1, 19), 0);
    EXPECT_GT(releasedAfter(jumpsToRelease + 1, 19), 0);
}

} // namespace
} // namespace folimar::test
