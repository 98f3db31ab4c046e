#include "input/readers.hpp"

#include "driver/messages.hpp"

namespace folimar {

std::uint16_t readU16(Run& run, WidePosition position) {
    const std::uint8_t low = readByte(run, position + 1);
    const std::uint8_t high = readByte(run, position);
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint32_t readU24(Run& run, WidePosition position) {
    const std::uint16_t low = readU16(run, position + 1);
    const std::uint8_t high = readByte(run, position);
    return std::uint32_t{high} << 16 | low;
}

std::int32_t readS32(Run& run, WidePosition position) {
    const std::uint16_t high = readU16(run, position);
    const std::uint16_t low = readU16(run, position + 2);
    return static_cast<std::int32_t>(std::uint32_t{high} << 16 | low);
}

DviPosition readPointer(Run& run, WidePosition position) {
    const std::int32_t v = readS32(run, position);
    if (v < -1 || v > run.inputFileSize) fatal(run, "! DVI file malformed; impossible pointer");
    return v;
}

} // namespace folimar
