#include "output/verbatim_run.hpp"

#include "output/opcode_length.hpp"
#include "structure/dvi_opcodes.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folimar {

namespace {

constexpr std::array<std::int8_t, 256> makeNestingChange() {
    std::array<std::int8_t, 256> change{};
    change[dvi::push] = 1;
    change[dvi::pop] = -1;
    return change;
}
constexpr std::array<std::int8_t, 256> nestingChange = makeNestingChange();

// Walks the commands one by one; everything but the plain one-byte commands passes here.
class Walk {
  public:
    Walk(const std::uint8_t* bytes, std::size_t available, Nesting& nesting, const VerbatimTable& table,
         const std::array<bool, 256>& fontWritten)
        : bytes_(bytes), available_(available), nesting_(nesting), table_(table), fontWritten_(fontWritten),
          depth_(nesting.depth), deepest_(nesting.deepest) {}
    ~Walk() {
        nesting_.depth = depth_;
        nesting_.deepest = deepest_;
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Takes the command at length; false when it ends the run.
    bool step(std::size_t& length) {
        const std::uint8_t op = bytes_[length];
        std::size_t n = table_[op];
        if (n == 0) [[unlikely]] {
            // fnt1 is the shortest form above font 63.
            if (op != dvi::fnt1 || available_ - length < 2) return false;
            const std::uint8_t k = bytes_[length + 1];
            if (k <= dvi::fnt_num_63 - dvi::fnt_num_0 || !fontWritten_[k]) return false;
            n = 2;
        }
        if (n > available_ - length) return false;
        // Without branches on push and pop, which text mixes with everything else.
        depth_ += nestingChange[op];
        if (depth_ < 0) [[unlikely]] {
            depth_ = 0;
            return false;
        }
        deepest_ = depth_ > deepest_ ? depth_ : deepest_;
        length += n;
        return true;
    }

    // Plain one-byte commands: set_char_0..127 (high bit clear), nop, and the moves by w, x,
    // y and z already set. They change nothing the copy tracks, so they are passed over many
    // at a time, and only the other commands are walked.
    static bool plain(std::uint8_t op) {
        return op < 128 || op == dvi::nop || op == dvi::w0 || op == dvi::x0 || op == dvi::y0 || op == dvi::z0;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t available_;
    Nesting& nesting_;
    const VerbatimTable& table_;
    const std::array<bool, 256>& fontWritten_;
    std::int32_t depth_;
    std::int32_t deepest_;
};

#if defined(__SSE2__)
// A bit for each of the 16 bytes that is not a plain command.
std::uint64_t otherCommands16(const std::uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto equal = [&v](std::uint8_t op) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(op))); };
    const __m128i plainHigh = _mm_or_si128(_mm_or_si128(equal(dvi::nop), equal(dvi::w0)),
                                           _mm_or_si128(_mm_or_si128(equal(dvi::x0), equal(dvi::y0)), equal(dvi::z0)));
    return static_cast<unsigned>(_mm_movemask_epi8(v)) & ~static_cast<unsigned>(_mm_movemask_epi8(plainHigh));
}

// The same for 64 bytes: few chunks mean few mispredicted ends of the loops below.
std::uint64_t otherCommands64(const std::uint8_t* at) {
    return otherCommands16(at) | otherCommands16(at + 16) << 16 | otherCommands16(at + 32) << 32 |
           otherCommands16(at + 48) << 48;
}
#endif

} // namespace

void markFontWritten(VerbatimTable& table, int k) {
    if (k >= 0 && k <= dvi::fnt_num_63 - dvi::fnt_num_0) table[static_cast<std::size_t>(dvi::fnt_num_0 + k)] = 1;
}

VerbatimTable verbatimTableFor(const std::array<bool, 256>& fontWritten) {
    VerbatimTable table = verbatimLength;
    for (int k = 0; k < 256; ++k)
        if (fontWritten[static_cast<std::size_t>(k)]) markFontWritten(table, k);
    return table;
}

std::size_t verbatimRunLength(const std::uint8_t* bytes, std::size_t available, Nesting& nesting,
                              const VerbatimTable& table, const std::array<bool, 256>& fontWritten) {
    Walk walk(bytes, available, nesting, table, fontWritten);
    std::size_t length = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: the other commands of a chunk are taken in turn from its
    // mask, skipping the bits of the bytes that a command's parameters covered.
    while (available - length >= 64) {
        const std::size_t chunk = length;
        std::uint64_t other = otherCommands64(bytes + chunk);
        for (;;) {
            other &= ~std::uint64_t{0} << (length - chunk);
            if (other == 0) {
                length = chunk + 64;
                break;
            }
            length = chunk + static_cast<std::size_t>(std::countr_zero(other));
            if (!walk.step(length)) return length;
            if (length - chunk >= 64) break;
        }
    }
#endif
    while (length < available) {
        if (Walk::plain(bytes[length])) {
            ++length;
        } else if (!walk.step(length)) {
            break;
        }
    }
    return length;
}

} // namespace folimar
