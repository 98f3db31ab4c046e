#include "output/output_stream.hpp"

#include "driver/messages.hpp"
#include "input/readers.hpp"

#include <cstring>

namespace folimar {

std::string outputFileName(std::string_view name) {
    std::string result(name);
    if (result.find('.') == std::string::npos) result += ".DVI";
    return result;
}

void openOutput(Run& run, std::string_view name) {
    const std::string fileName = outputFileName(name);
    // Creating the output truncates it: a name that leads to the input would destroy it.
    if (run.platform.namesSameFile(fileName, run.inputFile))
        fatal(run, "! output file is the input file");
    OutputStream& o = run.output;
    if (!run.platform.createForWriting(fileName, o.outputFile))
        fatal(run, "! can't open output file");
    o.sheetCount = 0;
    o.byteCount = 0;
    o.lastBopPosition = -1;
    o.fillIndex = 0;
}

void flushOutput(Run& run) {
    OutputStream& o = run.output;
    if (run.platform.write(o.outputFile, o.buffer.data(), outputBufferSize) != outputBufferSize)
        fatal(run, "! error writing output file");
}

void flushFullBuffer(Run& run) {
    // The byte just stored stands at byteCount; the last position a pointer can name is
    // below 2^31 - 1, and that position is always the last byte of a buffer.
    if (run.output.byteCount >= maxOutputPosition) fatal(run, "! output file too large");
    flushOutput(run);
    run.output.fillIndex = 0;
}

void putBytes(Run& run, const std::uint8_t* from, std::size_t count) {
    OutputStream& o = run.output;
    while (count > 0) {
        const std::size_t room = outputBufferSize - o.fillIndex;
        const std::size_t piece = count < room ? count : room;
        std::memcpy(o.buffer.data() + o.fillIndex, from, piece);
        from += piece;
        count -= piece;
        o.fillIndex = static_cast<std::uint16_t>(o.fillIndex + piece);
        // putByte counts a byte after the flush its storing caused: the flush sees the last
        // byte's own position.
        o.byteCount = static_cast<std::int32_t>(std::int64_t{o.byteCount} +
                                                static_cast<std::int64_t>(piece) - 1);
        if (o.fillIndex == outputBufferSize) flushFullBuffer(run);
        ++o.byteCount;
    }
}

void putU16(Run& run, std::uint16_t v) {
    putByte(run, static_cast<std::uint8_t>(v >> 8));
    putByte(run, static_cast<std::uint8_t>(v));
}

void putS32(Run& run, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    putByte(run, static_cast<std::uint8_t>(u >> 24));
    putByte(run, static_cast<std::uint8_t>(u >> 16));
    putByte(run, static_cast<std::uint8_t>(u >> 8));
    putByte(run, static_cast<std::uint8_t>(u));
}

void putString(Run& run, std::string_view s) {
    putByte(run, static_cast<std::uint8_t>(s.size()));
    for (const char ch : s)
        putByte(run, static_cast<std::uint8_t>(ch));
}

void copyFromInput(Run& run, WidePosition position, std::int64_t length) {
    // What the current block holds goes out in one piece; the first byte of any other block
    // is read through the cache, as a byte-by-byte copy would, so the cache does the same.
    const WidePosition end = position + length;
    WidePosition p = position;
    while (p < end) {
        const BlockCache& c = run.cache;
        const std::uint64_t offset = offsetInCurrentBlock(c, p);
        if (offset < c.currentLimit) {
            const std::uint64_t inBlock = c.currentLimit - offset;
            const auto wanted = static_cast<std::uint64_t>(end - p);
            const std::uint64_t n = inBlock < wanted ? inBlock : wanted;
            putBytes(run, c.currentBuffer + offset, static_cast<std::size_t>(n));
            p += static_cast<WidePosition>(n);
        } else {
            putByte(run, readByte(run, p));
            ++p;
        }
    }
}

void closeOutput(Run& run) {
    OutputStream& o = run.output;
    if (o.fillIndex > 0 &&
        run.platform.write(o.outputFile, o.buffer.data(), o.fillIndex) != o.fillIndex)
        fatal(run, "! can't write entire DVI file out");
    if (!run.platform.close(o.outputFile)) fatal(run, "! can't close the output file");
}

} // namespace folimar
