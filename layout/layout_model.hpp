#pragma once
// What the layout argument decides: the scale fraction, the group size, the sheet specs
// and the selection of input pages.

#include <array>
#include <cstdint>

namespace folimar {

inline constexpr int maxSheetSpecs = 32;
inline constexpr int maxModulo = 32;
inline constexpr std::int32_t maxSelectionEntries = 3500;
inline constexpr std::int16_t blankPage = -1;

struct SheetSpec {
    std::int32_t pageOffset = 0; // place within the group, 0..modulo-1
    std::int32_t xOffset = 0;    // sp, already corrected for the magnification
    std::int32_t yOffset = 0;    // sp, DVI's down direction
    std::uint8_t reversed = 0;   // 1: the group counted from the end of the selection
};

struct LayoutParameters {
    std::int32_t scaleNum = 1;
    std::int32_t scaleDen = 1;
    std::int16_t modulo = 1;
    std::array<SheetSpec, maxSheetSpecs> sheetSpecs{};
    std::uint16_t sheetSpecCount = 1;
};

struct SelectionList {
    std::array<std::int16_t, maxSelectionEntries> entries{}; // file indices, or blankPage
    std::int32_t entryCount = 0;
};

} // namespace folimar
