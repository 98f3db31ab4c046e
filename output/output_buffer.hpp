#pragma once
// The state of the output stream: the file, its one buffer and the counts kept while writing.

#include "platform/platform.hpp"

#include <array>
#include <cstdint>

namespace folimar {

inline constexpr std::uint16_t outputBufferSize = 16384;
// Output pointers are signed 32-bit: no byte may stand at position 2^31 - 1 or beyond.
inline constexpr std::int32_t maxOutputPosition = 2147483647;

struct OutputStream {
    PlatformFile outputFile;
    std::array<std::uint8_t, outputBufferSize> buffer{};
    std::uint16_t fillIndex = 0;
    std::int32_t byteCount = 0;
    std::int32_t lastBopPosition = -1;
    std::int32_t sheetCount = 0;
};

} // namespace folimar
