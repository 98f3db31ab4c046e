#include "output/output_stream.hpp"

#include "core/program_exit.hpp"
#include "input/readers.hpp"

#include <algorithm>
#include <cstring>

namespace folimar {

std::string outputFileName(std::string_view name) {
    std::string result(name);
    if (result.find('.') == std::string::npos) result += ".dvi";
    return result;
}

namespace {

// Opens a file the run writes (the output, a picture of it) under this name, with the same
// refusals as the output; the messages name it as texts say.
void openOutputFile(Platform& platform, Messages& messages, const std::string& name,
                    const PlatformFile& inputFile, PlatformFile& file,
                    const WrittenFileTexts& texts) {
    switch (platform.openForOutput(name, inputFile, file)) {
    case Platform::OutputOpening::opened: return;
    case Platform::OutputOpening::isTheInput: fatal(messages, texts.isTheInput);
    case Platform::OutputOpening::refused: fatal(messages, texts.cantOpen);
    }
}

} // namespace

void openOutput(OutputStream& out, std::string_view name, const PlatformFile& inputFile) {
    // An unset shell variable would otherwise write a hidden ".dvi".
    if (name.empty()) fatal(out.messages, outputFileTexts.cantOpen);
    // A device or FIFO is written as it is named: /dev/null, not /dev/null.dvi.
    const std::string fileName =
        out.platform.namesDevice(std::string(name)) ? std::string(name) : outputFileName(name);
    openOutputFile(out.platform, out.messages, fileName, inputFile, out.outputFile,
                   outputFileTexts);
    out.sheetCount = 0;
    out.byteCount = 0;
    out.lastBopPosition = -1;
    out.fillIndex = 0;
    out.bufferStart = 0;
    out.fullAt = outputBufferSize;
    out.placedCount = 0;
    out.bufferFirstRun = 0;
    out.fullBuffers = 0;
}

void openPreview(OutputStream& out, const std::string& name, const PlatformFile& inputFile,
                 PlatformFile& preview) {
    openOutputFile(out.platform, out.messages, name, inputFile, preview, previewFileTexts);
    if (out.platform.sameOutput(out.outputFile, preview))
        fatal(out.messages, "! preview file is the output file");
}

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
    std::array<Platform::Slice, maxGatheredSlices> slices{};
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

// Writes the bytes held in one write, and returns how many went out. Each buffer used to go
// out in a write of its own: where the write stops at the start of a buffer, as where a system
// refuses a large write whole, the buffers from there are tried again one at a time, and the
// first that cannot go out decides how the run ends. A write that stops inside a buffer
// failed in that buffer's own bytes.
std::int64_t writeHeld(OutputStream& out, const Held& held) {
    const std::int64_t total = heldSize(out, held);
    std::int64_t written = writeHeldPart(out, held, 0, total);
    if (total <= outputBufferSize) return written; // the one buffer's own write
    while (written < total && written % outputBufferSize == 0) {
        const std::int64_t end = std::min(total, written + outputBufferSize);
        const std::int64_t put = writeHeldPart(out, held, written, end);
        const bool whole = put == end - written;
        written += put;
        if (!whole) break;
    }
    return written;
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
    out.messages.beforeFatal = nullptr;
    out.messages.console.beforeOverflow = nullptr;
    if (failed < out.fullBuffers) {
        takeBackConsole(out.messages.console, out.filledAt[static_cast<std::size_t>(failed)]);
        out.fullBuffers = 0;
        releaseConsole(out);
        fatal(out.messages, outputFileTexts.writeFailed);
    }
    out.fullBuffers = 0;
    releaseConsole(out);
    fatal(out.messages, "! can't write entire DVI file out");
}

// Counts piece bytes just put, the buffer's last among them where they fill it.
void countPut(OutputStream& out, std::size_t piece) {
    // putByte counts a byte after the flush its storing caused: the flush sees the last byte's
    // own position.
    out.byteCount = static_cast<std::int32_t>(std::int64_t{out.byteCount} +
                                              static_cast<std::int64_t>(piece) - 1);
    if (out.fillIndex == out.fullAt) flushFullBuffer(out);
    ++out.byteCount;
}

} // namespace

void writeFullBuffers(OutputStream& out) {
    if (out.fullBuffers == 0) return;
    const std::int64_t written = writeHeld(out, {out.bufferStart, out.bufferFirstRun});
    if (written != std::int64_t{out.fullBuffers} * outputBufferSize) failHeldWrite(out, written);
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

void flushFullBuffer(OutputStream& out) {
    // The byte just stored stands at byteCount; the last position a pointer can name is
    // below 2^31 - 1, and that position is always the last byte of a buffer.
    if (out.byteCount >= maxOutputPosition) fatal(out.messages, "! output file too large");
    if (out.fullBuffers == 0) holdConsole(out);
    out.filledAt[static_cast<std::size_t>(out.fullBuffers++)] = markConsole(out.messages.console);
    out.bufferStart = out.fillIndex;
    out.bufferFirstRun = out.placedCount;
    out.fullAt = out.fillIndex + outputBufferSize;
    if (out.fullBuffers == heldBuffers) writeFullBuffers(out);
}

void putBytes(OutputStream& out, const std::uint8_t* from, std::size_t count) {
    while (count > 0) {
        const std::size_t room = out.fullAt - out.fillIndex;
        const std::size_t piece = count < room ? count : room;
        std::memcpy(out.buffer.data() + out.fillIndex, from, piece);
        from += piece;
        count -= piece;
        out.fillIndex += static_cast<std::uint32_t>(piece);
        countPut(out, piece);
    }
}

void putInPlace(OutputStream& out, const std::uint8_t* from, std::size_t count) {
    while (count > 0) {
        const std::size_t room = out.fullAt - out.fillIndex;
        const std::size_t piece = count < room ? count : room;
        if (out.placedCount == maxPlacedRuns) {
            putBytes(out, from, piece);
        } else {
            out.placed[static_cast<std::size_t>(out.placedCount++)] = {
                from, out.fillIndex, static_cast<std::uint16_t>(piece)};
            out.fullAt -= static_cast<std::uint32_t>(piece);
            countPut(out, piece);
        }
        from += piece;
        count -= piece;
    }
}

void putInputBytes(const InputReader& in, OutputStream& out, std::span<const std::uint8_t> bytes) {
    // A view's bytes stay where they are for the whole run; a buffer of the cache is filled
    // again with another block.
    if (in.cache.view != nullptr && bytes.size() >= shortestPlacedRun) {
        putInPlace(out, bytes.data(), bytes.size());
    } else {
        putBytes(out, bytes.data(), bytes.size());
    }
}

void putU16(OutputStream& out, std::uint16_t v) {
    putByte(out, static_cast<std::uint8_t>(v >> 8));
    putByte(out, static_cast<std::uint8_t>(v));
}

void putS32(OutputStream& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    putByte(out, static_cast<std::uint8_t>(u >> 24));
    putByte(out, static_cast<std::uint8_t>(u >> 16));
    putByte(out, static_cast<std::uint8_t>(u >> 8));
    putByte(out, static_cast<std::uint8_t>(u));
}

void putString(OutputStream& out, std::string_view s) {
    putByte(out, static_cast<std::uint8_t>(s.size()));
    for (const char ch : s)
        putByte(out, static_cast<std::uint8_t>(ch));
}

void copyFromInput(InputReader& in, OutputStream& out, WidePosition position, std::int64_t length) {
    const WidePosition end = position + length;
    WidePosition p = position;
    while (p < end) {
        const std::span<const std::uint8_t> held = bytesInCurrentBlock(in, p);
        if (held.empty()) {
            putByte(out, readByte(in, p));
            ++p;
            continue;
        }
        const auto wanted = static_cast<std::uint64_t>(end - p);
        const std::size_t n = held.size() < wanted ? held.size() : static_cast<std::size_t>(wanted);
        putInputBytes(in, out, held.first(n));
        p += static_cast<WidePosition>(n);
    }
}

void writeLastPart(OutputStream& out) {
    const Held held{out.fillIndex, out.placedCount};
    const std::int64_t written = writeHeld(out, held);
    if (written != heldSize(out, held)) failHeldWrite(out, written);
    if (out.fullBuffers > 0) releaseConsole(out);
    out.fullBuffers = 0;
}

void commitOutput(OutputStream& out, PlatformFile* preview, const PlatformFile& inputFile) {
    Platform& platform = out.platform;
    if (!platform.holdStops()) {
        // A stop came before the commit: it ends the run with nothing in place.
        platform.releaseStops(false);
        throw ProgramExit{exitStopped};
    }
    if (preview != nullptr &&
        platform.commitOutput(*preview, inputFile) != Platform::Commit::done) {
        platform.releaseStops(false);
        fatal(out.messages, previewFileTexts.cantClose);
    }
    const Platform::Commit committed = platform.commitOutput(out.outputFile, inputFile);
    platform.releaseStops(committed == Platform::Commit::done);
    if (committed == Platform::Commit::wasTheInput) fatal(out.messages, outputFileTexts.isTheInput);
    if (committed == Platform::Commit::failed) fatal(out.messages, outputFileTexts.cantClose);
}

} // namespace folimar
