#pragma once
// Bytes whose value differs between blocks at the same offset, so that a read from the wrong
// block or the wrong place shows.

#include "tests/support/dvi_builder.hpp"

#include <cstddef>
#include <cstdint>

namespace folimar::test {

// byte(p) = p % 251
inline Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t p = 0; p < size; ++p)
        bytes[p] = static_cast<std::uint8_t>(p % 251);
    return bytes;
}

} // namespace folimar::test
