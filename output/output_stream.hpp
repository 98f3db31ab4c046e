#pragma once
// The output file is written front to back through one 16384-byte buffer. byteCount is the
// position of the next byte, and every pointer of the output comes from it.

#include "driver/run.hpp"
#include "input/dvi_position.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

// The name the output gets: ".DVI" appended when it holds no '.' at all.
std::string outputFileName(std::string_view name);

// Creates the output and resets the stream. Refuses a name that leads to the input file.
void openOutput(Run& run, std::string_view name);

// Writes the full buffer; putByte calls it when the buffer fills.
void flushOutput(Run& run);

// The buffer holds its last byte now: the position checks that the file stays within its
// pointers' range, then the buffer goes out.
void flushFullBuffer(Run& run);

void putU16(Run& run, std::uint16_t v);
void putS32(Run& run, std::int32_t v);
void putString(Run& run, std::string_view s);
// Appends the input bytes position .. position + length - 1; nothing for length <= 0.
void copyFromInput(Run& run, WidePosition position, std::int64_t length);
void closeOutput(Run& run);

// The same as putByte on each of the count bytes in turn, flushes and checks included, in
// pieces as large as the buffer's free room.
void putBytes(Run& run, const std::uint8_t* from, std::size_t count);

inline void putByte(Run& run, std::uint8_t b) {
    OutputStream& o = run.output;
    o.buffer[o.fillIndex] = b;
    if (++o.fillIndex == outputBufferSize) [[unlikely]]
        flushFullBuffer(run);
    ++o.byteCount;
}

} // namespace folimar
