/*
 * Checks the closing report of a run at three levels: the text for a time span, the five lines
 * written from given counters, and the end of the console after a whole program run. The first two
 * call the formatting functions directly with chosen numbers. The last goes through TestRun with a
 * set clock and memory figure, so the counters in it come from real reads of a small file. Tick
 * readings are 16-bit and may wrap between start and end, which the second and third tests both
 * cover.
 */
#include "driver/statistics.hpp"
#include "tests/driver/test_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

TEST(TimeUsed, MinutesOnlyWhenThereAreAndTenthsOfSecondsRounded) {
    const struct {
        std::uint16_t ticks;
        const char* text;
    } cases[] = {
        {0, "Time used:  0.0 seconds"},
        {1, "Time used:  0.1 seconds"},
        {9, "Time used:  0.5 seconds"},
        {10, "Time used:  0.6 seconds"},
        {18, "Time used:  1.0 seconds"},
        {95, "Time used:  5.3 seconds"},
        {1079, "Time used:  59.9 seconds"},
        {1080, "Time used: 1 minute 0.0 seconds"},
        {1080 + 10, "Time used: 1 minute 0.6 seconds"},
        {2159, "Time used: 1 minute 59.9 seconds"},
        {2160 + 40, "Time used: 2 minutes 2.2 seconds"},
        {65535, "Time used: 60 minutes 40.8 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(timeUsedText(c.ticks), c.text);
    }
}

// The ring line shows loads, then hits, and ten buffers in both cases. The buffer line shows what
// remains of bufferCount after those ten: 10 gives 0, 2011 gives 2001. In the second case the
// clock wraps: 36 ticks from 65500 to 65536 and 59 more make 95, the same 5.3 seconds as 195 -
// 100.
TEST(Statistics, FiveLinesWithNumbersInWidthFour) {
    const struct {
        const char* name;
        std::uint16_t ringLoads, ringHits, directLoads, directHits, bufferCount, blockSize;
        std::uint16_t startTicks, ticksNow;
        std::vector<std::string> lines;
    } cases[] = {
        {"small numbers",
         3,
         12,
         0,
         0,
         10,
         512,
         100,
         195,
         {"Statistics:", "Ring:      3/  12,   10 allocated.", "Buffer:    0/   0,    0 allocated.",
          "Buffersize: 512 Bytes.", "Time used:  5.3 seconds"}},
        {"long numbers are printed whole",
         12345,
         65535,
         9999,
         1000,
         2011,
         16384,
         65500,
         59,
         {"Statistics:", "Ring:   12345/65535,   10 allocated.",
          "Buffer: 9999/1000, 2001 allocated.", "Buffersize: 16384 Bytes.",
          "Time used:  5.3 seconds"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        BlockCache& cache = t.run->input.cache;
        cache.ringLoads = c.ringLoads;
        cache.ringHits = c.ringHits;
        cache.directLoads = c.directLoads;
        cache.directHits = c.directHits;
        cache.bufferCount = c.bufferCount;
        cache.blockSize = c.blockSize;
        writeStatistics(t.run->console, cache, c.startTicks, c.ticksNow);
        std::string expected;
        for (const std::string& line : c.lines)
            expected += line + "\n";
        EXPECT_EQ(t.platform.console, expected);
    }
}

// A file of two pages, far smaller than one block of 512 bytes.
Bytes twoPages() {
    return DviBuilder{}.pre().page(1, text("A")).page(2).finish();
}

// The whole file lies in block 0, so a run loads one block and counts no hit, since reading on in
// the current block is not a fetch. The memory figure decides which line shows that load: with
// room for just ten buffers all belong to the ring, otherwise the block has its own.
TEST(Statistics, OnlyEdition08ReportsAtTheEndOfARun) {
    const struct {
        const char* name;
        Edition edition;
        std::optional<std::int64_t> memoryFigure;
        std::vector<std::uint16_t> ticks; // at the start, at the end
        std::vector<std::string> tail;    // the lines after the progress line
    } cases[] = {
        {"a buffer of its own",
         Edition::v0_8,
         std::nullopt,
         {65500, 59}, // across the wrap of the counter
         {"Statistics:", "Ring:      0/   0,   10 allocated.", "Buffer:    1/   0,    1 allocated.",
          "Buffersize: 512 Bytes.", "Time used:  5.3 seconds", ruleLine()}},
        {"ten buffers: all through the ring",
         Edition::v0_8,
         10 * 512,
         {7, 7 + 1080 + 10},
         {"Statistics:", "Ring:      1/   0,   10 allocated.", "Buffer:    0/   0,    0 allocated.",
          "Buffersize: 512 Bytes.", "Time used: 1 minute 0.6 seconds", ruleLine()}},
        {"edition 0.8b", Edition::v0_8b, std::nullopt, {65500, 59}, {ruleLine()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t(c.edition);
        t.platform.memoryFigure = c.memoryFigure;
        t.platform.tickReadings = c.ticks;
        t.writeFile("in.dvi", twoPages());
        ASSERT_EQ(t.runProgram({"1:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;

        const std::string& console = t.platform.console;
        std::string tail;
        for (const std::string& line : c.tail)
            tail += line + "\n";
        // Without this stop, a console shorter than the tail would make the subtraction below wrap
        // around.
        ASSERT_GE(console.size(), tail.size());
        EXPECT_EQ(console.substr(console.size() - tail.size()), tail) << console;
        // The progress line stands right before; it ends in the bracket of the last sheet.
        const std::string head = console.substr(0, console.size() - tail.size());
        // This also shows that nothing else was printed in between, which for edition 0.8b means
        // no statistics at all.
        EXPECT_TRUE(head.ends_with("]\n")) << console;
    }
}

} // namespace
} // namespace folimar::test
