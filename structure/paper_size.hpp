#pragma once
// The papersize special, as DVI drivers read it: "papersize=W,H", each length a number with
// one of TeX's units.

#include <cstdint>
#include <string_view>

namespace folimar {

// What a papersize special's text begins with.
inline constexpr std::string_view paperSizePrefix = "papersize=";

// True for a special's text that sets the paper size.
inline bool isPaperSizeText(std::string_view start) {
    return start.starts_with(paperSizePrefix);
}

// The width and height of a papersize special's text ("papersize=W,H").
bool paperSizeOf(std::string_view special, std::int64_t& width, std::int64_t& height);

} // namespace folimar
