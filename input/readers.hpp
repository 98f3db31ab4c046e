#pragma once
// Big-endian readers at any position of the input. Every value is built from single bytes,
// so a value that straddles two blocks needs no special case. The order of the byte reads is
// fixed: it decides which block is current afterwards, and so the cache statistics.

#include "driver/run.hpp"
#include "input/block_cache.hpp"

#include <cstdint>

namespace folimar {

// The position's offset in the current block, or something at least currentLimit when the
// block does not hold it. Unsigned wrap-around turns "before the block" into a huge offset:
// one test covers both ends, and currentLimit already excludes the bytes past the end of the
// file.
inline std::uint64_t offsetInCurrentBlock(const BlockCache& c, WidePosition position) {
    return static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(c.currentBlockStart);
}

inline std::uint8_t readByte(Run& run, WidePosition position) {
    const BlockCache& c = run.cache;
    const std::uint64_t offset = offsetInCurrentBlock(c, position);
    if (offset < c.currentLimit) [[likely]]
        return c.currentBuffer[offset];
    const std::uint16_t fetched = fetchBlock(run, position); // before currentBuffer is read
    return run.cache.currentBuffer[fetched];
}

std::uint16_t readU16(Run& run, WidePosition position);
std::uint32_t readU24(Run& run, WidePosition position);
std::int32_t readS32(Run& run, WidePosition position);

// A file pointer: -1, or a position from 0 to the file size; anything else is fatal.
DviPosition readPointer(Run& run, WidePosition position);

} // namespace folimar
