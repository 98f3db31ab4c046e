// The cache area may be made present by a second thread while the run already reads into it:
// what the run wrote must stay, and an area let go early must not wait for the rest.

#include "platform/cache_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace folimar {
namespace {

std::uint8_t patternAt(std::size_t i) {
    return static_cast<std::uint8_t>(i * 7 % 251 + 1);
}

TEST(CacheMemory, WhatIsWrittenWhileTheAreaIsMadePresentStays) {
    for (const std::size_t bytes : {std::size_t{4096}, std::size_t{2011} * 16384, (std::size_t{9} << 20) + 512}) {
        SCOPED_TRACE(bytes);
        CacheMemory area;
        ASSERT_TRUE(area.allocate(bytes));
        std::uint8_t* data = area.data();
        // Write from both ends, so that some pages are written before the other thread gets
        // to them and some after.
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            data[i] = patternAt(i);
            data[bytes - 1 - i] = patternAt(bytes - 1 - i);
        }
        data[bytes / 2] = patternAt(bytes / 2);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += data[i] != patternAt(i);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(CacheMemory, MakingPagesPresentKeepsWhatTheyHold) {
    const std::size_t bytes = (std::size_t{5} << 20) + 4096;
    CacheMemory area;
    ASSERT_TRUE(area.allocate(bytes));
    std::uint8_t* data = area.data();
    for (std::size_t i = 0; i < bytes; i += 1000) data[i] = patternAt(i);
    const std::atomic<bool> stop = false;
    makePresent(data, bytes, stop);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; i += 1000) wrong += data[i] != patternAt(i);
    EXPECT_EQ(wrong, 0u);
}

TEST(CacheMemory, AnAreaCanBeReplacedAndLetGoAtOnce) {
    CacheMemory area;
    ASSERT_TRUE(area.allocate(std::size_t{64} << 20));
    area.data()[0] = 1;
    // A second area replaces the first while it is still being made present.
    ASSERT_TRUE(area.allocate(std::size_t{3} << 20));
    area.data()[(std::size_t{3} << 20) - 1] = 2;
    EXPECT_EQ(area.data()[(std::size_t{3} << 20) - 1], 2);
}

} // namespace
} // namespace folimar
