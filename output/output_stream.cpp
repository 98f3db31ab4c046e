#include "output/output_stream.hpp"

#include "core/program_exit.hpp"
#include "input/readers.hpp"
#include "output/held_buffers.hpp"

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
                    const PlatformFile& inputFile, bool inPlace, PlatformFile& file,
                    const WrittenFileTexts& texts) {
    using enum Platform::OutputOpening;
    std::string folder;
    switch (platform.openForOutput(name, inputFile, inPlace, file, folder)) {
    case opened: return;
    case isTheInput: fatal(messages, texts.isTheInput);
    case refused: fatal(messages, texts.cantOpen);
    case folderTakesNoNewFile: fatal(messages, std::string(texts.folderTakesNoNewFile) + folder);
    case folderKeepsNames: fatal(messages, std::string(texts.folderKeepsNames) + folder);
    case heldByAnotherRun: fatal(messages, texts.heldByAnotherRun);
    }
}

} // namespace

void openOutput(OutputStream& out, std::string_view name, const PlatformFile& inputFile,
                bool inPlace) {
    // An unset shell variable would otherwise write a hidden ".dvi".
    if (name.empty()) fatal(out.messages, outputFileTexts.cantOpen);
    // A device or FIFO is written as it is named: /dev/null, not /dev/null.dvi.
    const std::string fileName =
        out.platform.namesDevice(std::string(name)) ? std::string(name) : outputFileName(name);
    openOutputFile(out.platform, out.messages, fileName, inputFile, inPlace, out.outputFile,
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
                 PlatformFile& preview, bool inPlace) {
    openOutputFile(out.platform, out.messages, name, inputFile, inPlace, preview, previewFileTexts);
    if (out.platform.sameOutput(out.outputFile, preview))
        fatal(out.messages, "! preview file is the output file");
}

namespace {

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

void flushFullBuffer(OutputStream& out) {
    // The byte just stored stands at byteCount; the last position a pointer can name is
    // below 2^31 - 1, and that position is always the last byte of a buffer.
    if (out.byteCount >= maxOutputPosition) fatal(out.messages, "! output file too large");
    holdFullBuffer(out);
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
    writeEverythingHeld(out);
}

void commitOutput(OutputStream& out, PlatformFile* preview, const PlatformFile& inputFile) {
    Platform& platform = out.platform;
    if (!platform.holdStops()) {
        // A stop came before the publish: it ends the run with nothing in place.
        platform.releaseStops(false);
        throw ProgramExit{exitStopped};
    }
    PlatformFile* const files[] = {&out.outputFile, preview};
    const Platform::Publication published =
        platform.publishOutputs(files, preview != nullptr ? 2 : 1, inputFile);
    platform.releaseStops(published.result == Platform::Commit::done);
    const WrittenFileTexts& texts = published.which == 0 ? outputFileTexts : previewFileTexts;
    switch (published.result) {
    case Platform::Commit::done: return;
    case Platform::Commit::failed: fatal(out.messages, texts.cantClose);
    case Platform::Commit::wasTheInput: fatal(out.messages, texts.isTheInput);
    case Platform::Commit::sameAsAnother: fatal(out.messages, "! preview file is the output file");
    }
}

} // namespace folimar
