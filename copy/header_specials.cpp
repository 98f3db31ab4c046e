/*
 * Walks a page's commands with a visitor that reacts to specials alone, and tells their kind from
 * the first few bytes of text. One caller copies each matching command from input to output; the
 * other gathers the text of a single match into a string. The callback's return value steers the
 * walk: true goes on, false ends it.
 */
#include "copy/header_specials.hpp"

#include "input/readers.hpp"
#include "structure/dvi_commands.hpp"
#include "structure/dvi_opcodes.hpp"
#include "structure/paper_size.hpp"

#include <string>

namespace folimar {

namespace {

constexpr std::string_view headerPrefix = "header=";

bool isHeaderText(std::string_view start) {
    return start.starts_with('!') || start.starts_with(headerPrefix);
}

} // namespace

void putSpecial(OutputStream& out, std::string_view text) {
    // Room for the opcode and a length of at most four bytes.
    std::uint8_t head[5];
    putBytes(out, head, specialHead(text.size(), head));
    putBytes(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string specialStart(InputReader& in, WidePosition text, std::int64_t length) {
    std::string start;
    // Ten bytes cover the seven of "header="; a shorter text is read only to its end, so bytes of
    // the next command never count.
    const std::int64_t wanted = length < 10 ? length : 10;
    for (std::int64_t i = 0; i < wanted; ++i)
        start += static_cast<char>(readByte(in, text + i));
    return start;
}

namespace {

// The specials of one page, in order, for a visitor that looks at nothing else.
template <class SeeSpecial> struct SpecialScan : PassingVisitor {
    SeeSpecial& see;
    explicit SpecialScan(SeeSpecial& s) : see(s) {}
    bool special(const SpecialCommand& s) { return see(s); }
};

template <class SeeSpecial>
bool forEachSpecial(InputReader& in, const PageEntry& page, bool directions, SeeSpecial see) {
    SpecialScan<SeeSpecial> scan(see);
    return forEachPageCommand(in, WidePosition{page.bopPosition} + dvi::bopLength, directions,
                              scan);
}

} // namespace

bool copyHeaderSpecials(InputReader& in, const PageEntry& page, OutputStream& out,
                        bool directions) {
    return forEachSpecial(in, page, directions, [&](const SpecialCommand& special) {
        // The copied span runs from the opcode through the text: with a one-byte length and 20
        // bytes of text, 2 + 20 = 22 bytes.
        if (isHeaderText(specialStart(in, special.text, special.length)))
            copyFromInput(in, out, special.command,
                          special.text - special.command + special.length);
        return true;
    });
}

std::string paperSizeOfPage(InputReader& in, const PageEntry& page, bool directions) {
    std::string found;
    (void)forEachSpecial(in, page, directions, [&](const SpecialCommand& special) {
        if (!isPaperSizeText(specialStart(in, special.text, special.length))) return true;
        const std::int64_t n = special.length < 200 ? special.length : 200;
        for (std::int64_t k = 0; k < n; ++k)
            found += static_cast<char>(readByte(in, special.text + k));
        // Ends the walk at the first match, so false means success here and the walk's own result
        // is ignored.
        return false;
    });
    return found;
}

} // namespace folimar
