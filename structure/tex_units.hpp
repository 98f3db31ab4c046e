#pragma once
// TeX's units of length, in scaled points (sp, 1/65536 pt): the layout argument's offsets and
// the papersize special's sizes are both written in them.

#include <array>
#include <cstdint>
#include <string_view>

namespace folimar {

inline constexpr std::int32_t inchInScaledPoints = 4736286;

struct Unit {
    std::string_view name;
    std::int32_t size; // sp
};

// Searched from the last entry down to entry 1; entry 0 stands for no unit.
inline constexpr std::array<Unit, 10> unitTable{{
    {"", 0},
    {"cm", 1864680},
    {"cc", 841489},
    {"pt", 65536},
    {"pc", 786432},
    {"mm", 186468},
    {"sp", 1},
    {"bp", 65782},
    {"in", inchInScaledPoints},
    {"dd", 70124},
}};

// The size of the unit of this name, in sp; 0 for a name the table does not hold.
constexpr std::int32_t unitSize(std::string_view name) {
    for (const Unit& unit : unitTable)
        if (unit.name == name) return unit.size;
    return 0;
}

} // namespace folimar
