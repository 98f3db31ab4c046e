#pragma once
// The command-by-command walk the run finders fall back on: it takes one command that is not
// a plain one-byte command, checks that it goes out as it stands, and keeps the nesting.

#include "copy/verbatim_length.hpp"
#include "copy/verbatim_run.hpp"
#include "structure/command_table.hpp"
#include "structure/dvi_commands.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace folimar {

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
        if (!nesting_.change(nestingChange[op])) return false;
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

    // Plain one-byte commands change nothing the copy tracks, so they are passed over many at
    // a time, and only the other commands are walked.
    static bool plain(std::uint8_t op) { return plainCommand[op]; }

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
        const CommandInfo& c = commandInfo(op);
        if (c.kind == CommandKind::fontSelection && c.numberBytes == 1) {
            if (left < c.length) return 0;
            const std::uint8_t k = bytes_[at + 1];
            return !hasFontNumber(k) && fontWritten_[k] ? c.length : 0;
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
