#pragma once
// Unsigned decimal numbers and dimensions with TeX units, read from the layout argument.

#include "core/messages.hpp"
#include "layout/layout_text.hpp"
#include "structure/tex_units.hpp"

#include <cstdint>
#include <string_view>

namespace folimar {

// A dimension without a unit is in the unit named last in the layout argument; before any,
// inches.
struct UnitState {
    std::int32_t currentUnitFactor = inchInScaledPoints; // sp
};

// Digits at the cursor, 0 when there are none. Fatal once a further digit follows a value
// above 100000000.
std::int32_t parseNumber(LayoutText& layout, Messages& messages);

// An optional '-', digits, an optional '.' with decimals (three count) and an optional unit;
// without a unit the unit last named stays in force. The result is in sp. Fatal above 2^30
// sp; the usage text when the text ends before the number.
std::int32_t parseDimension(LayoutText& layout, UnitState& units, Messages& messages);

// The same reading, with its fault given back instead of ending the run: for the options,
// which are read before there is a run to end.
enum class DimensionFault : std::uint8_t { none, noText, overflow };
struct DimensionRead {
    std::int32_t sp = 0;
    DimensionFault fault = DimensionFault::none;
};
DimensionRead readDimension(LayoutText& layout, UnitState& units);

// Whether correctForMagnification takes value at this magnification without leaving 32 bits.
bool fitsAtMagnification(std::int32_t value, std::int32_t magnification);

// value × 1000 / magnification, rounded with halves away from zero, so that an offset keeps
// its size once a DVI reader applies the magnification. Fatal when that leaves 32 bits.
std::int32_t correctForMagnification(std::int32_t value, std::int32_t magnification,
                                     Messages& messages);

} // namespace folimar
