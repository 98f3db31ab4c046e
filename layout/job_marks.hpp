#pragma once
// The marks of a print job's sheets, as rules: crop marks outside each page's corners and a
// booklet's fold marks, placed in the room the margins and gaps leave around the pages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace folimar {

// A rule of the marks, in true sp from the sheet's top left corner: its left edge, top edge
// and size. cell: the cell whose page it marks, so that an empty cell gets none; -1 for a
// booklet's fold marks, on every sheet.
struct MarkRule {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t cell = -1;
};
// Eight crop marks for each of 32 cells, and two fold marks.
inline constexpr std::size_t maxMarkRules = 8 * 32 + 2;
struct JobMarks {
    std::array<MarkRule, maxMarkRules> rules{};
    std::size_t count = 0;
    bool leftOut = false; // a mark found no room outside the pages
};
// The marks' thickness: 0.4pt, as the frames'.
inline constexpr std::int64_t markThickness = 26214;

// Where a page lies on the sheet: its paper's left and top edges and its size, true sp; and
// where the room around it for marks ends: the sheet's edges, or half way across a gap.
struct PageBox {
    std::int64_t x, y, width, height;
    std::int64_t roomLeft, roomTop, roomRight, roomBottom;
};

// Crop marks outside each page's corners, on the lines of its edges, and with foldMarks a
// booklet's fold marks at the middle of the sheet's top and bottom edges: each 5mm long and
// 1mm clear of the page where there is room, shorter where there is less, left out where there
// is none. A mark may reach into the margins and half way across a gap, never onto another
// page.
JobMarks marksOf(std::span<const PageBox> boxes, bool foldMarks);

} // namespace folimar
