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

// A length of a paper size: digits, an optional '.' with decimals (nine count), an optional
// "true" and one of TeX's units, in sp exactly as the units make it, rounded; above 0 and
// below 2^30 sp. False for anything else. Every paper size, given or stated, is read so.
bool paperLength(std::string_view text, std::int64_t& sp);

// The width and height of a papersize special's text ("papersize=W,H", spaces allowed after
// the comma).
bool paperSizeOf(std::string_view special, std::int64_t& width, std::int64_t& height);

} // namespace folimar
