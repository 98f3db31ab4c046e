#pragma once
// Finding, in bytes already in memory, how far the page's commands go out unchanged.

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

struct Nesting {
    std::int32_t depth = 0;   // pushes open in the page
    std::int32_t deepest = 0; // deepest depth reached in any page so far
};

// For one page: the length of each command that goes out as it stands when it lies whole in
// the bytes, 0 for the others. fnt_num_k counts once font k's definition is out, since the
// selection is then already in its shortest form.
using VerbatimTable = std::array<std::uint8_t, 256>;

// verbatimLength with the fnt_num commands of the fonts already written.
VerbatimTable verbatimTableFor(const std::array<bool, 256>& fontWritten);

// Font k's definition is out now: its fnt_num, if it has one, goes out as it stands.
void markFontWritten(VerbatimTable& table, int k);

// The length of the longest run of whole commands at the start of bytes[0..available) that
// go out as they stand: it ends before the first command that is not such a command, that
// does not lie whole within the bytes, or that pops with no push open. fnt1 above font 63
// goes out as it stands once the font's definition is out, and a special always does, unless
// xxx4 gives it a negative length. The pushes and pops of the run update nesting.
// The finder is chosen once, for the processor the program runs on.
std::size_t verbatimRunLength(const std::uint8_t* bytes, std::size_t available, Nesting& nesting,
                              const VerbatimTable& table, const std::array<bool, 256>& fontWritten);

// The two finders, each giving the same results: one that takes the commands in turn, and one
// that finds all the commands of 64 bytes at once, which needs AVX2.
std::size_t verbatimRunLengthStepwise(const std::uint8_t* bytes, std::size_t available,
                                      Nesting& nesting, const VerbatimTable& table,
                                      const std::array<bool, 256>& fontWritten);
bool avx2RunFinderAvailable();
std::size_t verbatimRunLengthAvx2(const std::uint8_t* bytes, std::size_t available,
                                  Nesting& nesting, const VerbatimTable& table,
                                  const std::array<bool, 256>& fontWritten);

} // namespace folimar
