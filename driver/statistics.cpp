/*
 * Composes five console lines from the block cache's counters and two tick readings, and only then
 * writes them one by one. The counters are read, never changed, and fetchBlock keeps them even
 * when a view serves the bytes. Times stay in whole ticks until the last step, so no floating
 * point is involved.
 */
#include "driver/statistics.hpp"

#include "core/messages.hpp"

namespace folimar {

namespace {

constexpr std::uint16_t ticksPerMinute = 1080; // 60 × 18
constexpr std::uint16_t ticksPerSecond = 18;

// Right-aligned in four places; a longer number is printed whole.
std::string width4(std::uint32_t value) {
    std::string text = intToText(value);
    if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
    return text;
}

} // namespace

std::string timeUsedText(std::uint16_t elapsedTicks) {
    const std::uint16_t minutes = elapsedTicks / ticksPerMinute;
    // At most 1079 ticks are left, which gives 59.9: the seconds never round up to 60.0.
    const std::uint16_t rest = static_cast<std::uint16_t>(elapsedTicks - minutes * ticksPerMinute);
    std::string text = "Time used: ";
    if (minutes > 0) {
        text += intToText(minutes) + " minute";
        if (minutes > 1) text += 's';
    }
    // Added without minutes too, so 56 ticks give two spaces between the colon and "3.1 seconds".
    text += ' ';
    // rest / 18 to the nearest tenth; a tie cannot occur, as rest × 10 is even and 18 × k + 9
    // is odd.
    const std::uint32_t tenths = (std::uint32_t{rest} * 20 + ticksPerSecond) / (2 * ticksPerSecond);
    text += intToText(tenths / 10) + '.' + intToText(tenths % 10) + " seconds";
    return text;
}

void writeStatistics(Console& console, const BlockCache& c, std::uint16_t startTicks,
                     std::uint16_t ticksNow) {
    // setupBlockCache refuses fewer than ringSize buffers, so the subtraction below cannot go
    // under zero. The ticks are subtracted modulo 65536: a start of 65500 and an end of 20 give
    // 56.
    const std::string lines[] = {
        "Statistics:",
        "Ring:   " + width4(c.ringLoads) + "/" + width4(c.ringHits) + ", " + width4(ringSize) +
            " allocated.",
        "Buffer: " + width4(c.directLoads) + "/" + width4(c.directHits) + ", " +
            width4(static_cast<std::uint16_t>(c.bufferCount - ringSize)) + " allocated.",
        "Buffersize: " + intToText(c.blockSize) + " Bytes.",
        timeUsedText(static_cast<std::uint16_t>(ticksNow - startTicks)),
    };
    for (const std::string& line : lines) {
        consoleWrite(console, line);
        consoleLineBreak(console);
    }
}

} // namespace folimar
