#pragma once
// The print jobs: N pages to a sheet, and booklets. From the document's page size, the sheet
// and the pages chosen, a job works out a layout argument, a magnification and the sheet's
// paper size; the run then goes on exactly as that layout given by hand with --mag, --paper
// and --headers, so that the user can take the job's layout and change it.

#include "layout/job_marks.hpp"
#include "layout/layout_model.hpp"
#include "structure/postamble.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace folimar {

enum class JobKind : std::uint8_t { none, nup, booklet };
enum class BookletSide : std::uint8_t { both, front, back };
// Left: read left to right, a booklet bound on its left edge; right: right to left, bound on
// its right edge, as for Japanese or Arabic.
enum class Binding : std::uint8_t { left, right };

struct PrintJob {
    JobKind kind = JobKind::none;
    // --nup=CxR: the grid as given; --nup=N: columns * rows = N, laid as fits best.
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t count = 0;
    std::int32_t signature = 0; // --booklet=PAGES; 0: the whole booklet is one signature
    BookletSide side = BookletSide::both;
    // --creep: how much nearer the fold each sheet of a booklet's signature puts its pages
    // than the sheet outside it, in true sp.
    std::int32_t creep = 0;
    // --margin, kept free at every edge of the sheet, and --gap, between cells; true sp.
    std::int32_t margin = 0;
    std::int32_t gap = 0;
    bool marks = false; // --marks: crop marks at the cells' corners, fold marks for a booklet
    Binding binding = Binding::left;
};

// A paper as a papersize special states it: its "W,H" text and its size in true sp.
struct Paper {
    std::string text;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // A named paper or the document's own size: laid in whichever orientation fits best.
    bool mayTurn = false;
};

// The paper of a papersize special's text; false when the text states none.
bool paperOf(std::string_view special, bool mayTurn, Paper& paper);

// The papers of a job's pages where they are not all one size: the cells are made for the
// largest width and height among them, and each page is centred where the largest would lie.
struct JobPages {
    bool differ = false;
    std::int64_t boxWidth = 0; // true sp
    std::int64_t boxHeight = 0;
    std::array<std::int64_t, maxPages> width{}; // by file index; true sp
    std::array<std::int64_t, maxPages> height{};
};

struct JobPlan {
    // Why the job cannot be made, in a sentence; empty when it can.
    std::string refusal;
    std::string layout; // the layout argument
    std::int32_t magnification = 0;
    std::string sheetPaper; // the sheet's "W,H"
    // A booklet's sheets to a signature, and the sides each output sheet is (2, or 1 for one
    // side alone), for the creep; 0 for other jobs.
    std::int32_t creepSheets = 0;
    std::int32_t creepSides = 0;
    JobMarks marks; // with --marks
};

// The plan that lays the entries (file indices, or blankPage) of a document of this page size
// and magnification on the sheet, checked whole: a refusal where there are no pages, too many
// with a booklet's blanks, a sheet too small for them, or a creep that pushes pages over the
// fold.
JobPlan planJob(const PrintJob& job, std::span<const std::int16_t> entries, const Paper& page,
                const Paper& sheet, std::int32_t magnification);

// How far a booklet's creep moves the page of this cell (0: the left one) on this output sheet
// toward the fold, in true sp: one step more for each sheet nearer the middle of its
// signature, rightward on the left, leftward on the right.
std::int64_t creepShift(const PrintJob& job, std::int32_t creepSheets, std::int32_t creepSides,
                        std::int64_t sheetIndex, std::size_t cell);

// Where a job's pages are of several sizes, how far this page lies from where the largest would
// lie (half the difference), across and down, in true sp on a sheet at this magnification.
struct Shift {
    std::int64_t across = 0;
    std::int64_t down = 0;
};
Shift centringShift(const JobPages& pages, std::uint16_t page, std::int32_t sheetMagnification,
                    std::int32_t documentMagnification);

// A length in sp as the layout argument takes it back: millimetres with three decimals.
std::string millimetres(std::int64_t sp);

// The magnification at which pages of this size, as placed (size * m / magnification, rounded
// down as the placing rounds it), stay within cells of this size; 0 where none does.
std::int32_t fittingMagnification(std::int64_t cellWidth, std::int64_t cellHeight,
                                  const Paper& page, std::int32_t magnification);

// "W,H" as "H,W".
std::string turnedPaperText(std::string_view text);

} // namespace folimar
