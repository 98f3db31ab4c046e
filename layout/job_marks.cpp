/*
 * Turns the page boxes of a sheet into thin rules: first the crop marks box by box, then, for a
 * booklet, two fold marks. The room on each side of a page decides how long its marks are, and a
 * length of 0 drops the rule while leftOut records it.
 */
#include "layout/job_marks.hpp"

#include "structure/tex_units.hpp"

#include <algorithm>

namespace folimar {

// Takes at most 32 boxes: rules has a fixed size, and add does not test count against it.
JobMarks marksOf(std::span<const PageBox> boxes, bool foldMarks) {
    constexpr std::int64_t mm = unitSize("mm");
    constexpr std::int64_t length = 5 * mm;
    constexpr std::int64_t clear = mm;
    constexpr std::int64_t shortest = mm / 2;
    constexpr std::int64_t t = markThickness;
    JobMarks marks;
    // How long a mark may be in this much room: 0 where it would be too short to see.
    const auto markLength = [&](std::int64_t room) {
        // The clearance comes off the room first: 10mm of room gives the full 5mm, 4mm gives 3mm,
        // and 1.2mm leaves 0.2mm, under the half millimetre minimum, so none.
        const std::int64_t l = std::min(length, room - clear);
        if (l >= shortest) return l;
        marks.leftOut = true;
        return std::int64_t{0};
    };
    const auto add = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                         std::int32_t cell) {
        if (w > 0 && h > 0) marks.rules[marks.count++] = {x, y, w, h, cell};
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PageBox& b = boxes[i];
        const auto cell = static_cast<std::int32_t>(i);
        const std::int64_t left = markLength(b.x - b.roomLeft);
        const std::int64_t right = markLength(b.roomRight - b.x - b.width);
        const std::int64_t up = markLength(b.y - b.roomTop);
        const std::int64_t down = markLength(b.roomBottom - b.y - b.height);
        for (const std::int64_t edgeY : {b.y, b.y + b.height}) {
            // Placed from its far end, so a shortened mark still stops 1mm from the page: with the
            // page's edge at 20mm and a 5mm mark, it runs from 14mm to 19mm. Taking off t / 2
            // centres it on the edge's line.
            add(b.x - clear - left, edgeY - t / 2, left, left > 0 ? t : 0, cell);
            add(b.x + b.width + clear, edgeY - t / 2, right, right > 0 ? t : 0, cell);
        }
        for (const std::int64_t edgeX : {b.x, b.x + b.width}) {
            add(edgeX - t / 2, b.y - clear - up, up > 0 ? t : 0, up, cell);
            add(edgeX - t / 2, b.y + b.height + clear, down > 0 ? t : 0, down, cell);
        }
    }
    if (foldMarks && boxes.size() == 2) {
        // The fold runs half way between the two pages' cells.
        const PageBox& b = boxes[0];
        const PageBox& other = boxes[1];
        // The smaller right limit and the larger left limit are the two that face each other,
        // whichever page comes first: rooms 0..148mm and 148..296mm put the fold at 148mm in
        // either order.
        const std::int64_t fold =
            (std::min(b.roomRight, other.roomRight) + std::max(b.roomLeft, other.roomLeft)) / 2;
        // Measured on the first box alone, which relies on both pages having the same top, height
        // and vertical room.
        const std::int64_t up = markLength(b.y - b.roomTop);
        const std::int64_t down = markLength(b.roomBottom - b.y - b.height);
        add(fold - t / 2, b.y - clear - up, up > 0 ? t : 0, up, -1);
        add(fold - t / 2, b.y + b.height + clear, down > 0 ? t : 0, down, -1);
    }
    return marks;
}

} // namespace folimar
