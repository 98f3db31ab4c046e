// The run finders against the plain walk of the commands one by one: each kernel the processor
// has must find the run the walk finds. The first byte gives the nesting, the second which of fonts
// 0..7 are out (and so each font k as k % 8) and whether specials go out in runs; the rest is made
// into commands, mostly those of text, so that runs grow long and the wide finders' chunks
// and halves meet every kind of command at every place.

#include "copy/verbatim_length.hpp"
#include "copy/verbatim_run.hpp"
#include "copy/verbatim_walk.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using folimar::Nesting;
using folimar::VerbatimRun;

// Each byte picks a command by its top three bits; the commands with parameters take theirs
// from the bytes after it, the special its length too.
std::vector<std::uint8_t> commandsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        const auto next = [&] { return i + 1 < size ? data[++i] : std::uint8_t{0}; };
        switch (b >> 5) {
        case 0:
        case 1:
        case 2: bytes.push_back(b & 0x7F); break;                                    // set_char
        case 3: bytes.push_back(static_cast<std::uint8_t>(128 + (b & 0x7F))); break; // any
        case 4: {
            // A move of one to four bytes: right, w, x, down, y or z.
            static constexpr std::uint8_t firsts[] = {143, 148, 153, 157, 162, 167, 128, 133};
            const std::uint8_t op = firsts[b & 7] + ((b >> 3) & 3);
            bytes.push_back(op);
            for (int k = 0; k <= ((b >> 3) & 3); ++k)
                bytes.push_back(next());
            break;
        }
        case 5: bytes.push_back((b & 1) == 0 ? 141 : 142); break; // push, pop
        case 6: {
            // xxx1 and its text, as long as the next byte says.
            const std::uint8_t n = next();
            bytes.insert(bytes.end(), {239, n});
            for (int k = 0; k < n; ++k)
                bytes.push_back(next());
            break;
        }
        default: bytes.push_back(static_cast<std::uint8_t>(147 + 5 * (b & 1))); // w0, x0
        }
    }
    return bytes;
}

void expectSame(const char* name, const VerbatimRun& seen, const VerbatimRun& walked) {
    if (seen.length == walked.length && seen.nesting.depth == walked.nesting.depth &&
        seen.nesting.deepest == walked.nesting.deepest)
        return;
    std::fprintf(stderr,
                 "fuzz check failed: the %s finder found %zu (%d, %d), the walk %zu (%d, %d)\n",
                 name, seen.length, seen.nesting.depth, seen.nesting.deepest, walked.length,
                 walked.nesting.depth, walked.nesting.deepest);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t first = size > 0 ? data[0] : 0;
    const std::uint8_t second = size > 1 ? data[1] : 0;
    const auto depth = static_cast<std::int32_t>(first & 7);
    const Nesting start{depth, depth + static_cast<std::int32_t>(first >> 5)};
    const bool specialsInRuns = (second & 0x80) != 0;
    folimar::FontWritten written{};
    folimar::VerbatimTable table = folimar::verbatimLength;
    for (int k = 0; k < 256; ++k)
        if ((second >> (k % 8) & 1) != 0) {
            written[static_cast<std::size_t>(k)] = true;
            folimar::markFontWritten(table, k);
        }
    const std::size_t skipped = size < 2 ? size : 2;
    const std::vector<std::uint8_t> bytes = commandsOf(data + skipped, size - skipped);
    folimar::VerbatimWalk walk(bytes.data(), bytes.size(), start, table, written, specialsInRuns);
    std::size_t length = 0;
    walk.walkTo(length, bytes.size());
    const VerbatimRun walked{length, walk.nesting()};
    for (const folimar::Finder finder : folimar::allFinders)
        if (folimar::finderAvailable(finder))
            expectSame(folimar::finderName(finder),
                       folimar::findRunWith(finder, {bytes.data(), bytes.size(), start, table,
                                                     written, specialsInRuns}),
                       walked);
    return 0;
}
