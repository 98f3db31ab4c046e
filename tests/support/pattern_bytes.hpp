#pragma once
// Bytes made to a pattern: values that differ between blocks at the same offset, so that a read
// from the wrong block or the wrong place shows, and text with commands put in.

#include "tests/support/dvi_builder.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace folimar::test {

// byte(p) = p % 251
inline Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t p = 0; p < size; ++p)
        bytes[p] = static_cast<std::uint8_t>(p % 251);
    return bytes;
}

// size bytes of 'a' (set_char), with the given bytes put in at their places.
inline Bytes textWith(std::size_t size,
                      const std::vector<std::pair<std::size_t, Bytes>>& put = {}) {
    Bytes b(size, 'a');
    for (const auto& [at, bytes] : put)
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

} // namespace folimar::test
