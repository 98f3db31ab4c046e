// The whole output file: the preamble with the edition's comment, one sheet for each group the
// scale fraction keeps, the pages on it wrapped and moved, the postamble and the trailer, and
// the progress line on the console.

#include "sheets/sheet_assembly.hpp"
#include "tests/sheets/sheet_parts.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Stands in for a parsed layout, so a case needs no layout text. The cases fill it by position, so
// moving a field silently shifts their values: {2, {spec(1)}, firstEntries(7)} sets modulo, specs
// and entries and leaves the scale at 1/1. An entry is a page's index from 0, or -1 for a blank.
struct Layout {
    std::int16_t modulo = 1;
    std::vector<SheetSpec> specs{SheetSpec{}};
    std::vector<std::int16_t> entries;
    std::int32_t scaleNum = 1;
    std::int32_t scaleDen = 1;
};

// Puts the layout straight into the parts without going through the parser. The tests call it
// after prepare and before writeSheets. Only as many specs and entries as the counts name are
// written; later ones keep what they held, so counts and loops must agree.
void layOut(SheetParts<>& run, const Layout& layout) {
    run.layout.modulo = layout.modulo;
    run.layout.scaleNum = layout.scaleNum;
    run.layout.scaleDen = layout.scaleDen;
    run.layout.sheetSpecCount = static_cast<std::uint16_t>(layout.specs.size());
    for (std::size_t s = 0; s < layout.specs.size(); ++s)
        run.layout.sheetSpecs[s] = layout.specs[s];
    run.selection.entryCount = static_cast<std::int32_t>(layout.entries.size());
    for (std::size_t i = 0; i < layout.entries.size(); ++i)
        run.selection.entries[i] = layout.entries[i];
}

// The first n pages in file order. n = 0 gives the empty list, from which no sheet is expected.
std::vector<std::int16_t> firstEntries(int n) {
    std::vector<std::int16_t> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back(static_cast<std::int16_t>(i));
    return entries;
}

// pageOffset picks an entry inside a group of modulo entries, counted from 0. With modulo 2,
// spec(0) and spec(1) put entries 0 and 1 on the first sheet and 2 and 3 on the second.
SheetSpec spec(std::int32_t pageOffset, std::int32_t x = 0, std::int32_t y = 0,
               bool reversed = false) {
    return SheetSpec{pageOffset, x, y, static_cast<std::uint8_t>(reversed)};
}
// Takes the groups from the last one back. Seven entries in groups of two fill four groups, the
// last one half empty, so offset 0 takes entries 6, 4, 2 and 0 on successive sheets.
SheetSpec reversedSpec(std::int32_t pageOffset) {
    return spec(pageOffset, 0, 0, true);
}

// A test-side writer for the expected output, with its own big-endian values and positions.
struct Expected {
    Bytes bytes;
    Expected& raw(const Bytes& b) {
        bytes = bytes + b;
        return *this;
    }
    Expected& s32(std::int32_t v) {
        // The cast keeps the two's complement bits, so negative moves and back pointers come out
        // as DVI stores them: -89 becomes FF FF FF A7.
        appendBe(bytes, static_cast<std::uint32_t>(v), 4);
        return *this;
    }
    Expected& u16(std::uint16_t v) {
        appendBe(bytes, v, 2);
        return *this;
    }
    // The offset of the next byte. Taken just before a bop or post is added, it is the value that
    // later pointers to that command must hold.
    std::int32_t here() const { return static_cast<std::int32_t>(bytes.size()); }
};

TEST(WriteOutputFile, TheWholeFileByteForByteInEachEdition) {
    DviBuilder b;
    // A magnification other than 1000 and a stack depth of 2 show which values come from the
    // input. The input's comment must not come through: the edition's own replaces it.
    b.pre("the input's own comment", 1500).maxStack(2);
    b.fntDef(200, "cmtt10").fntDef(0, "cmr10").fntDef(64, "cmmi10"); // 64 is never selected
    b.page(1, fnt1(200) + text("A")).page(2, fntNum(0) + text("B") + fnt1(200)).page(-3);
    const Bytes dvi = b.finish();
    const Bytes def0 = fontDefCommand(0, "cmr10");
    const Bytes def200 = fontDefCommand(200, "cmtt10");

    const struct {
        Edition edition;
        std::string comment;
    } editions[] = {{Edition::v0_8, "Folimar 0.8 output"}, {Edition::v0_8b, "Folimar 0.8b output"}};
    for (const auto& e : editions) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(e.comment + (empty ? ", no entries" : ""));
            SheetParts<> t(e.edition);
            t.prepare(dvi);
            t.platform.console.clear();
            // Two sheets: pages 0 and 1 moved by the second spec; page 2 alone, the second
            // spec's slot beyond the list.
            layOut(t, {2,
                       {spec(0), spec(1, 1234567, -89)},
                       empty ? std::vector<std::int16_t>{} : firstEntries(3)});
            t.writeSheets();

            Expected x;
            x.raw({247, 2}).s32(texNum).s32(texDen).s32(1500);
            x.raw({static_cast<std::uint8_t>(e.comment.size())});
            x.raw(Bytes(e.comment.begin(), e.comment.end()));
            // -1 is DVI's pointer to no page. It stands in the first bop and, when no sheet is
            // written, in post.
            std::int32_t lastBop = -1;
            if (!empty) {
                const std::int32_t first = x.here();
                // Each slot of the sheet gives one count, the \count0 of its page: 1 and 2 here.
                // The other eight are 0.
                x.raw({139}).s32(1).s32(2);
                for (int i = 2; i < 10; ++i)
                    x.s32(0);
                x.s32(-1);
                // The definition of font 200 goes in just before its first selection, inside the
                // push and pop that wrap the page.
                x.raw(Bytes{141} + def200 + Bytes{235, 200, 'A', 142});
                // The moves come after the push, so the pop undoes them and the next slot starts
                // from the sheet's origin again.
                x.raw({141, 146}).s32(1234567).raw({160}).s32(-89);
                // Font 200 is selected a second time without a definition, since the first page on
                // this sheet already gave it.
                x.raw(def0 + Bytes{171, 'B', 235, 200, 142, 140});
                lastBop = x.here();
                // The slot beyond the list leaves nothing behind, not even a push and pop. Page -3
                // has an empty body but still gets its pair.
                x.raw({139}).s32(-3);
                for (int i = 1; i < 10; ++i)
                    x.s32(0);
                x.s32(first).raw({141, 142, 140});
            }
            const std::int32_t post = x.here();
            x.raw({248}).s32(lastBop).s32(texNum).s32(texDen).s32(1500);
            // The stack depth is the input's 2 plus one for the push around each page. It is 3
            // even when no sheet is written.
            x.s32(43725786).s32(30785863).u16(3).u16(empty ? 0 : 2);
            // Font 0 comes before font 200 although the pages define 200 first. Font 64 is left
            // out because no page selects it, and without sheets no font is defined at all.
            if (!empty) x.raw(def0 + def200);
            // After the id byte 2 come at least four bytes of 223, then as many more as bring the
            // file to a multiple of 4, so the file ends in four to seven of them.
            x.raw({249}).s32(post).raw({2, 223, 223, 223, 223});
            while (x.bytes.size() % 4 != 0)
                x.raw({223});

            const Bytes out = t.readFile("out.dvi");
            EXPECT_EQ(out, x.bytes);
            EXPECT_EQ(t.platform.console, empty ? "" : "[ 1, 2][-3]");
            const DviListing listing = listDvi(out);
            EXPECT_TRUE(listing.ok) << listing.error;
        }
    }
}

// Pages numbered 1..n whose bodies set the letters a, b, c, ...
Bytes letterPages(int n) {
    DviBuilder b;
    b.pre();
    // One letter per page tells the pages apart in a listing: page index 3 sets 'd', listed as
    // set_char 100. No font is defined, so the post line is the last but one in the listing.
    for (int i = 0; i < n; ++i)
        b.page(i + 1, text(std::string(1, static_cast<char>('a' + i))));
    return b.finish();
}

using Lines = std::vector<std::string>;

std::string bop(const std::vector<int>& counts) {
    std::string line = "bop";
    // A bop has exactly ten counts: missing ones are listed as 0 and those past the tenth are
    // ignored.
    for (std::size_t i = 0; i < 10; ++i)
        line += " " + std::to_string(i < counts.size() ? counts[i] : 0);
    return line;
}

// Page i (from 0) in its slot: push, the moves, its letter, pop.
Lines placed(int i, std::int32_t x = 0, std::int32_t y = 0) {
    // A move of 0 gives no line, because the writer is expected to leave such a command out
    // altogether.
    Lines lines{"push"};
    if (x != 0) lines.push_back("right4 " + std::to_string(x));
    if (y != 0) lines.push_back("down4 " + std::to_string(y));
    lines.push_back("set_char " + std::to_string('a' + i));
    lines.push_back("pop");
    return lines;
}

Lines sheet(const std::vector<int>& counts, const std::vector<Lines>& slots) {
    Lines lines{bop(counts)};
    // A slot without a page is simply not in the list; only its 0 among the counts shows it, as in
    // sheet({0, 4}, {placed(3, 7)}).
    for (const Lines& slot : slots)
        lines.insert(lines.end(), slot.begin(), slot.end());
    lines.push_back("eop");
    return lines;
}

// Lets the case table join several sheets into one expected listing.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The listing without the preamble's line and from post on.
Lines sheetsOf(const DviListing& listing) {
    Lines lines;
    for (std::size_t i = 1; i < listing.lines.size() && !listing.lines[i].starts_with("post "); ++i)
        lines.push_back(listing.lines[i]);
    return lines;
}

// The fraction scales the entries before they are grouped: 6 entries at 1/2 leave 3, which in
// groups of 2 need 2 sheets. In the booklet case the reversed spec takes entry 7 and then 5, while
// the plain one takes 0 and then 2, so pages 8 and 1 share the first sheet and 6 and 3 the second.
TEST(WriteOutputFile, GroupsSheetsAndSlots) {
    std::vector<int> twelve;
    std::vector<SheetSpec> twelveSpecs;
    std::vector<Lines> twelveSlots;
    std::string twelveProgress = "[ 1";
    // Page numbers are padded to two characters, so the line reads ", 9" and then ",10".
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(i + 1);
        twelveSpecs.push_back(spec(i));
        twelveSlots.push_back(placed(i));
        if (i > 0)
            twelveProgress +=
                i + 1 < 10 ? ", " + std::to_string(i + 1) : "," + std::to_string(i + 1);
    }
    twelveProgress += "]";
    // All twelve pages are set on the sheet, but its bop has room for the numbers of the first ten
    // only.
    twelve.resize(10);

    const struct {
        const char* name;
        int pages;
        Layout layout;
        std::string progress;
        Lines sheets;
    } cases[] = {
        {"no entries", 3, {1, {spec(0)}, {}}, "", {}},
        {"scale 0", 3, {1, {spec(0)}, firstEntries(3), 0, 1}, "", {}},
        {"the even pages of 7, the last sheet empty",
         7,
         {2, {spec(1)}, firstEntries(7)},
         "[ 2][ 4][ 6][]",
         sheet({2}, {placed(1)}) + sheet({4}, {placed(3)}) + sheet({6}, {placed(5)}) +
             sheet({}, {})},
        {"the odd pages of 7 in reverse",
         7,
         {2, {reversedSpec(0)}, firstEntries(7)},
         "[ 7][ 5][ 3][ 1]",
         sheet({7}, {placed(6)}) + sheet({5}, {placed(4)}) + sheet({3}, {placed(2)}) +
             sheet({1}, {placed(0)})},
        {"blank entries leave their slots empty",
         4,
         {2, {spec(0), spec(1, 7, 0)}, {0, -1, -1, 3}},
         "[ 1][, 4]",
         sheet({1, 0}, {placed(0)}) + sheet({0, 4}, {placed(3, 7)})},
        {"offsets of 0 give no moves",
         2,
         {2, {spec(0, 0, 5), spec(1, 0, 0)}, firstEntries(2)},
         "[ 1, 2]",
         sheet({1, 2}, {placed(0, 0, 5), placed(1)})},
        {"half of three groups takes the middle one",
         6,
         {2, {spec(0), spec(1, -65536, 65536)}, firstEntries(6), 1, 2},
         "[ 1, 2][ 3, 4]",
         sheet({1, 2}, {placed(0), placed(1, -65536, 65536)}) +
             sheet({3, 4}, {placed(2), placed(3, -65536, 65536)})},
        {"the booklet's first pass",
         8,
         {2, {reversedSpec(1), spec(0, -1118808, -2797020)}, firstEntries(8), 1, 2},
         "[ 8, 1][ 6, 3]",
         sheet({8, 1}, {placed(7), placed(0, -1118808, -2797020)}) +
             sheet({6, 3}, {placed(5), placed(2, -1118808, -2797020)})},
        {"a fraction above 1 adds empty sheets",
         2,
         {1, {spec(0)}, firstEntries(2), 3, 2},
         "[ 1][ 2][]",
         sheet({1}, {placed(0)}) + sheet({2}, {placed(1)}) + sheet({}, {})},
        {"reversed beyond the list's start",
         2,
         {1, {reversedSpec(0)}, firstEntries(2), 2, 1},
         "[ 2][ 1][][]",
         sheet({2}, {placed(1)}) + sheet({1}, {placed(0)}) + sheet({}, {}) + sheet({}, {})},
        {"a page twice on one sheet",
         1,
         {1, {spec(0), spec(0, 10, 20)}, firstEntries(1)},
         "[ 1, 1]",
         sheet({1, 1}, {placed(0), placed(0, 10, 20)})},
        {"twelve specs, ten counts",
         12,
         {12, twelveSpecs, firstEntries(12)},
         twelveProgress,
         sheet(twelve, twelveSlots)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetParts<> t;
        t.prepare(letterPages(c.pages));
        t.platform.console.clear();
        layOut(t, c.layout);
        t.writeSheets();
        const DviListing listing = listDvi(t.readFile("out.dvi"));
        ASSERT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(t.platform.console, c.progress);
        EXPECT_EQ(sheetsOf(listing), c.sheets);
        // Each sheet ends in one eop, so counting them gives the page total that post must hold.
        const std::size_t sheets =
            static_cast<std::size_t>(std::count(c.sheets.begin(), c.sheets.end(), "eop"));
        EXPECT_EQ(listing.lines.end()[-2],
                  "post 25400000 473628672 1000 43725786 30785863 2 " + std::to_string(sheets));
    }
}

// The bops keep each page's \count0 whole; the progress, the page keys and the runs take its
// low 16 bits.
TEST(WriteOutputFile, CountsCarryTheWholeCount0) {
    DviBuilder b;
    b.pre();
    // The sevens in the other counts must not reach the output: only \count0 is taken, and the
    // sheet's unused counts are 0.
    b.pageCounts({32768, 7, 7, 7, 7, 7, 7, 7, 7, 7}, text("a"));
    b.pageCounts({65537}, text("b"))
        .pageCounts({100000}, text("c"))
        .pageCounts({-40000}, text("d"));
    SheetParts<> t;
    t.prepare(b.finish());
    t.platform.console.clear();
    layOut(t, {4, {spec(0), spec(1), spec(2), spec(3)}, firstEntries(4)});
    t.writeSheets();
    const DviListing listing = listDvi(t.readFile("out.dvi"));
    ASSERT_TRUE(listing.ok) << listing.error;
    EXPECT_EQ(sheetsOf(listing),
              sheet({32768, 65537, 100000, -40000}, {placed(0), placed(1), placed(2), placed(3)}));
    // Low 16 bits read as signed: 65537 - 65536 = 1, 100000 - 131072 = -31072 and -40000 + 65536 =
    // 25536. 32768 becomes -32768.
    EXPECT_EQ(t.platform.console, "[-32768, 1,-31072,25536]");
}

TEST(WriteOutputFile, TheProgressLineEndsAfterTheBracketThatReachesColumn72) {
    // Each sheet takes 4 characters, so the 18th ends exactly at column 72. The breaks follow 27
    // and 45, and the last four sheets end without one.
    std::string tens; // [10] .. [49], 18 sheets to a line
    for (int n = 10; n < 50; ++n)
        tens += "[" + std::to_string(n) + "]" + (n == 27 || n == 45 ? "\n" : "");
    std::string pairs; // [ 1, 2] .. [23,24], 11 sheets of 7 characters to a line
    // Ten sheets reach only column 70. The eleventh is written whole and ends at 77, so a line may
    // run past 72 but a sheet is not split.
    for (int n = 1; n < 25; n += 2) {
        const auto field = [](int v) { return (v < 10 ? " " : "") + std::to_string(v); };
        pairs += "[" + field(n) + "," + field(n + 1) + "]" + (n == 21 ? "\n" : "");
    }
    // [ 1] then empty sheets of 2 characters: the 35th sheet reaches 72
    std::string empties = "[ 1]";
    for (int n = 2; n <= 37; ++n)
        empties += n == 35 ? "[]\n" : "[]";
    const struct {
        const char* name;
        int pages;
        std::int16_t firstNumber;
        Layout layout;
        std::string progress;
    } cases[] = {
        {"two digits a sheet", 40, 10, {1, {spec(0)}, firstEntries(40)}, tens},
        {"two pages a sheet", 24, 1, {2, {spec(0), spec(1)}, firstEntries(24)}, pairs},
        {"empty sheets", 1, 1, {1, {spec(0)}, firstEntries(1), 37, 1}, empties},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        b.pre();
        // The bodies are empty, since the progress depends on the page numbers alone.
        for (int i = 0; i < c.pages; ++i)
            b.page(c.firstNumber + i);
        SheetParts<> t;
        t.prepare(b.finish());
        t.platform.console.clear();
        layOut(t, c.layout);
        t.writeSheets();
        EXPECT_EQ(t.platform.console, c.progress);
        const DviListing listing = listDvi(t.readFile("out.dvi"));
        EXPECT_TRUE(listing.ok) << listing.error;
    }
}

// The page total in post is a two-byte field, so 65535 is the most it can hold. The products must
// be formed in more than 32 bits: 2 entries times 2147483647 is 4294967294, which as a signed
// 32-bit value is -2 and would pass as a small count.
TEST(WriteOutputFile, MoreThan65535SheetsAreRefusedBeforeThePreamble) {
    const struct {
        const char* name;
        Layout layout;
        bool accepted;
    } cases[] = {
        {"65535 sheets", {1, {spec(0)}, firstEntries(1), 65535, 1}, true},
        {"65536 sheets", {1, {spec(0)}, firstEntries(1), 65536, 1}, false},
        {"65535 sheets of two", {2, {spec(0)}, firstEntries(2), 65535, 1}, true},
        {"65536 sheets of two", {2, {spec(0)}, firstEntries(2), 65536, 1}, false},
        {"131071 halves", {1, {spec(0)}, firstEntries(1), 131071, 2}, true},
        {"a product beyond 32 bits", {32, {spec(0)}, firstEntries(3), 2147483647, 1}, false},
        {"a product that wraps to -2 in 32 bits",
         {1, {spec(0)}, std::vector<std::int16_t>(2, 0), 2147483647, 1},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetParts<> t;
        // Two pages are enough even for the case with three entries, because it is refused before
        // a page is looked up.
        t.prepare(letterPages(2));
        t.platform.console.clear();
        layOut(t, c.layout);
        if (!c.accepted) {
            EXPECT_TRUE(failsWith(
                t, [&] { t.writeSheets(); }, "! too many output pages"));
            // No byte was put out and no bracket printed, so the count is checked ahead of all
            // writing.
            EXPECT_EQ(t.output.byteCount, 0);
            EXPECT_EQ(t.platform.console.find('['), std::string::npos);
            continue;
        }
        t.writeSheets();
        const DviListing listing = listDvi(t.readFile("out.dvi"));
        ASSERT_TRUE(listing.ok) << listing.error;
        // The accepted cases all end at 65535. 131071 halves make 65535.5, and the fraction is
        // dropped before the limit is applied.
        EXPECT_EQ(listing.lines.end()[-2],
                  "post 25400000 473628672 1000 43725786 30785863 2 65535");
    }
}

TEST(WriteOutputFile, ThePreambleMustMatchThePostamble) {
    const struct {
        const char* name;
        std::size_t at;
        std::int32_t num;
        std::int32_t den;
        std::int32_t mag;
        std::uint8_t byte; // put at `at`, 0 for none
    } cases[] = {
        {"no pre", 0, texNum, texDen, 1000, 138},
        {"id byte 3", 1, texNum, texDen, 1000, 3},
        {"another num", 0, texNum + 1, texDen, 1000, 0},
        {"another den", 0, texNum, texDen - 1, 1000, 0},
        {"another mag", 0, texNum, texDen, 2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        // mag(1000) follows pre and sets the postamble's value alone, so the preamble keeps c.mag
        // and the two differ in the last case.
        b.pre("x", c.mag, c.num, c.den).mag(1000).page(1, text("a"));
        Bytes dvi = b.finish();
        // Byte 0 is the pre command and byte 1 its id. 138 is a nop, so the file no longer starts
        // with a preamble.
        if (c.byte != 0) dvi[c.at] = c.byte;
        SheetParts<> t;
        // prepare must get through on these files; the mismatch is found only when the sheets are
        // written.
        t.prepare(dvi);
        t.platform.console.clear();
        layOut(t, {1, {spec(0)}, firstEntries(1)});
        EXPECT_TRUE(failsWith(
            t, [&] { t.writeSheets(); }, "! preamble missing or not matching the postamble"));
        EXPECT_EQ(t.output.byteCount, 0);
        EXPECT_EQ(t.platform.console.find('['), std::string::npos);
    }
}

// An input changed while the run reads it would give an output of two inputs: the run ends
// with a message instead, and the old output stays. Read through a view, a cut file reads as
// zeros, and whatever the zeros lead to, the message is the one for a changed input.
TEST(WriteOutputFile, AnInputChangedDuringTheRunIsFatalAndReplacesNothing) {
    const char* const changed = "! input file changed during the run";
    const struct {
        // One set of changes serves both ways of reading, with a message for each. The last case
        // shows that comparing size and time is not enough: the zeros have the old length and the
        // old time.
        const char* name;
        std::function<void(MemoryPlatform&)> change; // at the output's first write
        const char* readMessage;                     // nullptr: the run is complete
        const char* viewMessage;
    } cases[] = {
        {"unchanged", [](MemoryPlatform&) {}, nullptr, nullptr},
        {"written to", [](MemoryPlatform& p) { p.touchFile("in.dvi"); }, changed, changed},
        {"made longer", [](MemoryPlatform& p) { p.resizeFile("in.dvi", 4000000); }, changed,
         changed},
        // Pages still to be read are gone: the read that finds them missing tells why.
        {"cut short", [](MemoryPlatform& p) { p.resizeFile("in.dvi", 100); }, changed, changed},
        {"cut after its pages", [](MemoryPlatform& p) { p.resizeFile("in.dvi", 1000000); }, changed,
         changed},
        {"rewritten, its time put back",
         [](MemoryPlatform& p) { p.rewriteKeepingTime("in.dvi", Bytes(p.file("in.dvi")->size())); },
         changed, changed},
    };
    DviBuilder b;
    b.pre();
    // Pages longer than the blocks, so that the scan for the pages leaves blocks to read, and
    // enough of them that the output's first write comes before the last of them is read.
    for (int page = 1; page <= 30; ++page)
        b.page(page, Bytes(40000, 'a'));
    const Bytes input = b.finish();
    for (const auto& c : cases) {
        for (const bool viewed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (viewed ? ", viewed" : ", read"));
            const char* message = viewed ? c.viewMessage : c.readMessage;
            SheetParts<> t;
            t.platform.viewInputs = viewed;
            t.writeFile("in.dvi", input);
            // An older output with known content, so that a failed run can be shown to have left
            // it as it was.
            t.writeFile("out.dvi", patternBytes(64));
            // The change comes just before write 0, when the input has been opened and its
            // structure read but pages are still to be copied. Later writes must not repeat it.
            t.platform.beforeWrite = [&](int write) {
                if (write == 0) c.change(t.platform);
            };
            const int exitCode = t.copyFile("1:0", "in.dvi", "out.dvi");
            // Holds for complete and failed runs alike: no partly written file may stay in the
            // folder under another name.
            EXPECT_EQ(t.platform.fileNames(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
            if (message == nullptr) {
                EXPECT_EQ(exitCode, 0) << t.platform.console;
                EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
                continue;
            }
            EXPECT_EQ(exitCode, 1);
            // The message must be the last thing on the console, so nothing may be reported after
            // it.
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(message))) << t.platform.console;
            EXPECT_EQ(t.readFile("out.dvi"), patternBytes(64));
        }
    }
}

} // namespace
} // namespace folimar::test
