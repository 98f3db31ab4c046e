#pragma once
// The output file is written front to back in buffers of 16384 bytes. byteCount is the
// position of the next byte, and every pointer of the output comes from it. Long runs of a view
// of the input take their place in a buffer without being copied into it. Full buffers are
// held and go out sixteen at a time, in one gathered write, since a write costs the system as
// much again as its bytes do; the run still ends as if each had been written when it filled.
// A failed write takes back the console text that came after its buffer filled, and the
// fatal message is the one that buffer's own write would have given. So the console holds its
// text while buffers wait, and a fatal message first writes them.

#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "platform/platform.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace folimar {

inline constexpr std::uint16_t outputBufferSize = 16384;
// Output pointers are signed 32-bit: no byte may stand at position 2^31 - 1 or beyond.
inline constexpr std::int32_t maxOutputPosition = 2147483647;

inline constexpr int heldBuffers = 16;
inline constexpr std::uint32_t bufferAreaSize = std::uint32_t{outputBufferSize} * heldBuffers;
// The view keeps the pages of runs that wait, as long as they lie near what is read.
static_assert(bufferAreaSize <= viewKeptNear);

// Bytes that go out from where they lie, before byte number before of the buffers' area.
struct PlacedRun {
    const std::uint8_t* from = nullptr;
    std::uint32_t before = 0;
    std::uint16_t count = 0;
};
// With the buffers' pieces between them, they make one gathered write.
inline constexpr int maxPlacedRuns = (maxGatheredSlices - 1) / 2;
// Shorter runs cost less to copy than to gather.
inline constexpr std::size_t shortestPlacedRun = 256;

struct OutputStream {
    OutputStream(Platform& p, Messages& m) : platform(p), messages(m) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    Platform& platform;
    Messages& messages;

    PlatformFile outputFile;
    // The buffers one after the other, less the placed runs' bytes.
    std::array<std::uint8_t, bufferAreaSize> buffer{};
    std::uint32_t fillIndex = 0;
    // Where the current buffer starts in the area, and the fillIndex at which it is full.
    std::uint32_t bufferStart = 0;
    std::uint32_t fullAt = outputBufferSize;
    std::array<PlacedRun, maxPlacedRuns> placed{};
    int placedCount = 0;
    int bufferFirstRun = 0; // the current buffer's first placed run
    // The full buffers that wait, and where the console stood as each filled.
    int fullBuffers = 0;
    std::array<ConsoleMark, heldBuffers> filledAt{};
    // The pieces of a gathered write, kept here so that no write sets up a new list.
    std::array<Platform::Slice, maxGatheredSlices> slices{};
    std::int32_t byteCount = 0;
    std::int32_t lastBopPosition = -1;
    std::int32_t sheetCount = 0;
};

// The name the output gets: ".dvi" appended when it holds no '.' at all, as the tools that
// look for name.dvi expect. A device or FIFO keeps the name it has.
std::string outputFileName(std::string_view name);

// What the messages about a file the run writes call it.
struct WrittenFileTexts {
    std::string_view cantOpen;
    std::string_view isTheInput;
    std::string_view writeFailed;
    std::string_view cantClose;
    // Followed by the folder's name.
    std::string_view folderTakesNoNewFile;
    std::string_view folderKeepsNames;
    std::string_view heldByAnotherRun;
};

inline constexpr WrittenFileTexts outputFileTexts{
    "! can't open output file",
    "! output file is the input file",
    "! error writing output file",
    "! can't close the output file",
    "! no new file can be made beside the output, in ",
    "! no name can be removed beside the output, in ",
    "! another run is writing over the output file"};
inline constexpr WrittenFileTexts previewFileTexts{
    "! can't open preview file",
    "! preview file is the input file",
    "! error writing preview file",
    "! can't close the preview file",
    "! no new file can be made beside the preview, in ",
    "! no name can be removed beside the preview, in ",
    "! another run is writing over the preview file"};

// Prepares the output and resets the stream. Refuses an empty name, a name that leads to the
// input file, and one where the output cannot be created or written, before anything is
// changed. inPlace: an old output is written over where it stands, at the end.
void openOutput(OutputStream& out, std::string_view name, const PlatformFile& inputFile,
                bool inPlace = false);

// Prepares the picture of the run's sheets. Refused, before anything is written, where it
// would be the input or the output.
void openPreview(OutputStream& out, const std::string& name, const PlatformFile& inputFile,
                 PlatformFile& preview, bool inPlace = false);

// The buffer holds its last byte now: the position checks that the file stays within its
// pointers' range, then the buffer waits with the full ones before it, or all go out. putByte
// calls it when the buffer fills.
void flushFullBuffer(OutputStream& out);

void putU16(OutputStream& out, std::uint16_t v);
void putS32(OutputStream& out, std::int32_t v);
void putString(OutputStream& out, std::string_view s);
// Appends the input bytes position .. position + length - 1; nothing for length <= 0.
void copyFromInput(InputReader& in, OutputStream& out, WidePosition position, std::int64_t length);
// Writes the full buffers that wait and what the current one holds, the end of the file.
void writeLastPart(OutputStream& out);
// The files are complete: the output and the preview (when there is one) take their names
// now, together, with stops from outside held until both are in place. A failed run leaves
// both names as they were, and so does a fatal message here: the publish of either failed,
// or one of them landed on the input or on the other through an alias no check could see.
void commitOutput(OutputStream& out, PlatformFile* preview, const PlatformFile& inputFile);

// The same as putByte on each of the count bytes in turn, flushes and checks included, in
// pieces as large as the buffer's free room.
void putBytes(OutputStream& out, const std::uint8_t* from, std::size_t count);
// The same as putBytes, for bytes that stay as they are, where they are, until the file is
// complete: they are not copied but written from there at the flushes.
void putInPlace(OutputStream& out, const std::uint8_t* from, std::size_t count);
// Input bytes of the current block: in place where they lie in a view, else copied.
void putInputBytes(const InputReader& in, OutputStream& out, std::span<const std::uint8_t> bytes);

// v's four bytes at at, most significant first, as putS32 puts them.
inline void storeS32(std::uint8_t* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    at[0] = static_cast<std::uint8_t>(u >> 24);
    at[1] = static_cast<std::uint8_t>(u >> 16);
    at[2] = static_cast<std::uint8_t>(u >> 8);
    at[3] = static_cast<std::uint8_t>(u);
}

inline void putByte(OutputStream& out, std::uint8_t b) {
    out.buffer[out.fillIndex] = b;
    if (++out.fillIndex == out.fullAt) [[unlikely]]
        flushFullBuffer(out);
    ++out.byteCount;
}

} // namespace folimar
