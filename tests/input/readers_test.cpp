/*
 * Checks the big-endian readers over the block cache: values, signs, block borders, the end of the
 * file and the bounds of a pointer. openBytes stores a byte vector as a file, opens it and sets up
 * the cache, after which the readers take absolute positions. The last test reads the cache's
 * counters as well, because the order in which a reader fetches its bytes decides which 512-byte
 * block stays current for the next read.
 */
#include "input/readers.hpp"
#include "tests/input/input_parts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace folimar::test {
namespace {

TEST(Readers, BigEndianWithTheSignOfTheWidth) {
    // The u16 and u24 readers give unsigned values and s32 is two's complement: FF FF FF FE reads
    // as 0xFFFF, 0xFFFFFF and -2.
    const struct {
        Bytes value;
        std::uint16_t u16;
        std::uint32_t u24;
        std::int32_t s32;
    } cases[] = {
        {{0x12, 0x34, 0x56, 0x78}, 0x1234, 0x123456, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFF, -1},
        {{0x80, 0x00, 0x00, 0x00}, 0x8000, 0x800000, -2147483647 - 1},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFF, 0x7FFFFF, 2147483647},
        {{0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFF, 0xFFFFFF, -2},
        {{0x00, 0x01, 0x00, 0x80}, 0x0001, 0x000100, 0x00010080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(peekS32(c.value, 0));
        InputParts<> t;
        Bytes bytes = patternBytes(300);
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + 100);
        t.openBytes(bytes);
        EXPECT_EQ(readU16(t.input, 100), c.u16);
        EXPECT_EQ(readU24(t.input, 100), c.u24);
        EXPECT_EQ(readS32(t.input, 100), c.s32);
        EXPECT_EQ(readByte(t.input, 103), c.value[3]);
    }
}

TEST(Readers, ValuesAcrossTwoBlocksAndAtTheEndOfTheFile) {
    // The width's leading bytes of 89 AB CD EF stand at the position; around them the pattern.
    const Bytes value{0x89, 0xAB, 0xCD, 0xEF};
    // Blocks start at multiples of 512, so s32 at 509 has three bytes in the first block and one
    // in the second. In the file of 514 bytes the second block holds just bytes 512 and 513.
    const struct {
        const char* name;
        int width;
        WidePosition position;
        std::size_t size;
    } cases[] = {
        {"u16 across blocks", 2, 511, 1024},
        {"u24 across blocks", 3, 510, 1024},
        {"u24 across blocks", 3, 511, 1024},
        {"s32 across blocks", 4, 509, 1024},
        {"s32 across blocks", 4, 510, 1024},
        {"s32 across blocks", 4, 511, 1024},
        {"u16 at the end", 2, 1022, 1024},
        {"u24 at the end", 3, 1021, 1024},
        {"s32 at the end", 4, 1020, 1024},
        {"s32 at the end of a short block", 4, 996, 1000},
        {"s32 across into a short block", 4, 510, 514},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
        InputParts<> t;
        Bytes bytes = patternBytes(c.size);
        std::copy_n(value.begin(), c.width, bytes.begin() + c.position);
        t.openBytes(bytes);
        switch (c.width) {
        case 2: EXPECT_EQ(readU16(t.input, c.position), 0x89AB); break;
        case 3: EXPECT_EQ(readU24(t.input, c.position), 0x89ABCDu); break;
        default: EXPECT_EQ(readS32(t.input, c.position), -1985229329); // 0x89ABCDEF
        }
    }
}

TEST(Readers, ValuesNeedingTheByteAtTheFileSizeAreFatal) {
    // Each value starts inside the 1000 bytes and has its last byte at 1000, the first position
    // past the end, so checking the start alone would not do.
    const struct {
        const char* name;
        int width;
        WidePosition position;
    } cases[] = {
        {"u16", 2, 999},
        {"u24", 3, 998},
        {"s32", 4, 997},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputParts<> t;
        t.openBytes(patternBytes(1000));
        EXPECT_TRUE(failsWith(
            t,
            [&] {
                if (c.width == 2) readU16(t.input, c.position);
                if (c.width == 3) readU24(t.input, c.position);
                if (c.width == 4) readS32(t.input, c.position);
            },
            "! DVI Byte out of range requested"));
    }
}

TEST(Readers, PointersFromMinusOneToTheFileSize) {
    constexpr std::int32_t size = 600;
    // The file size itself passes although no byte stands there; -1 is the DVI format's mark for
    // no previous page.
    const struct {
        std::int32_t pointer;
        bool accepted;
    } cases[] = {
        {-1, true},
        {0, true},
        {size, true},
        {size - 1, true},
        {-2, false},
        {size + 1, false},
        {-2147483647 - 1, false},
        {2147483647, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        InputParts<> t;
        Bytes bytes = patternBytes(size);
        patchS32(bytes, 510, c.pointer); // across two blocks
        t.openBytes(bytes);
        if (c.accepted) {
            EXPECT_EQ(readPointer(t.input, 510), c.pointer);
        } else {
            EXPECT_TRUE(failsWith(
                t, [&] { readPointer(t.input, 510); }, "! DVI file malformed; impossible pointer"));
        }
    }
}

TEST(Readers, ByteOrderOfTheReadsDecidesTheCurrentBlock) {
    // Every read crosses from block 0 into block 1; which one is left current shows in the
    // next read of the other block.
    InputParts<> t;
    t.openBytes(patternBytes(2048));
    BlockCache& c = t.input.cache;

    // A load brings a block in, a hit goes back to a held block that is not current; bytes from
    // the current block count as neither.
    struct Fetches {
        int loads;
        int hits;
        bool operator==(const Fetches&) const = default;
    };
    auto fetches = [&] { return Fetches{c.directLoads, c.directHits}; };

    EXPECT_EQ(readU16(t.input, 511), 511 % 251 * 256 + 512 % 251); // 512 first, then 511
    EXPECT_EQ(c.currentBlockStart, 0);
    EXPECT_EQ(fetches(), (Fetches{2, 0}));

    // Bytes 511 and 510 come from the current block 0 uncounted; 513 returns to the held block at
    // 512, which is the one hit.
    readS32(t.input, 510); // 511, 510, then 513, 512
    EXPECT_EQ(c.currentBlockStart, 512);
    EXPECT_EQ(fetches(), (Fetches{2, 1}));

    readU24(t.input, 510); // 512, 511, 510
    EXPECT_EQ(c.currentBlockStart, 0);
    EXPECT_EQ(fetches(), (Fetches{2, 2}));

    // Bytes 1023 and 1022 return to the block at 512 (third hit), then 1025 loads the block at
    // 1024 (third load).
    readS32(t.input, 1022); // 1023, 1022, then 1025, 1024
    EXPECT_EQ(c.currentBlockStart, 1024);
    EXPECT_EQ(fetches(), (Fetches{3, 3}));
    EXPECT_EQ(t.platform.blockReads, 3);
}

} // namespace
} // namespace folimar::test
