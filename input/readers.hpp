#pragma once
// Big-endian readers at any position of the input. Every value is built from single bytes,
// so a value that straddles two blocks needs no special case. The order of the byte reads is
// fixed: it decides which block is current afterwards, and so the cache statistics.

#include "input/input_reader.hpp"

#include <cstdint>
#include <span>

namespace folimar {

namespace reader_detail {
// The position's offset in the current block, or something at least currentLimit when the
// block does not hold it. Unsigned wrap-around turns "before the block" into a huge offset:
// one test covers both ends, and currentLimit already excludes the bytes past the end of the
// file.
inline std::uint64_t offsetInCurrentBlock(const BlockCache& c, WidePosition position) {
    return static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(c.currentBlockStart);
}
} // namespace reader_detail

inline std::uint8_t readByte(InputReader& in, WidePosition position) {
    const BlockCache& c = in.cache;
    const std::uint64_t offset = reader_detail::offsetInCurrentBlock(c, position);
    if (offset < c.currentLimit) [[likely]]
        return c.currentBuffer[offset];
    const std::uint16_t fetched = fetchBlock(in, position); // before currentBuffer is read
    return in.cache.currentBuffer[fetched];
}

// The bytes the current block holds from position on, up to its end (or the file's); empty
// when the current block does not hold position. Copying them whole costs the cache what
// reading them one by one would: they are served from the current block, which no fetch of
// another block has to make current. Any other byte is read with readByte, which fetches its
// block as a byte-by-byte copy would.
inline std::span<const std::uint8_t> bytesInCurrentBlock(const InputReader& in,
                                                         WidePosition position) {
    const BlockCache& c = in.cache;
    const std::uint64_t offset = reader_detail::offsetInCurrentBlock(c, position);
    if (offset >= c.currentLimit) return {};
    return {c.currentBuffer + offset, static_cast<std::size_t>(c.currentLimit - offset)};
}

std::uint16_t readU16(InputReader& in, WidePosition position);
std::uint32_t readU24(InputReader& in, WidePosition position);
std::int32_t readS32(InputReader& in, WidePosition position);

// A file pointer: -1, or a position from 0 to the file size; anything else is fatal.
DviPosition readPointer(InputReader& in, WidePosition position);

} // namespace folimar
