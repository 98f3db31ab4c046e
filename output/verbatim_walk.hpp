#pragma once
// The command-by-command walk both run finders fall back on: it takes one command that is not
// a plain one-byte command, checks that it goes out as it stands, and keeps the nesting.

#include "output/verbatim_run.hpp"
#include "structure/dvi_commands.hpp"
#include "structure/dvi_opcodes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

namespace walk_detail {
constexpr std::array<std::int8_t, 256> makeNestingChange() {
    std::array<std::int8_t, 256> change{};
    change[dvi::push] = 1;
    change[dvi::pop] = -1;
    return change;
}
inline constexpr std::array<std::int8_t, 256> nestingChange = makeNestingChange();
} // namespace walk_detail

class VerbatimWalk {
  public:
    VerbatimWalk(const std::uint8_t* bytes, std::size_t available, Nesting nesting,
                 const VerbatimTable& table, const FontWritten& fontWritten, bool specialsInRuns)
        : bytes_(bytes), available_(available), table_(table), fontWritten_(fontWritten),
          nesting_(nesting), specialsInRuns_(specialsInRuns) {}

    // Takes the command at length; false when it ends the run.
    bool step(std::size_t& length) {
        const std::uint8_t op = bytes_[length];
        std::size_t n = table_[op];
        if (n == 0) [[unlikely]] {
            n = lengthBeyondOpcode(length);
            if (n == 0) return false;
        }
        if (n > available_ - length) return false;
        // Without branches on push and pop, which text mixes with everything else.
        if (!nesting_.change(walk_detail::nestingChange[op])) return false;
        length += n;
        return true;
    }

    // Takes commands from length up to end, or to the first that ends the run: then false.
    bool walkTo(std::size_t& length, std::size_t end) {
        while (length < end) {
            if (plain(bytes_[length])) {
                ++length;
            } else if (!step(length)) {
                return false;
            }
        }
        return true;
    }

    // Plain one-byte commands: set_char_0..127 (high bit clear), nop, and the moves by w, x,
    // y and z already set. They change nothing the copy tracks, so they are passed over many
    // at a time, and only the other commands are walked.
    static bool plain(std::uint8_t op) {
        return op < 128 || op == dvi::nop || op == dvi::w0 || op == dvi::x0 || op == dvi::y0 ||
               op == dvi::z0;
    }

    Nesting& nesting() { return nesting_; }

  private:
    // The commands that go out as they stand although their opcode alone does not say so, with
    // their lengths: fnt1 of a written font above 63 (fnt1 is the shortest form there), and a
    // special, opcode, length and text, that lies whole in the bytes, unless specials end runs.
    // 0 for any other command, and for a special whose length is negative, which the copy
    // refuses.
    std::size_t lengthBeyondOpcode(std::size_t at) const {
        const std::uint8_t op = bytes_[at];
        const std::size_t left = available_ - at;
        if (op == dvi::fnt1) {
            if (left < 2) return 0;
            const std::uint8_t k = bytes_[at + 1];
            return k > dvi::fnt_num_63 - dvi::fnt_num_0 && fontWritten_[k] ? 2 : 0;
        }
        return isSpecial(op) && specialsInRuns_ ? wholeSpecialLength(bytes_ + at, left) : 0;
    }

    const std::uint8_t* bytes_;
    std::size_t available_;
    const VerbatimTable& table_;
    const FontWritten& fontWritten_;
    Nesting nesting_;
    bool specialsInRuns_;
};

} // namespace folimar
