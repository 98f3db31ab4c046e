// The scan of a page ahead of the copy: it names exactly the commands the copy must take on its
// own, where the copy's own run finder would stop, and the nesting it saw.

#include "copy/page_scan.hpp"
#include "copy/verbatim_length.hpp"
#include "copy/verbatim_run.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace folimar {
namespace {

using test::Bytes;

// Runs scanPage over small hand-built pages and compares the stops it records with lists worked
// out by hand. Each page is a byte vector read from offset 0; scan() sets up the fonts and rules,
// runs the scan and copies its events and nesting into a Scanned. An event pairs the offset of a
// command with the offset just past it, or with -1 where the scan gives up the rest of the page.
struct Expected {
    DviPosition at;
    DviPosition after; // -1: the copy walks on from at
};

struct Scanned {
    std::vector<Expected> events;
    std::int32_t depth;
    std::int32_t deepest;
};

Scanned scan(const Bytes& bytes, std::int64_t blockSize, bool specialsInRuns,
             std::initializer_list<int> fontsOut = {}) {
    // The fonts are marked both in this copy of the table and in written, since the scan is handed
    // both and they must agree. Marking a copy keeps one case's fonts out of the next.
    VerbatimTable table = verbatimLength;
    FontWritten written{};
    for (const int k : fontsOut) {
        written[static_cast<std::size_t>(k)] = true;
        markFontWritten(table, k);
    }
    ScanRules rules;
    rules.view = bytes.data();
    rules.size = static_cast<std::int64_t>(bytes.size());
    rules.blockSize = blockSize;
    rules.specialsInRuns = specialsInRuns;
    rules.table = &table;
    rules.fontWritten = &written;
    PageScan page;
    scanPage(rules, 0, page);
    Scanned s{{}, page.depth, page.deepest};
    for (int i = 0; i < page.eventCount; ++i)
        s.events.push_back({page.events[static_cast<std::size_t>(i)].at,
                            page.events[static_cast<std::size_t>(i)].after});
    return s;
}

// 'a's with the given bytes put in at their places, and an eop at the end.
Bytes page(std::size_t size, const std::vector<std::pair<std::size_t, Bytes>>& put) {
    // The given bytes replace text and do not shift it, so the eop lands at offset size: page(300,
    // ...) has its eop event at {300, 301}.
    Bytes b = test::textWith(size, put);
    b.push_back(140);
    return b;
}

TEST(ScanPage, NamesTheCommandsTheCopyTakesOnItsOwn) {
    const struct {
        const char* name;
        Bytes bytes;
        // With 512, the xxx1 at 510 takes 2 + 5 bytes and ends at 517, past the boundary, so it is
        // an event. The right4 at 510 ends at 515 and crosses too, yet makes none.
        std::int64_t blockSize;
        bool specialsInRuns;
        // The eop's event comes last unless a -1 ends the list sooner: the pop at 60 with no push
        // leaves {60, -1} alone.
        std::vector<Expected> events;
        // Pushes at 5 and 6 reach depth 2, two pops return to 0 and the push at 92 leaves 1, so
        // depth is 1 and deepest 2.
        std::int32_t depth, deepest;
    } cases[] = {
        {"text alone", page(300, {}), 512, true, {{300, 301}}, 0, 0},
        {"a font not out and one out",
         page(300, {{10, {172}}, {20, {171}}}),
         512,
         true,
         {{10, 11}, {300, 301}},
         0,
         0},
        {"fnt1 of a font not out",
         page(300, {{30, {235, 70}}}),
         512,
         true,
         {{30, 32}, {300, 301}},
         0,
         0},
        {"a special inside a block",
         page(300, {{40, {239, 3, 'x', 'y', 'z'}}}),
         512,
         true,
         {{300, 301}},
         0,
         0},
        {"a special across a block's end",
         page(600, {{510, {239, 5}}}),
         512,
         true,
         {{510, 517}, {600, 601}},
         0,
         0},
        {"a special where specials are looked at",
         page(300, {{40, {239, 1, 'x'}}}),
         512,
         false,
         {{40, 43}, {300, 301}},
         0,
         0},
        {"a move across a block's end",
         page(600, {{510, {146, 0, 0, 0, 9}}}),
         512,
         true,
         {{600, 601}},
         0,
         0},
        {"an in-page font definition",
         page(300, {{50, {243, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 'c', 'm'}}}),
         512,
         true,
         {{50, 68}, {300, 301}},
         0,
         0},
        {"pushes and pops",
         page(300, {{5, {141}}, {6, {141}}, {90, {142}}, {91, {142}}, {92, {141}}}),
         512,
         true,
         {{300, 301}},
         1,
         2},
        {"a pop with no push: the copy walks from it",
         page(300, {{60, {142}}}),
         512,
         true,
         {{60, -1}},
         0,
         0},
        {"a byte that is no page command", page(300, {{70, {250}}}), 512, true, {{70, -1}}, 0, 0},
        {"a special of a negative length",
         page(300, {{80, {242, 255, 255, 255, 255}}}),
         512,
         true,
         {{80, -1}},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Font 0 is out in each case, so 171 passes unrecorded while 172, font 1, is an event.
        const Scanned s = scan(c.bytes, c.blockSize, c.specialsInRuns, {0});
        ASSERT_EQ(s.events.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(s.events[i].at, c.events[i].at) << "event " << i;
            EXPECT_EQ(s.events[i].after, c.events[i].after) << "event " << i;
        }
        EXPECT_EQ(s.depth, c.depth);
        EXPECT_EQ(s.deepest, c.deepest);
    }
}

TEST(ScanPage, APageRunningOffTheFileOrPastItsEventsIsWalkedOnByTheCopy) {
    Bytes cut(100, 'a'); // no eop
    const Scanned offTheEnd = scan(cut, 512, true);
    ASSERT_EQ(offTheEnd.events.size(), 1u);
    // The stop is the file's size, one past the last byte.
    EXPECT_EQ(offTheEnd.events[0].at, 100);
    EXPECT_EQ(offTheEnd.events[0].after, -1);

    Bytes many;
    for (int i = 0; i < eventsPerPage + 10; ++i)
        many.insert(many.end(), {'a', 172});
    many.push_back(140);
    const Scanned full = scan(many, 16384, true);
    ASSERT_EQ(full.events.size(), static_cast<std::size_t>(eventsPerPage));
    EXPECT_EQ(full.events.back().after, -1);
    // The fonts sit at odd offsets, 2 * i + 1 for event i. The last slot gets -1 although its
    // command is an ordinary one, so the ten pairs left over and the eop go unrecorded.
    EXPECT_EQ(full.events.back().at, 2 * (eventsPerPage - 1) + 1);
}

} // namespace
} // namespace folimar
