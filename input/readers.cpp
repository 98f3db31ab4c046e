/*
 * Builds big-endian values from single bytes, the wider reads on top of the narrower.
 */
#include "input/readers.hpp"

namespace folimar {

std::uint16_t readU16(InputReader& in, WidePosition position) {
    // The byte at position comes last, so its block is current afterwards.
    const std::uint8_t low = readByte(in, position + 1);
    const std::uint8_t high = readByte(in, position);
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint32_t readU24(InputReader& in, WidePosition position) {
    const std::uint16_t low = readU16(in, position + 1);
    const std::uint8_t high = readByte(in, position);
    return std::uint32_t{high} << 16 | low;
}

std::int32_t readS32(InputReader& in, WidePosition position) {
    // High half first here, which leaves the block of position + 2 current.
    const std::uint16_t high = readU16(in, position);
    const std::uint16_t low = readU16(in, position + 2);
    return static_cast<std::int32_t>(std::uint32_t{high} << 16 | low);
}

DviPosition readPointer(InputReader& in, WidePosition position) {
    const std::int32_t v = readS32(in, position);
    // The file size itself passes, though no byte can be read there.
    if (v < -1 || v > in.fileSize) fatal(in.messages, "! DVI file malformed; impossible pointer");
    return v;
}

} // namespace folimar
