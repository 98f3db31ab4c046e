#pragma once
// Where a page lands on a sheet beyond its layout offsets, and the rules drawn there: the
// shifts a print job gives a page (its creep, its centring among pages of other sizes), the
// frames around the pages' papers and the job's marks.

#include "copy/page_copier.hpp"
#include "layout/sheet_positions.hpp"
#include "sheets/sheet_assembly.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace folimar {

// A true length as a DVI length that the driver's magnification brings back to it.
std::int32_t atOutputSize(const SheetSources& sources, const PageCopier& copier,
                          std::int64_t length);

// The job's shift of the page in this cell of this sheet: its creep, at the output's size.
std::int32_t creepOf(const SheetSources& sources, const PageCopier& copier, std::int32_t sheetIndex,
                     std::size_t spec);

// Where a job's pages are of several sizes, how far this page lies from where the largest
// would, at the output's size.
std::pair<std::int32_t, std::int32_t> centringOf(const SheetSources& sources,
                                                 const PageCopier& copier, std::uint16_t page);

// A page's offset with what a job adds to it, which the job's plan keeps on the sheet.
std::int32_t offsetSum(const PageCopier& copier, std::int64_t offset, std::int64_t creep,
                       std::int64_t centring);

// A thin rule along each edge of the page's paper, from the page's origin and back to it.
void writeFrame(const SheetSources& sources, const PageCopier& copier, std::uint16_t page);

// The job's marks on this sheet, as rules: the crop marks of the cells that hold a page, and
// the fold marks.
void writeMarks(const SheetSources& sources, const PageCopier& copier,
                const SheetPositions& positions);

} // namespace folimar
