#pragma once
// The input is read through a cache of whole blocks: the first 2001 block numbers may get a
// buffer of their own for the rest of the run, every other block shares a ring of 10 buffers
// replaced in strict rotation.

#include "core/messages.hpp"
#include "input/dvi_position.hpp"
#include "platform/cache_memory.hpp"

#include <array>
#include <cstdint>

namespace folimar {

struct InputReader;

inline constexpr int ringSize = 10;
inline constexpr int directBlocks = 2001; // block numbers 0..2000
inline constexpr std::uint16_t emptyRingSlot = 0xFFFF;
inline constexpr std::int64_t maxInputBlocks = 65535; // block numbers are 16-bit
// A view's pages stay in memory once read: when blocks of this many bytes have been served,
// all but the current one are released, so a run holds little more of a large input.
inline constexpr std::int64_t viewReleaseSpan = std::int64_t{4} << 20;
// A block served away from the one before counts as the bytes jumped over, up to this many:
// the system maps the pages around each place read, as much as a large page of its cache, so
// a walk that jumps far (the page table's from bop to bop, a booklet's) holds far more than
// its blocks.
inline constexpr std::int64_t viewJumpWeight = std::int64_t{64} << 10;
// The pages this near the current block stay: the output still writes from them, up to a few
// hundred KB after they were read.
inline constexpr std::int64_t viewKeptNear = std::int64_t{512} << 10;

struct BlockCache {
    std::uint16_t blockSize = 0;
    std::uint16_t bufferCount = 0;
    CacheMemory area; // bufferCount slices of blockSize bytes

    std::array<std::uint16_t, ringSize> ringBlock = filledRing();
    std::uint16_t ringNext = 0;
    // Buffer number holding each low block, 0 for none (buffers 0..9 are the ring's).
    std::array<std::uint16_t, directBlocks> directBuffer{};
    std::uint16_t nextFreeBuffer = ringSize;
    std::uint16_t buffersInUse = ringSize;

    // The current block. currentLimit is how many of its bytes may be served (less than
    // blockSize only for the last block of the file), so the inline read needs one test.
    WidePosition currentBlockStart = -1;
    std::uint32_t currentLimit = 0;
    const std::uint8_t* currentBuffer = nullptr;

    // Where the input is a view, the blocks are served from it, and the buffers only
    // counted: the statistics come out as if they were read. viewServed counts the bytes of
    // the blocks served since pages were last released, each jump up to viewJumpWeight, and
    // viewServedEnd is where the last block served ends.
    const std::uint8_t* view = nullptr;
    std::int64_t viewServed = 0;
    WidePosition viewServedEnd = -1;

    // Edition 0.8 reports these; they wrap past 65535.
    std::uint16_t directHits = 0;
    std::uint16_t ringHits = 0;
    std::uint16_t directLoads = 0;
    std::uint16_t ringLoads = 0;

  private:
    static constexpr std::array<std::uint16_t, ringSize> filledRing() {
        std::array<std::uint16_t, ringSize> slots{};
        slots.fill(emptyRingSlot);
        return slots;
    }
};

// 512 bytes up to 100000 bytes of input, then 4096, 8192 and 16384 above 300000.
std::uint16_t blockSizeFor(std::int64_t inputFileSize);

// Buffers were addressed by their 16-byte paragraph: a block size must be a multiple of 16.
void checkParagraphBoundary(std::uint16_t blockSize, Messages& messages);

void setupBlockCache(InputReader& in);

// Makes the block holding position current, reading it if no buffer holds it, and returns
// the position's offset in it. Fatal for a position outside the file.
std::uint16_t fetchBlock(InputReader& in, WidePosition position);

} // namespace folimar
