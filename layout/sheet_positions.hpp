#pragma once
// Which selection entries each sheet places, one per sheet spec: what the sheets are made of,
// and what a picture of them shows.

#include "layout/layout_model.hpp"

#include <array>
#include <cstdint>

namespace folimar {

// Selection indices placed on one sheet, one per sheet spec. They are formed wide, so no
// scale fraction can make them wrap around and name pages again; -1 where unset.
using SheetPositions = std::array<std::int64_t, maxSheetSpecs>;

// The selection padded to whole groups, and the part of it that the scale fraction keeps:
// a sheet is written for every group base below the limit.
struct SheetRange {
    std::int64_t paddedCount = 0;
    std::int64_t baseLimit = 0;
    std::int64_t sheets = 0;
};

inline SheetRange sheetRangeOf(const LayoutParameters& layout, const SelectionList& selection) {
    const std::int64_t modulo = layout.modulo;
    SheetRange range;
    range.paddedCount = (modulo + selection.entryCount - 1) / modulo * modulo;
    range.baseLimit = range.paddedCount * layout.scaleNum / layout.scaleDen;
    range.sheets = range.baseLimit > 0 ? (range.baseLimit + modulo - 1) / modulo : 0;
    return range;
}

inline SheetPositions sheetPositions(const LayoutParameters& layout, std::int64_t groupBase,
                                     std::int64_t paddedCount) {
    SheetPositions positions;
    positions.fill(-1);
    for (std::size_t s = 0; s < layout.sheetSpecCount; ++s) {
        const SheetSpec& spec = layout.sheetSpecs[s];
        // A reversed spec takes the group at the same distance from the end.
        positions[s] = spec.reversed ? paddedCount - layout.modulo - groupBase + spec.pageOffset
                                     : groupBase + spec.pageOffset;
    }
    return positions;
}

// The entry at p is in the selection (it may be blank).
inline bool isEntry(const SelectionList& selection, std::int64_t p) {
    return p >= 0 && p < selection.entryCount;
}

inline bool placesPage(const SelectionList& selection, std::int64_t p) {
    return isEntry(selection, p) && selection.entries[static_cast<std::size_t>(p)] != blankPage;
}

// A job's mark of this cell goes on the sheet of these positions with the cell's page, none on
// an empty cell; cell -1 (a fold mark) goes on every sheet.
inline bool marksCell(std::int32_t cell, const LayoutParameters& layout,
                      const SelectionList& selection, const SheetPositions& positions) {
    if (cell < 0) return true;
    const auto c = static_cast<std::size_t>(cell);
    return c < layout.sheetSpecCount && placesPage(selection, positions[c]);
}

inline std::uint16_t pageAt(const SelectionList& selection, std::int64_t p) {
    return static_cast<std::uint16_t>(selection.entries[static_cast<std::size_t>(p)]);
}

} // namespace folimar
