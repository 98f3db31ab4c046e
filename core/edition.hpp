#pragma once
// The two editions of Folimar are built from the same sources; these are the only points in
// which they differ.

#include <string_view>

namespace folimar {

enum class Edition { v0_8, v0_8b };

struct EditionTraits {
    std::string_view version;       // in the banner
    std::string_view outputComment; // in the output's preamble
    bool reportsStatistics;         // time used and the cache counters at the end
    bool moduloWhenTextRemains;     // else only when the layout argument holds ':'
    bool slashSeparates;            // '/' as well as ',' between the sheet specs
};

inline const EditionTraits& traitsOf(Edition edition) {
    static constexpr EditionTraits v0_8{"0.8", "Folimar 0.8 output", true, false, false};
    static constexpr EditionTraits v0_8b{"0.8b", "Folimar 0.8b output", false, true, true};
    return edition == Edition::v0_8 ? v0_8 : v0_8b;
}

} // namespace folimar
