// The page copier: page bodies byte for byte, font definitions ahead of each font's first
// selection, selections in their shortest form, in-page definitions dropped, and every command
// that cannot stand in a page refused with nothing of it written.

#include "input/readers.hpp"
#include "output/output_stream.hpp"
#include "output/page_copier.hpp"
#include "output/page_scan.hpp"
#include "tests/output/output_parts.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace folimar::test {
namespace {

constexpr std::size_t block = 16384;

void copyPage(OutputParts<>& t, std::uint16_t page) {
    copyPageBody(t.pageCopier(), t.pageTable[page]);
}

// The fonts of the postamble, in an order that is not their numbers'.
struct Font {
    int k;
    const char* name;
    const char* area;
};
const Font fonts[] = {{200, "cmtt10", ""}, {0, "cmr10", ""},   {5, "cmbx5", "fonts/"},
                      {63, "cmsy10", ""},  {64, "cmmi10", ""}, {255, "cmss10", "x"}};

const Font& fontNumbered(int k) {
    for (const Font& f : fonts)
        if (f.k == k) return f;
    throw std::invalid_argument("no such font");
}

// Font k's definition as the postamble holds it.
Bytes def(int k) {
    const Font& f = fontNumbered(k);
    return fontDefCommand(k, f.name, 0x01020300u + static_cast<std::uint32_t>(k), 655360 + k,
                          655360, f.area);
}

// fnt_defm k[m] c[4] s[4] d[4] a[1] l[1] n[a+l], as a page may hold it: its checksum differs
// from the postamble's, so a copy of it would show.
Bytes inPageDef(int m, std::uint32_t k, const std::string& name = "cmr10",
                const std::string& area = "") {
    const Bytes one = fontDefCommand(static_cast<int>(k & 0xFF), name, 0xDEADBEEF, 1, 2, area);
    Bytes b{static_cast<std::uint8_t>(243 + m - 1)};
    appendBe(b, k, m);
    return b + Bytes(one.begin() + 2, one.end());
}

DviBuilder withFonts(const std::string& comment = "") {
    DviBuilder b;
    b.pre(comment).maxStack(3);
    for (const Font& f : fonts)
        b.fntDefBytes(f.k, def(f.k));
    return b;
}

Bytes fileOf(const std::vector<Bytes>& bodies, const std::string& comment = "") {
    DviBuilder b = withFonts(comment);
    for (std::size_t i = 0; i < bodies.size(); ++i)
        b.page(static_cast<std::int32_t>(i + 1), bodies[i]);
    return b.finish(DviBuilder::padToFour);
}

// Where two byte strings first differ, or "" when they are equal; short enough to read when
// the strings are tens of kilobytes long.
std::string difference(const Bytes& seen, const Bytes& expected) {
    const std::size_t n = std::min(seen.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
        if (seen[i] != expected[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(seen[i]) + ", not " +
                   std::to_string(expected[i]);
    if (seen.size() != expected.size())
        return std::to_string(seen.size()) + " bytes, not " + std::to_string(expected.size());
    return "";
}

// The simple commands with their total lengths, from the format's definition.
struct Simple {
    std::uint8_t op;
    int length;
};
std::vector<Simple> simpleCommands() {
    std::vector<Simple> all;
    for (int op = 0; op < 128; ++op)
        all.push_back({static_cast<std::uint8_t>(op), 1});
    // set1 put1 right1 w1 x1 down1 y1 z1, each with its 2..4 siblings
    for (const int first : {128, 133, 143, 148, 153, 157, 162, 167})
        for (int m = 1; m <= 4; ++m)
            all.push_back({static_cast<std::uint8_t>(first + m - 1), 1 + m});
    for (const int op : {138, 147, 152, 161, 166})
        all.push_back({static_cast<std::uint8_t>(op), 1});
    all.push_back({132, 9});
    all.push_back({137, 9});
    return all;
}

class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t below(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

  private:
    std::uint32_t state_;
};

// A page body and what the copier must make of it, grown side by side.
struct Body {
    Bytes input;
    Bytes output;
    std::array<bool, 256> defined{};

    void same(const Bytes& b) {
        input = input + b;
        output = output + b;
    }
    void select(const Bytes& command, int k, const Bytes& written) {
        input = input + command;
        if (!defined[static_cast<std::size_t>(k)]) output = output + def(k);
        defined[static_cast<std::size_t>(k)] = true;
        output = output + written;
    }
};

// Simple commands at random; their parameters are random bytes, so they often look like eop
// or bop.
Bytes simpleRun(Lcg& random, std::size_t count) {
    static const std::vector<Simple> simple = simpleCommands();
    Bytes run;
    for (std::size_t i = 0; i < count; ++i) {
        const Simple& s = simple[random.below(static_cast<std::uint32_t>(simple.size()))];
        run.push_back(s.op);
        for (int j = 1; j < s.length; ++j)
            run.push_back(random.byte());
    }
    return run;
}

// Long runs of simple commands, between them push and pop (at most 3 deep), font selections
// in every form, specials of every size and in-page definitions; at least minimum bytes.
Body mixedBody(std::uint32_t seed, std::size_t minimum) {
    Lcg random(seed);
    Body body;
    int depth = 0;
    while (body.input.size() < minimum) {
        // Mostly long runs, which cross many 512-byte input blocks; sometimes none at all.
        const std::uint32_t shape = random.below(4);
        body.same(simpleRun(random, shape == 0   ? 0
                                    : shape == 1 ? random.below(8)
                                                 : random.below(1500)));
        switch (random.below(7)) {
        case 0:
            if (depth < 3) {
                body.same({141});
                ++depth;
            }
            break;
        case 1:
            if (depth > 0) {
                body.same({142});
                --depth;
            }
            break;
        case 2: {
            // fnt_num_k, fnt1, or fnt2..fnt4 with their wider font numbers
            const int k = fonts[random.below(6)].k;
            const int form = static_cast<int>(random.below(5));
            if (form == 0 && k < 64) {
                body.select(fntNum(k), k, fntNum(k));
            } else if (form == 1) {
                body.select(fnt1(k), k, k < 64 ? fntNum(k) : fnt1(k));
            } else if (form >= 2) {
                Bytes wide{static_cast<std::uint8_t>(236 + form - 2)};
                appendBe(wide, static_cast<std::uint64_t>(k), form);
                body.select(wide, k, wide);
            }
            break;
        }
        case 3:
        case 4: {
            const int lengthBytes = 1 + static_cast<int>(random.below(4));
            std::string content(random.below(lengthBytes == 1 ? 256 : 700), '\0');
            for (char& c : content)
                c = static_cast<char>(random.byte());
            body.same(special(content, lengthBytes));
            break;
        }
        case 5: {
            // Fonts of the postamble and one it lacks; nothing of them reaches the output.
            const std::uint32_t k =
                random.below(2) ? 77 : static_cast<std::uint32_t>(fonts[random.below(6)].k);
            body.input = body.input + inPageDef(1 + static_cast<int>(random.below(4)), k, "abc",
                                                random.below(2) ? "" : "dir/");
            break;
        }
        default: break;
        }
    }
    for (; depth > 0; --depth)
        body.same({142});
    return body;
}

// The one page body of a converted file of one sheet: between the push after the bop (and the
// offsets after it) and the pop before the eop, which stands right before post.
Bytes bodyOfOnlySheet(const Bytes& out, std::size_t bodyStart) {
    std::size_t fill = 0;
    while (fill < out.size() && out[out.size() - 1 - fill] == 223)
        ++fill;
    const auto post = static_cast<std::size_t>(peekS32(out, out.size() - fill - 5));
    if (post < bodyStart + 2 || out[post - 2] != 142 || out[post - 1] != 140) return {};
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                 out.begin() + static_cast<std::ptrdiff_t>(post - 2));
}

TEST(CopyPageBody, LongMixedPagesAcrossInputBlocksAndOutputBlocks) {
    // The comment moves the page in the input; the edition's comment and the offsets move the
    // body in the output, so the 16384-byte boundaries fall into different commands.
    const struct {
        Edition edition;
        std::size_t comment;
        const char* layout;
        std::size_t shift; // offset commands after the push
    } cases[] = {
        {Edition::v0_8, 0, "1:0", 0},
        {Edition::v0_8b, 1, "1:0", 0},
        {Edition::v0_8, 3, "1:0(1pt,0pt)", 5},
        {Edition::v0_8b, 7, "1:0(0pt,1pt)", 5},
        {Edition::v0_8, 200, "1:0(1pt,1pt)", 10},
        {Edition::v0_8b, 13, "1:0(1pt,-1pt)", 10},
    };
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const Body body = mixedBody(seed, 50000);
        for (const auto& c : cases) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", comment " + std::to_string(c.comment) +
                         ", " + c.layout);
            OutputParts<> t(c.edition);
            const Bytes dvi = fileOf({body.input}, std::string(c.comment, 'c'));
            ASSERT_LT(dvi.size(), 100000u); // 512-byte input blocks
            t.writeFile("in.dvi", dvi);
            ASSERT_EQ(t.copyFile(c.layout, "in.dvi", "out.dvi"), 0) << t.platform.console;
            const Bytes out = t.readFile("out.dvi");
            const DviListing listing = listDvi(out);
            EXPECT_TRUE(listing.ok) << listing.error;
            const std::size_t preamble = c.edition == Edition::v0_8 ? 33 : 34;
            EXPECT_EQ(difference(bodyOfOnlySheet(out, preamble + 45 + 1 + c.shift), body.output),
                      "");
        }
    }
}

// Copies the pages in this order, then closes the output; returns what the file holds.
Bytes copyPages(OutputParts<>& t, const Bytes& dvi, const std::vector<std::uint16_t>& order) {
    t.prepare(dvi);
    for (const std::uint16_t page : order)
        copyPage(t, page);
    closeOutput(t.output);
    return t.readFile("out.dvi");
}

// What a copy of every page in turn leaves: the file, the cache's counters, the deepest
// nesting, and the pages copied along a scan made ahead.
struct CopyOfAll {
    Bytes file;
    std::array<int, 4> cache{};
    std::int32_t deepest = 0;
    int followed = 0;
};

CopyOfAll copyEveryPage(const Bytes& dvi, int pages, bool scannedAhead, bool dropPaperSizes,
                        bool endsGiven = false) {
    OutputParts<> t;
    t.platform.viewInputs = true;
    if (dropPaperSizes) t.options.paperSize = "210mm,297mm";
    t.prepare(dvi);
    PageCopier copier = t.pageCopier();
    const auto order = std::make_unique<PlacementOrder>();
    order->count = pages;
    for (int i = 0; i < pages; ++i)
        order->pages[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    std::unique_ptr<PageScanner> scanner;
    if (scannedAhead) {
        ScanRules rules;
        rules.view = t.input.view.data();
        rules.size = t.input.fileSize;
        rules.blockSize = t.input.cache.blockSize;
        rules.specialsInRuns = !dropPaperSizes;
        scanner = std::make_unique<PageScanner>(rules, t.pageTable, *order);
        for (int wait = 0; wait < 10000 && scanner->readyAhead() < pages; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        copier.scanner = scanner.get();
    }
    for (int i = 0; i < pages; ++i) {
        const auto next = static_cast<std::size_t>(i) + 1;
        const WidePosition end = !endsGiven                  ? -1
                                 : next < std::size_t(pages) ? t.pageTable[next].bopPosition
                                                             : t.postamble.postPosition;
        copyPageBody(copier, t.pageTable[static_cast<std::size_t>(i)], end);
    }
    CopyOfAll copy;
    copy.followed = scanner != nullptr ? scanner->pagesFollowed() : 0;
    scanner.reset();
    closeOutput(t.output);
    copy.file = t.readFile("out.dvi");
    const BlockCache& c = t.input.cache;
    copy.cache = {c.directLoads, c.directHits, c.ringLoads, c.ringHits};
    copy.deepest = t.copier.deepestNesting;
    return copy;
}

// A copy that follows scans made ahead writes what the copy that walks each page writes, with
// the same reads of the input: specials and commands across 512-byte blocks, every form of
// font selection, in-page definitions, pushes and pops.
TEST(CopyPageBody, PagesScannedAheadAreCopiedAsTheyAreWalked) {
    constexpr int pageCount = scanSlots - 2;
    // First a special whose length runs into the next block: its walk reads the block before
    // again, which the copy along the scan must do too.
    std::vector<Bytes> bodies{text(std::string(450, 'a')) + special("across", 4) + text("b")};
    for (std::uint32_t seed = 2; seed <= pageCount; ++seed)
        bodies.push_back(mixedBody(seed, 1500).input);
    const Bytes dvi = fileOf(bodies, "");
    ASSERT_EQ(dvi.at(510), 242); // xxx4 at the last bytes of the first 512-byte block
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "paper sizes dropped" : "specials in runs");
        const CopyOfAll walked = copyEveryPage(dvi, pageCount, false, drop);
        const CopyOfAll scanned = copyEveryPage(dvi, pageCount, true, drop);
        EXPECT_EQ(scanned.followed, pageCount);
        EXPECT_EQ(scanned.file, walked.file);
        EXPECT_EQ(scanned.cache, walked.cache);
        EXPECT_EQ(scanned.deepest, walked.deepest);
    }
}

// Where the copy is told where each page ends at the latest, its runs look no further, and
// nothing else changes: the file, the reads of the input and the nesting are the same.
TEST(CopyPageBody, AGivenPageEndChangesNothingTheCopyDoes) {
    std::vector<Bytes> bodies;
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
        bodies.push_back(mixedBody(seed, 700 * seed).input);
    const Bytes dvi = fileOf(bodies, "");
    const int pages = static_cast<int>(bodies.size());
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "paper sizes dropped" : "specials in runs");
        const CopyOfAll unbounded = copyEveryPage(dvi, pages, false, drop);
        const CopyOfAll bounded = copyEveryPage(dvi, pages, false, drop, true);
        EXPECT_EQ(bounded.file, unbounded.file);
        EXPECT_EQ(bounded.cache, unbounded.cache);
        EXPECT_EQ(bounded.deepest, unbounded.deepest);
    }
}

TEST(CopyPageBody, FontDefinitionsBeforeTheFirstSelectionAndSelectionsInShortestForm) {
    const struct {
        const char* name;
        std::vector<Bytes> pages;
        std::vector<std::uint16_t> order;
        Bytes output;
    } cases[] = {
        {"an empty page", {{}}, {0}, {}},
        {"fnt_num_0", {fntNum(0) + text("A")}, {0}, def(0) + Bytes{171, 'A'}},
        {"fnt1 5 as fnt_num_5", {fnt1(5)}, {0}, def(5) + Bytes{176}},
        {"fnt1 63 as fnt_num_63", {fnt1(63)}, {0}, def(63) + Bytes{234}},
        {"fnt1 64 stays", {fnt1(64)}, {0}, def(64) + Bytes{235, 64}},
        {"fnt1 255 stays", {fnt1(255)}, {0}, def(255) + Bytes{235, 255}},
        {"later selections without a definition",
         {fnt1(200) + text("A") + fnt1(200) + fntNum(0) + fnt1(200) + fntNum(0)},
         {0},
         def(200) + Bytes{235, 200, 'A', 235, 200} + def(0) + Bytes{171, 235, 200, 171}},
        {"one font in every form",
         {fntNum(5) + fnt1(5) + Bytes{236, 0, 5, 237, 0, 0, 5, 238, 0, 0, 0, 5}},
         {0},
         def(5) + Bytes{176, 176, 236, 0, 5, 237, 0, 0, 5, 238, 0, 0, 0, 5}},
        {"fnt2 .. fnt4 as they stand, after the definition",
         {Bytes{236, 0, 5} + fntNum(5) + Bytes{237, 0, 0, 200, 238, 0, 0, 0, 64}},
         {0},
         def(5) + Bytes{236, 0, 5, 176} + def(200) + Bytes{237, 0, 0, 200} + def(64) +
             Bytes{238, 0, 0, 0, 64}},
        {"a definition once for all pages",
         {fntNum(0) + text("A"), fntNum(0) + text("B"), fnt1(64)},
         {1, 0, 1, 2, 2},
         def(0) + Bytes{171, 'B', 171, 'A', 171, 'B'} + def(64) + Bytes{235, 64, 235, 64}},
        {"in-page definitions of every width dropped",
         {inPageDef(1, 0) + inPageDef(2, 64, "cmmi10") + inPageDef(3, 77, "none", "dir/") +
          inPageDef(4, 200, "cmtt10", "a") + text("A") + fntNum(0)},
         {0},
         Bytes{'A'} + def(0) + Bytes{171}},
        {"an in-page definition after the first selection",
         {fntNum(0) + inPageDef(1, 0) + fntNum(0)},
         {0},
         def(0) + Bytes{171, 171}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        EXPECT_EQ(copyPages(t, fileOf(c.pages), c.order), c.output);
    }
}

Bytes everySimpleCommand() {
    // Parameters of 140, 139 and 250 must not be taken for eop, bop or an undefined opcode.
    Bytes body;
    for (const Simple& s : simpleCommands()) {
        body.push_back(s.op);
        for (int j = 1; j < s.length; ++j)
            body.push_back(j % 3 == 1 ? 140 : j % 3 == 2 ? 139 : 250);
    }
    return body + Bytes{141, 141, 142, 141, 142, 142};
}

TEST(CopyPageBody, OtherCommandsAndSpecialsWhole) {
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"every simple command, push and pop", everySimpleCommand()},
        {"xxx1 of length 0", {239, 0}},
        {"xxx1 holding command bytes", special("\x8c\xfa\x8b\xf3\xab\xeb")},
        {"xxx1 of length 255", special(std::string(255, '\x8c'))},
        {"xxx2", special("hello", 2)},
        {"xxx2 of length 65535", special(std::string(65535, '\x8c'), 2)},
        {"xxx3", special("abc\x8c", 3)},
        {"xxx3 of length 70000", special(std::string(70000, '\x8c'), 3)},
        {"xxx4 of length 10", special(std::string(10, '\x8c'), 4)},
        {"xxx4 of length 0", special("", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        EXPECT_EQ(difference(copyPages(t, fileOf({c.body}), {0}), c.body), "");
    }
}

TEST(CopyPageBody, ProgressTextOfEachPage) {
    const struct {
        std::int16_t pageNumber;
        std::int16_t runNumber;
        const char* text;
    } cases[] = {
        {7, 0, " 7"},   {0, 0, " 0"},    {12, 0, "12"},       {-3, 0, "-3"},
        {-1, 0, "-1"},  {123, 0, "123"}, {10000, 0, "10000"}, {-32768, 0, "-32768"},
        {7, 1, " 7.2"}, {5, 2, " 5.3"},  {-4, 9, "-4.10"},    {32767, 3, "32767.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OutputParts<> t;
        t.prepare(fileOf({text("A")}));
        t.pageTable[0].pageNumber = c.pageNumber;
        t.pageTable[0].runNumber = c.runNumber;
        t.console.progressColumn = 10;
        t.platform.console.clear();
        copyPage(t, 0);
        EXPECT_EQ(t.platform.console, c.text);
        EXPECT_EQ(t.console.progressColumn, 10 + std::string(c.text).size());
    }
}

// What the stream holds, in the file and in the buffer, as one string of bytes.
Bytes streamOf(OutputParts<>& t) {
    const OutputStream& o = t.output;
    return t.pendingOutput() + Bytes(o.buffer.begin(), o.buffer.begin() + o.fillIndex);
}

TEST(CopyPageBody, CommandsThatCannotStandInAPageAreFatalWithNothingOfThemWritten) {
    const std::string lostSync = "! lost sync dvi in file lost dvi sync file in";
    const struct {
        const char* name;
        Bytes body;
        std::string message;
        Bytes appended; // what the body adds to the stream before the error
    } cases[] = {
        {"bop", {139}, lostSync, {}},
        {"pre", {247}, lostSync, {}},
        {"post", {248}, lostSync, {}},
        {"post_post", {249}, lostSync, {}},
        {"250", {250}, lostSync, {}},
        {"251", {251, 0, 0, 0, 0}, lostSync, {}},
        {"252", {252}, lostSync, {}},
        {"253", {253}, lostSync, {}},
        {"254", {254}, lostSync, {}},
        {"255", {255}, lostSync, {}},
        {"after a font's definition", fntNum(0) + Bytes{250}, lostSync, def(0) + Bytes{171}},
        {"xxx4 of length -1", {242, 255, 255, 255, 255, 'x'}, "! special with negative length", {}},
        {"xxx4 of length -5", {242, 255, 255, 255, 251}, "! special with negative length", {}},
        {"xxx4 of length -2^31", {242, 128, 0, 0, 0}, "! special with negative length", {}},
        {"fnt_num_7", fntNum(7), "! font 7 used but not defined in postamble", {}},
        {"fnt1 100", fnt1(100), "! font 100 used but not defined in postamble", {}},
        {"fnt1 100 defined in the page only",
         inPageDef(1, 100) + fnt1(100),
         "! font 100 used but not defined in postamble",
         {}},
        {"fnt2 7", {236, 0, 7}, "! font 7 used but not defined in postamble", {}},
        {"fnt2 256", {236, 1, 0}, "! font 256 used but not defined in postamble", {}},
        {"fnt3 65536", {237, 1, 0, 0}, "! font 65536 used but not defined in postamble", {}},
        {"fnt3 65535", {237, 0, 255, 255}, "! font 65535 used but not defined in postamble", {}},
        {"fnt4 9", {238, 0, 0, 0, 9}, "! font 9 used but not defined in postamble", {}},
        {"fnt4 -1", {238, 255, 255, 255, 255}, "! font -1 used but not defined in postamble", {}},
        {"fnt4 -2^31",
         {238, 128, 0, 0, 0},
         "! font -2147483648 used but not defined in postamble",
         {}},
        {"fnt4 2^24", {238, 1, 0, 0, 0}, "! font 16777216 used but not defined in postamble", {}},
        {"pop first", {142}, "! pop without push in page", {}},
        {"one pop too many", {141, 142, 142}, "! pop without push in page", {141, 142}},
        {"a push inside a special does not count", special("\x8d") + Bytes{142},
         "! pop without push in page", special("\x8d")},
        {"a push as set1's parameter does not count",
         {128, 141, 142},
         "! pop without push in page",
         {128, 141}},
        {"push without pop", {141, 141, 142}, "! push without pop in page", {141, 141, 142}},
        {"a pop inside a special does not count", Bytes{141} + special("\x8e", 4),
         "! push without pop in page", Bytes{141} + special("\x8e", 4)},
    };
    // The second lead fills more than one output block before the error.
    Lcg random(99);
    const Bytes leads[] = {text("AB"), simpleRun(random, 12000)};
    for (const Bytes& lead : leads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(lead.size()) + " bytes");
            OutputParts<> t;
            t.prepare(fileOf({lead + c.body}));
            EXPECT_TRUE(failsWith(
                t, [&] { copyPage(t, 0); }, c.message))
                << t.platform.console;
            const Bytes stream = lead + c.appended;
            EXPECT_EQ(difference(streamOf(t), stream), "");
            EXPECT_EQ(t.pendingOutput().size(), stream.size() / block * block);
            t.output.outputFile =
                PlatformFile(); // as at the end of the program: the unfinished output goes
            EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
        }
    }
}

Bytes cutShort(Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

TEST(CopyPageBody, APageRunningPastTheEndOfTheInputCopiesWhatThereIs) {
    Lcg random(7);
    const Bytes longRun = simpleRun(random, 3000); // no eop: the page runs to the end
    const struct {
        const char* name;
        Bytes tail; // the last bytes of the file
        Bytes appended;
    } cases[] = {
        {"set_rule", {'A', 132, 1, 2, 3}, {'A', 132, 1, 2, 3}},
        {"right4", {146, 0, 0}, {146, 0, 0}},
        {"xxx1", {239, 10, 'a', 'b'}, {239, 10, 'a', 'b'}},
        {"xxx4's length", {242, 0, 0}, {}},
        {"xxx3's length", {241, 0}, {}},
        {"fnt1's number", {235}, {}},
        {"fnt2's number", fntNum(0) + Bytes{'A', 236, 0}, def(0) + Bytes{171, 'A'}},
        {"fnt_def1", {243, 0, 1, 2, 3, 4}, {}},
        {"fnt_def1's name", Bytes{'B'} + cutShort(inPageDef(1, 0), 2), {'B'}},
        {"no eop after a long run", longRun, longRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        // nop, font 0's definition, a bop, the page body up to the end of the file
        const Bytes dvi = Bytes{138} + def(0) + Bytes{139} + Bytes(44, 0) + c.tail;
        t.openBytes(dvi);
        openOutput(t.output, "out.dvi", t.input.file);
        t.fontDefIndex[0] = 1;
        t.pageTable[0].bopPosition = static_cast<DviPosition>(1 + def(0).size());
        EXPECT_TRUE(failsWith(
            t, [&] { copyPage(t, 0); }, "! DVI Byte out of range requested"));
        EXPECT_EQ(difference(streamOf(t), c.appended), "");
    }
}

TEST(CopyPageBody, PagesMayNestNoDeeperThanThePostambleSays) {
    const struct {
        std::uint16_t maxStack;
        Bytes body;
        bool accepted;
    } cases[] = {
        {0, {}, true},
        {0, {141, 142}, false},
        {1, {141, 142, 141, 142}, true},
        {1, {141, 141, 142, 142}, false},
        {2, {141, 141, 142, 142}, true},
        {3, {141, 142}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxStack) + " with " + std::to_string(c.body.size()));
        OutputParts<> t;
        DviBuilder b;
        t.writeFile("in.dvi", b.pre().maxStack(c.maxStack).page(1, text("A") + c.body).finish());
        const int exitCode = t.copyFile("1:0", "in.dvi", "out.dvi");
        const Bytes out = t.readFile("out.dvi");
        if (!c.accepted) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(
                "FOLIMAR: ! pages nest deeper than the postamble says (fatal).\n"))
                << t.platform.console;
            EXPECT_TRUE(out.empty());
            continue;
        }
        EXPECT_EQ(exitCode, 0) << t.platform.console;
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        // The wrapping push takes one level more.
        EXPECT_EQ(listing.lines.end()[-2], "post 25400000 473628672 1000 43725786 30785863 " +
                                               std::to_string(c.maxStack + 1) + " 1");
    }
}

// A run of commands ends where the current input block does; a push or pop that begins the
// next block is then taken on its own, and must count as the run's would.
TEST(CopyPageBody, PushesAndPopsThatBeginABlockCount) {
    constexpr std::size_t bodyStart = 15 + 45; // after a pre with no comment, and the bop
    const Bytes toTheBlock(512 - bodyStart, 'a');
    const struct {
        const char* name;
        Bytes body;        // from byte 512
        Bytes before = {}; // the last bytes before byte 512
        std::uint16_t maxStack = 1;
        const char* message = nullptr; // nullptr: accepted
    } cases[] = {
        {"a push", {141, 'b', 142}},
        {"a push, deeper than the postamble allows",
         {141, 141, 142, 142},
         {},
         1,
         "! pages nest deeper than the postamble says"},
        {"a pop of a push in the block before", {142}, {141}},
        {"a pop with no push open", {142}, {}, 1, "! pop without push in page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body(toTheBlock.begin(),
                   toTheBlock.end() - static_cast<std::ptrdiff_t>(c.before.size()));
        body = body + c.before + c.body;
        const Bytes dvi = DviBuilder{}.pre("").maxStack(c.maxStack).page(1, body).finish();
        ASSERT_EQ(dvi.at(512), c.body.front());
        OutputParts<> t;
        t.writeFile("in.dvi", dvi);
        const int exitCode = t.copyFile("1:0", "in.dvi", "out.dvi");
        ASSERT_EQ(t.input.cache.blockSize, 512);
        if (c.message) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
            continue;
        }
        ASSERT_EQ(exitCode, 0) << t.platform.console;
        const Bytes out = t.readFile("out.dvi");
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(t.copier.deepestNesting, 1);
        EXPECT_EQ(bodyOfOnlySheet(out, 33 + 45 + 1), body); // after the preamble, bop and push
    }
}

// A file of the pTeX family ends in the trailer id 3, and its pages may change the writing
// direction with dir (255, one parameter byte).
TEST(CopyPageBody, DirCommandsOfPTeXFilesAreCopiedAndTheirTrailerIdKept) {
    const auto withTrailerId = [](Bytes dvi, std::uint8_t id) {
        std::size_t at = dvi.size() - 1;
        while (dvi[at] == 223)
            --at;
        dvi[at] = id;
        return dvi;
    };
    const Bytes body = Bytes{255, 1} + text("ab") + Bytes{141, 255, 3, 'c', 142, 255, 0};
    const Bytes tex = DviBuilder{}.pre().page(1, body).page(2, text("d")).finish();
    Bytes ptexPreamble3 = withTrailerId(tex, 3);
    ptexPreamble3[1] = 3;
    const struct {
        const char* name;
        Bytes dvi;
        const char* message; // nullptr: copied
    } cases[] = {
        {"a pTeX file", withTrailerId(tex, 3), nullptr},
        {"a TeX file holding dir", tex, "! lost sync dvi in file lost dvi sync file in"},
        {"a pTeX file whose preamble's id is 3", ptexPreamble3,
         "! preamble missing or not matching the postamble"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        t.writeFile("in.dvi", c.dvi);
        const int exitCode = t.copyFile("2:0,1(10cm,0cm)", "in.dvi", "out.dvi");
        if (c.message != nullptr) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
            continue;
        }
        ASSERT_EQ(exitCode, 0) << t.platform.console;
        const Bytes out = t.readFile("out.dvi");
        const DviListing listing = listDvi(out);
        ASSERT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "dir1 3"), 1);
        EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "dir1 0"), 1);
        EXPECT_EQ(withTrailerId(out, 3), out); // the output's trailer id is 3
    }
}

} // namespace
} // namespace folimar::test
