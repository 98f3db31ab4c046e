// The page copier: page bodies byte for byte, font definitions ahead of each font's first
// selection, selections in their shortest form, in-page definitions dropped, and every command
// that cannot stand in a page refused with nothing of it written.

#include "copy/page_copier.hpp"
#include "copy/page_scan.hpp"
#include "input/readers.hpp"
#include "output/output_stream.hpp"
#include "tests/copy/copy_parts.hpp"
#include "tests/copy/page_bodies.hpp"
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

// Copies the pages in this order, then closes the output; returns what the file holds.
Bytes copyPages(CopyParts<>& t, const Bytes& dvi, const std::vector<std::uint16_t>& order) {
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
    int scansMade = 0;
};

// How a copy goes: along scans made ahead or not, on how many threads, whether it waits for
// every page's scans or for each page's, whether the scans are held for its first pages, and
// how many of the pages it copies before it ends.
struct CopyPlan {
    bool scanned = false;
    int threads = 1;
    bool waitForAll = true;
    bool waitForEach = false;
    int pausedFor = 0;
    int copied = -1; // all
    bool dropPaperSizes = false;
    bool endsGiven = false;
};

// Waits, a few seconds at most, until the scanner has this many scans ready ahead.
void waitUntilReady(PageScanner& scanner, int ready) {
    for (int wait = 0; wait < 10000 && scanner.readyAhead() < ready; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CopyOfAll copyEveryPage(const Bytes& dvi, int pages, const CopyPlan& plan) {
    CopyParts<> t;
    t.platform.viewInputs = true;
    if (plan.dropPaperSizes) t.options.paperSize = "210mm,297mm";
    t.prepare(dvi);
    PageCopier copier = t.pageCopier();
    const auto order = std::make_unique<PlacementOrder>();
    order->count = pages;
    for (int i = 0; i < pages; ++i)
        order->pages[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    std::unique_ptr<PageScanner> scanner;
    if (plan.scanned) {
        ScanRules rules;
        rules.view = t.input.view.data();
        rules.size = t.input.fileSize;
        rules.blockSize = t.input.cache.blockSize;
        rules.specialsInRuns = !plan.dropPaperSizes;
        scanner = std::make_unique<PageScanner>(rules, t.pageTable, *order, plan.threads);
        if (plan.pausedFor > 0) scanner->pauseScans(true);
        if (plan.waitForAll && plan.pausedFor == 0)
            waitUntilReady(*scanner, std::min(pages, scanSlots));
        copier.scanner = scanner.get();
    }
    const int copied = plan.copied < 0 ? pages : plan.copied;
    for (int i = 0; i < copied; ++i) {
        if (scanner != nullptr && i == plan.pausedFor && plan.pausedFor > 0)
            scanner->pauseScans(false);
        if (scanner != nullptr && plan.waitForEach && i >= plan.pausedFor)
            waitUntilReady(*scanner, 1);
        const auto next = static_cast<std::size_t>(i) + 1;
        const WidePosition end = !plan.endsGiven             ? -1
                                 : next < std::size_t(pages) ? t.pageTable[next].bopPosition
                                                             : t.postamble.postPosition;
        copyPageBody(copier, t.pageTable[static_cast<std::size_t>(i)], end);
    }
    CopyOfAll copy;
    if (scanner != nullptr) {
        copy.followed = scanner->pagesFollowed();
        copy.scansMade = scanner->scansMade();
    }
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
        const CopyOfAll walked = copyEveryPage(dvi, pageCount, {.dropPaperSizes = drop});
        const CopyOfAll scanned =
            copyEveryPage(dvi, pageCount, {.scanned = true, .dropPaperSizes = drop});
        EXPECT_EQ(scanned.followed, pageCount);
        EXPECT_EQ(scanned.file, walked.file);
        EXPECT_EQ(scanned.cache, walked.cache);
        EXPECT_EQ(scanned.deepest, walked.deepest);
    }
}

// Where the copy is told where each page ends at the latest, its runs look no further, and
// nothing else changes: the file, the reads of the input and the nesting are the same.
// Thousands of short pages of every kind of command, scanned by eight threads: each slot is
// filled again and again, and a copy that waits for each page's scan follows every one of them
// and writes what the walk of each page writes.
TEST(CopyPageBody, ManyThreadsFillTheSlotsAgainAndAgain) {
    constexpr int pageCount = 3000;
    std::vector<Bytes> bodies;
    for (std::uint32_t seed = 1; seed <= pageCount; ++seed)
        bodies.push_back(mixedBody(seed, 120).input);
    const Bytes dvi = fileOf(bodies, "");
    const CopyOfAll walked = copyEveryPage(dvi, pageCount, {});
    const CopyOfAll scanned = copyEveryPage(
        dvi, pageCount, {.scanned = true, .threads = 8, .waitForAll = false, .waitForEach = true});
    EXPECT_EQ(scanned.followed, pageCount);
    EXPECT_GE(scanned.scansMade, pageCount);
    EXPECT_EQ(difference(scanned.file, walked.file), "");
    EXPECT_EQ(scanned.cache, walked.cache);
    EXPECT_EQ(scanned.deepest, walked.deepest);
}

// The copy passes pages whose scans are held back, so it overtakes the threads; then they go
// on, and the copy ends long before the last placement while they scan. What it wrote is what
// the walk writes, and the scanner stops.
TEST(CopyPageBody, ACopyThatOvertakesTheScansAndEndsEarly) {
    constexpr int pageCount = 3000;
    constexpr int copied = 400;
    constexpr int held = 200;
    std::vector<Bytes> bodies;
    for (std::uint32_t seed = 1; seed <= pageCount; ++seed)
        bodies.push_back(mixedBody(seed, 300).input);
    const Bytes dvi = fileOf(bodies, "");
    const CopyOfAll walked = copyEveryPage(dvi, pageCount, {.copied = copied});
    const CopyOfAll scanned = copyEveryPage(dvi, pageCount,
                                            {.scanned = true,
                                             .threads = 2,
                                             .waitForAll = false,
                                             .waitForEach = true,
                                             .pausedFor = held,
                                             .copied = copied});
    // Only scans made before the hold can have been followed on the first pages; every page
    // after them was waited for.
    EXPECT_LE(scanned.followed, copied - held + 2 * scanSlots);
    EXPECT_GE(scanned.followed, copied - held);
    EXPECT_EQ(difference(scanned.file, walked.file), "");
    EXPECT_EQ(scanned.cache, walked.cache);
    EXPECT_EQ(scanned.deepest, walked.deepest);
}

TEST(CopyPageBody, AGivenPageEndChangesNothingTheCopyDoes) {
    std::vector<Bytes> bodies;
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
        bodies.push_back(mixedBody(seed, 700 * seed).input);
    const Bytes dvi = fileOf(bodies, "");
    const int pages = static_cast<int>(bodies.size());
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "paper sizes dropped" : "specials in runs");
        const CopyOfAll unbounded = copyEveryPage(dvi, pages, {.dropPaperSizes = drop});
        const CopyOfAll bounded =
            copyEveryPage(dvi, pages, {.dropPaperSizes = drop, .endsGiven = true});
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
        CopyParts<> t;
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
        CopyParts<> t;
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
        CopyParts<> t;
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
Bytes streamOf(CopyParts<>& t) {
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
            CopyParts<> t;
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
        CopyParts<> t;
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

} // namespace
} // namespace folimar::test
