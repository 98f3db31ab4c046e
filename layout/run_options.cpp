/*
 * Reads the leading "--" arguments into a RunOptions record, refusing each bad value at once with
 * a message and the index of the argument it came from. Lengths go through the reader the layout
 * offsets use, and paper sizes become the text of a papersize special. Options that shape a print
 * job are also gathered, as typed but for spaces, into one line of text. Conflicts between options
 * are looked for after the last one is read, since they may come in any order. A separate step
 * fills a finished selection up with blank pages.
 */
#include "layout/run_options.hpp"

#include "layout/layout_text.hpp"
#include "layout/numbers.hpp"
#include "structure/paper_size.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace folimar {

namespace {

// Shown when an option is unknown. The list is kept by hand, so an option added to readOptions has
// to be named here too.
constexpr std::string_view allowed =
    "--paper=SIZE, --headers, --pad=N, --preview=FILE.svg, --nup=N, --nup=CxR, --booklet, "
    "--booklet=PAGES, --side=front, --side=back, --creep=DIM, --frame, --page-size=SIZE, "
    "--mag=N, --margin=DIM, --gap=DIM, --marks, --binding=right, --in-place, --quiet, "
    "--help, --version";

constexpr std::string_view paperForms =
    "give W,H with units (297mm,210mm) or a3, a4, a5, b5, letter, legal, tabloid, each also "
    "with -landscape";

// The sides are text, not numbers, because they are pasted as they stand into the special.
struct NamedPaper {
    std::string_view name;
    std::string_view width;
    std::string_view height;
};

// Names are in lower case because paperSizeSpecial lowers what it looks up. Each paper is upright,
// width first; "-landscape" swaps the two.
constexpr NamedPaper papers[] = {
    {"a3", "297mm", "420mm"},    {"a4", "210mm", "297mm"},    {"a5", "148mm", "210mm"},
    {"b5", "176mm", "250mm"},    {"letter", "8.5in", "11in"}, {"legal", "8.5in", "14in"},
    {"tabloid", "11in", "17in"},
};

// The whole text has to be the number: "12x" fails, as do an empty text, a leading space or '+',
// and a value beyond 32 bits. A minus sign is accepted, so callers check the range themselves.
// After a failure value may still have changed ("12x" leaves 12).
bool readNumber(std::string_view text, std::int32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

constexpr std::int32_t maxMagnification = 100000;
// Each side is limited as well as the product: 8x4 passes both limits, while 8x5 has good sides
// but 40 cells.
constexpr std::int32_t maxGridSide = 8;
// A sheet's layout holds 32 pages at most.
constexpr std::int32_t maxGridCells = 32;

// A length with its unit, read as the layout reads its offsets: true when that is all the text
// holds. unitless: none was named.
bool readLength(std::string_view text, std::int32_t& sp, bool& unitless) {
    LayoutText layout{text};
    UnitState units;
    units.currentUnitFactor = 0; // a number without a unit then stays 0
    const DimensionRead read = readDimension(layout, units);
    sp = read.sp;
    // The factor started at 0 and a named unit replaces it, so 0 here means that none was read.
    unitless = units.currentUnitFactor == 0;
    return read.fault == DimensionFault::none && !layout.textRemains() && !text.empty();
}

// For options that insist on a unit: "5" is refused, and so is a bare "0". sp is written even when
// the answer is false.
bool readLength(std::string_view text, std::int32_t& sp) {
    bool unitless = false;
    return readLength(text, sp, unitless) && !unitless;
}

// A length the layout reads, written with the decimals it counts (three) and a digit before
// the point, so that a driver reads the size the layout would: ".5in" is "0.5in".
std::string lengthAsCounted(std::string_view length) {
    // The length must end in a unit of two letters, or the subtraction below would wrap; the
    // caller has passed it through paperLength first.
    const std::size_t point = length.find('.');
    const std::size_t unit = length.size() - 2;
    // Without a point, find gives npos and min picks the unit's position, so the digits before the
    // unit are taken whole.
    std::string text(length.substr(0, std::min(point, unit)));
    if (text.empty()) text = "0";
    if (point != std::string_view::npos) {
        // Decimals are cut, not rounded: "8.50001in" has the decimals "50001" and comes out as
        // "8.500in". With none after the point, "8.in" becomes "8in".
        const std::string_view decimals = length.substr(point + 1, unit - point - 1);
        if (!decimals.empty()) text += "." + std::string(decimals.substr(0, 3));
    }
    return text + std::string(length.substr(unit));
}

// "N" of the counts a grid of N cells is laid out for, or "CxR".
bool readNup(std::string_view value, PrintJob& job) {
    // All three counts are cleared so that a later --nup replaces an earlier one. gridsOf takes
    // columns and rows where count is 0, so a count left over from --nup=4 would override a
    // following --nup=2x3.
    job.kind = JobKind::nup;
    job.columns = job.rows = job.count = 0;
    const std::size_t x = value.find('x');
    if (x == std::string_view::npos) {
        // These must match countGrids in print_job.cpp: a count without a grid there would get no
        // layout, and the job would be refused as if the sheet were too small.
        constexpr std::int32_t counts[] = {2, 3, 4, 6, 8, 9, 12, 16};
        return readNumber(value, job.count) &&
               std::find(std::begin(counts), std::end(counts), job.count) != std::end(counts);
    }
    // "x3" and "2x3x4" fail in readNumber, on an empty text and on "3x4". The product comes last,
    // when both sides are known to be at most 8, so it cannot overflow.
    return readNumber(value.substr(0, x), job.columns) &&
           readNumber(value.substr(x + 1), job.rows) && job.columns >= 1 &&
           job.columns <= maxGridSide && job.rows >= 1 && job.rows <= maxGridSide &&
           job.columns * job.rows <= maxGridCells;
}

// The special text of a paper size given as W,H with units or by name (in any letter case),
// or empty when the value is neither. named: it is a named paper without -landscape.
std::string paperSizeSpecial(std::string_view size, bool& named) {
    // The lowered copy serves the name lookup; W,H is read further down from the text as given.
    // name is a view into this string, which must outlive it.
    std::string lower(size);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    constexpr std::string_view landscape = "-landscape";
    const bool turned = lower.ends_with(landscape);
    const std::string_view name =
        std::string_view(lower).substr(0, lower.size() - (turned ? landscape.size() : 0));
    named = false;
    for (const NamedPaper& paper : papers) {
        if (paper.name != name) continue;
        const std::string_view w = turned ? paper.height : paper.width;
        const std::string_view h = turned ? paper.width : paper.height;
        // A paper given with -landscape has its orientation chosen already, so it does not count
        // as one that may be turned.
        named = !turned;
        return std::string(paperSizePrefix) + std::string(w) + "," + std::string(h);
    }
    // W,H: each a length as a papersize special takes one, written with the decimals the layout
    // counts.
    const std::size_t comma = size.find(',');
    if (comma == std::string_view::npos) return {};
    std::string_view second = size.substr(comma + 1);
    while (second.starts_with(' '))
        second.remove_prefix(1);
    const std::string_view sides[] = {size.substr(0, comma), second};
    std::string special(paperSizePrefix);
    for (const std::string_view side : sides) {
        // "true" before the unit is kept for dvipdfmx, which scales the size by the file's
        // magnification without it; dvips and dvisvgm read such a size as inches.
        constexpr std::string_view trueMark = "true";
        // The size test comes first so that the subtractions cannot wrap, and it asks for
        // something before the mark. In "210truemm", 9 characters, the mark is looked for at 9 - 2
        // - 4 = 3.
        const bool marked =
            side.size() > trueMark.size() + 2 &&
            side.substr(side.size() - 2 - trueMark.size(), trueMark.size()) == trueMark;
        const std::string length =
            marked ? std::string(side.substr(0, side.size() - 2 - trueMark.size())) +
                         std::string(side.substr(side.size() - 2))
                   : std::string(side);
        std::int64_t sp = 0;
        if (!paperLength(length, sp)) return {};
        // The text is longer than the prefix once the first side is in, so the comma goes before
        // the second.
        if (special.size() > paperSizePrefix.size()) special += ',';
        std::string written = lengthAsCounted(length);
        // Put back just before the unit: "210mm" becomes "210truemm" again.
        if (marked) written.insert(written.size() - 2, trueMark);
        special += written;
    }
    // What is written is what every reader of the file reads, the job included.
    std::int64_t width = 0, height = 0;
    // The text as written is checked, because cutting decimals can change a length: "0.0009in" is
    // now "0.000in". The sizes themselves are not used here.
    if (!paperSizeOf(special, width, height)) return {};
    return special;
}

// The options a print job's line repeats where no layout can make the job.
bool shapesJob(std::string_view name) {
    for (const std::string_view shaping :
         {"--nup", "--booklet", "--side", "--creep", "--paper", "--page-size", "--frame",
          "--margin", "--gap", "--marks", "--binding"})
        if (name == shaping) return true;
    return false;
}

// What the options ask once all are read.
OptionsRead checkedTogether(const RunOptions& options, std::size_t firstArgument) {
    if (options.job.side != BookletSide::both && options.job.kind != JobKind::booklet)
        return {firstArgument, "--side is for --booklet: give both, or neither"};
    // A creep of 0 equals the default, so --creep=0 passes without --booklet; --margin=0, --gap=0
    // and --binding=left pass below in the same way.
    if (options.job.creep > 0 && options.job.kind != JobKind::booklet)
        return {firstArgument, "--creep is for --booklet: give both, or neither"};
    const PrintJob& job = options.job;
    if (job.kind == JobKind::none) {
        const char* jobOnly = job.margin > 0                 ? "--margin"
                              : job.gap > 0                  ? "--gap"
                              : job.marks                    ? "--marks"
                              : job.binding != Binding::left ? "--binding"
                                                             : nullptr;
        if (jobOnly != nullptr)
            return {firstArgument,
                    std::string(jobOnly) + " is for --nup or --booklet: give one of them too"};
    }
    if (options.magnification > 0 && options.job.kind != JobKind::none)
        return {firstArgument, "--mag is for a layout given by hand: a print job sets the "
                               "magnification that fits its pages to the sheet"};
    // An empty message means success, and the index is then that of the first argument after the
    // options.
    return {firstArgument, {}};
}

} // namespace

OptionsRead readOptions(const std::vector<std::string>& arguments, RunOptions& options) {
    std::size_t i = 0;
    // Reading stops at the first argument without "--", so an option placed after it is not read
    // here.
    for (; i < arguments.size() && arguments[i].starts_with("--"); ++i) {
        const std::string_view option = arguments[i];
        // A bare "--" ends the options and is itself skipped, which lets a following argument
        // begin with "--".
        if (option == "--") return checkedTogether(options, i + 1);
        const std::size_t equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        // "--paper" and "--paper=" both give an empty value; where the difference matters, equals
        // is asked.
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : option.substr(equals + 1);
        if (shapesJob(name)) {
            // Spaces separate the options in this line, so those inside one are dropped:
            // "--paper=297mm, 210mm" is kept as "--paper=297mm,210mm".
            if (!options.jobOptions.empty()) options.jobOptions += ' ';
            for (const char ch : option)
                if (ch != ' ') options.jobOptions += ch; // only a paper's size holds spaces
        }
        if (name == "--paper") {
            options.paperSize = paperSizeSpecial(value, options.paperTurns);
            if (options.paperSize.empty())
                return {i, "bad paper size in " + std::string(option) + ": " +
                               std::string(paperForms)};
        } else if (name == "--page-size") {
            bool named = false;
            options.pageSize = paperSizeSpecial(value, named);
            options.pageSizeGiven = true;
            if (options.pageSize.empty())
                return {i,
                        "bad page size in " + std::string(option) + ": " + std::string(paperForms)};
        } else if ((name == "--nup" && options.job.kind == JobKind::booklet) ||
                   (name == "--booklet" && options.job.kind == JobKind::nup)) {
            // This test stands before the branches of both options, which would otherwise
            // overwrite the kind the earlier one set.
            return {i, "--nup and --booklet are two print jobs: give one of them"};
        } else if (name == "--nup") {
            if (!readNup(value, options.job))
                return {i, "bad value in " + std::string(option) +
                               ": give N (2, 3, 4, 6, 8, 9, 12 or 16) or CxR, C columns and R "
                               "rows from 1 to 8, 32 cells at most"};
        } else if (name == "--booklet") {
            options.job.kind = JobKind::booklet;
            options.job.signature = 0;
            // Plain --booklet keeps 0, one signature for the whole booklet, while "--booklet=" is
            // refused as an empty number. 6 is refused too, since a folded sheet carries four
            // pages.
            if (equals != std::string_view::npos &&
                (!readNumber(value, options.job.signature) || options.job.signature < 4 ||
                 options.job.signature % 4 != 0 || options.job.signature > maxSelectionEntries))
                return {i, "bad value in " + std::string(option) +
                               ": PAGES must be a multiple of 4, from 4 to 3500"};
        } else if (name == "--side") {
            if (value == "front")
                options.job.side = BookletSide::front;
            else if (value == "back")
                options.job.side = BookletSide::back;
            else
                return {i, "bad value in " + std::string(option) + ": give front or back"};
        } else if (name == "--mag") {
            if (!readNumber(value, options.magnification) || options.magnification < 1 ||
                options.magnification > maxMagnification)
                return {i, "bad value in " + std::string(option) +
                               ": N must be from 1 to 100000 (1000: full size)"};
        } else if (name == "--preview") {
            options.preview = std::string(value);
            if (options.preview.empty())
                return {i, "no file name in " + std::string(option) + ": give --preview=FILE.svg"};
        } else if (name == "--pad") {
            if (!readNumber(value, options.pad) || options.pad < 1 ||
                options.pad > maxSelectionEntries)
                return {i, "bad value in " + std::string(option) + ": N must be from 1 to 3500"};
        } else if (name == "--creep") {
            if (!readLength(value, options.job.creep) || options.job.creep < 0)
                return {i, "bad value in " + std::string(option) +
                               ": give a length of 0 or more with its unit (0.2mm)"};
        } else if (name == "--margin" || name == "--gap") {
            std::int32_t& length = name == "--margin" ? options.job.margin : options.job.gap;
            if (!readLength(value, length) || length < 0)
                return {i, "bad value in " + std::string(option) +
                               ": give a length of 0 or more with its unit (5mm)"};
        } else if (name == "--binding") {
            if (value == "left")
                options.job.binding = Binding::left;
            else if (value == "right")
                options.job.binding = Binding::right;
            else
                return {i, "bad value in " + std::string(option) + ": give left or right"};
        } else if (option == "--marks") {
            // From here on the whole option is compared, not its name, so "--marks=1" ends up as
            // unknown.
            options.job.marks = true;
        } else if (option == "--frame") {
            options.frame = true;
        } else if (option == "--headers") {
            options.headers = true;
        } else if (option == "--in-place") {
            options.inPlace = true;
        } else if (option == "--quiet") {
            options.quiet = true;
        } else if (option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else {
            return {i, "unknown option " + std::string(option) + ": the options are " +
                           std::string(allowed)};
        }
    }
    return checkedTogether(options, i);
}

// Adds blanks until the count is a multiple of n: 5 entries with n = 4 become 8. An empty
// selection stays empty. n must not be 0, as it divides.
void padSelection(SelectionList& selection, std::int32_t n, Messages& messages) {
    while (selection.entryCount % n != 0) {
        // Tested before each write, so that the index stays inside the entries; it relies on fatal
        // ending the run.
        if (selection.entryCount >= maxSelectionEntries)
            fatal(messages, "! too many pages selected");
        selection.entries[static_cast<std::size_t>(selection.entryCount++)] = blankPage;
    }
}

} // namespace folimar
