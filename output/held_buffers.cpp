#include "output/held_buffers.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace folimar {

namespace {

// The bytes that wait: the area's up to areaEnd, with the first runCount placed runs among
// them.
struct Held {
    std::uint32_t areaEnd = 0;
    int runCount = 0;
};

std::int64_t heldSize(const OutputStream& out, const Held& held) {
    std::int64_t total = held.areaEnd;
    for (int i = 0; i < held.runCount; ++i)
        total += out.placed[static_cast<std::size_t>(i)].count;
    return total;
}

// The bytes from..to - 1 of those held, in one write; returns how many went out.
std::int64_t writeHeldPart(OutputStream& out, const Held& held, std::int64_t from,
                           std::int64_t to) {
    std::array<Platform::Slice, maxGatheredSlices>& slices = out.slices;
    int n = 0;
    std::int64_t at = 0; // where the next piece stands among the bytes held
    const auto take = [&](const std::uint8_t* bytes, std::int64_t count) {
        const std::int64_t first = std::max(from, at);
        const std::int64_t last = std::min(to, at + count);
        if (first < last)
            slices[static_cast<std::size_t>(n++)] = {bytes + (first - at), last - first};
        at += count;
    };
    std::uint32_t taken = 0; // of the area's bytes
    for (int i = 0; i < held.runCount; ++i) {
        const PlacedRun& run = out.placed[static_cast<std::size_t>(i)];
        take(out.buffer.data() + taken, run.before - taken);
        take(run.from, run.count);
        taken = run.before;
    }
    take(out.buffer.data() + taken, held.areaEnd - taken);
    if (n == 0) return 0;
    const std::int64_t written =
        n == 1 ? out.platform.write(out.outputFile, slices[0].from, slices[0].count)
               : out.platform.writeGathered(out.outputFile, slices.data(), n);
    return written < 0 ? 0 : written;
}

void releaseConsole(OutputStream& out) {
    out.messages.beforeFatal = nullptr;
    out.messages.console.beforeOverflow = nullptr;
    out.platform.holdConsole(false);
}

// Full buffers wait from now on: what the console is given waits with them.
void holdConsole(OutputStream& out) {
    const auto writeNow = [](void* stream) {
        writeFullBuffers(*static_cast<OutputStream*>(stream));
    };
    out.platform.holdConsole(true);
    out.messages.beforeFatal = writeNow;
    out.messages.beforeFatalContext = &out;
    out.messages.console.beforeOverflow = writeNow;
    out.messages.console.overflowContext = &out;
}

// Of the bytes held, written went out: the run ends as the write of the first buffer not
// written whole would have ended it, when that buffer filled. Past the full buffers, the last
// part failed.
[[noreturn]] void failHeldWrite(OutputStream& out, std::int64_t written) {
    const std::int64_t failed = written / outputBufferSize;
    const bool fullBufferFailed = failed < out.fullBuffers;
    // The text to take back still waits until the console is released.
    if (fullBufferFailed)
        takeBackConsole(out.messages.console, out.filledAt[static_cast<std::size_t>(failed)]);
    out.fullBuffers = 0;
    releaseConsole(out);
    fatal(out.messages,
          fullBufferFailed ? outputFileTexts.writeFailed : "! can't write entire DVI file out");
}

// Writes the bytes held in one write; where not all go out, the run ends. Each buffer used to
// go out in a write of its own: where the write stops at the start of a buffer, as where a
// system refuses a large write whole, the buffers from there are tried again one at a time,
// and the first that cannot go out decides how the run ends. A write that stops inside a
// buffer failed in that buffer's own bytes.
void writeHeld(OutputStream& out, const Held& held) {
    const std::int64_t total = heldSize(out, held);
    std::int64_t written = writeHeldPart(out, held, 0, total);
    // A single buffer's write is its own.
    while (total > outputBufferSize && written < total && written % outputBufferSize == 0) {
        const std::int64_t end = std::min(total, written + outputBufferSize);
        const std::int64_t put = writeHeldPart(out, held, written, end);
        const bool whole = put == end - written;
        written += put;
        if (!whole) break;
    }
    if (written != total) failHeldWrite(out, written);
}

} // namespace

void holdFullBuffer(OutputStream& out) {
    if (out.fullBuffers == 0) holdConsole(out);
    out.filledAt[static_cast<std::size_t>(out.fullBuffers++)] = markConsole(out.messages.console);
    out.bufferStart = out.fillIndex;
    out.bufferFirstRun = out.placedCount;
    out.fullAt = out.fillIndex + outputBufferSize;
    if (out.fullBuffers == heldBuffers) writeFullBuffers(out);
}

void writeFullBuffers(OutputStream& out) {
    if (out.fullBuffers == 0) return;
    writeHeld(out, {out.bufferStart, out.bufferFirstRun});
    // What the current buffer holds moves to the front of the area.
    const std::uint32_t start = out.bufferStart;
    std::memmove(out.buffer.data(), out.buffer.data() + start, out.fillIndex - start);
    const int first = out.bufferFirstRun;
    for (int i = first; i < out.placedCount; ++i) {
        PlacedRun run = out.placed[static_cast<std::size_t>(i)];
        run.before -= start;
        out.placed[static_cast<std::size_t>(i - first)] = run;
    }
    out.placedCount -= first;
    out.bufferFirstRun = 0;
    out.fillIndex -= start;
    out.fullAt -= start;
    out.bufferStart = 0;
    out.fullBuffers = 0;
    releaseConsole(out);
}

void writeEverythingHeld(OutputStream& out) {
    writeHeld(out, {out.fillIndex, out.placedCount});
    if (out.fullBuffers > 0) releaseConsole(out);
    out.fullBuffers = 0;
}

} // namespace folimar
