/*
 * Walks a page of the input command by command, stepping over what it doesn't need, and hands the
 * specials to a visitor as positions, not text. Two searches rest on that walk: one copies header
 * specials to the output, the other goes through the pages until it finds a paper size. Both judge
 * a special by its first bytes, read back from the input. Composing a new special is separate and
 * reads no input.
 */
#include "output/header_specials.hpp"

#include "input/readers.hpp"
#include "layout/run_options.hpp"
#include "output/opcode_length.hpp"
#include "structure/dvi_opcodes.hpp"

#include <functional>
#include <string>

namespace folimar {

namespace {

constexpr std::string_view headerPrefix = "header=";

bool isHeaderText(std::string_view start) {
    return start.starts_with('!') || start.starts_with(headerPrefix);
}

} // namespace

std::int64_t specialTextLength(InputReader& in, std::uint8_t op, WidePosition position) {
    switch (op) {
    case dvi::xxx1: return readByte(in, position + 1);
    case dvi::xxx2: return readU16(in, position + 1);
    case dvi::xxx3: return readU24(in, position + 1);
    // Any opcode but the first three lands here, so the caller must have checked that op is
    // xxx1..xxx4.
    default: return readS32(in, position + 1);
    }
}

void putSpecial(OutputStream& out, std::string_view text) {
    if (text.size() < 256) {
        putByte(out, dvi::xxx1);
        putByte(out, static_cast<std::uint8_t>(text.size()));
    } else {
        putByte(out, dvi::xxx4);
        putS32(out, static_cast<std::int32_t>(text.size()));
    }
    putBytes(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool isPaperSizeText(std::string_view start) {
    return start.starts_with(paperSizePrefix);
}

std::string specialStart(InputReader& in, WidePosition text, std::int64_t length) {
    std::string start;
    // A prefix longer than ten bytes could never match what this returns; a negative length gives
    // an empty string.
    const std::int64_t wanted = length < 10 ? length : 10;
    for (std::int64_t i = 0; i < wanted; ++i)
        start += static_cast<char>(readByte(in, text + i));
    return start;
}

bool forEachSpecial(InputReader& in, const PageEntry& page, bool directions,
                    const std::function<bool(const SpecialCommand&)>& visit) {
    WidePosition position = WidePosition{page.bopPosition} + dvi::bopLength;
    for (;;) {
        const std::uint8_t op = readByte(in, position);
        if (op == dvi::eop) return true;
        if (const std::uint8_t n = opcodeLength[op]; n > 0) {
            position += n;
        } else if (op >= dvi::fnt_num_0 && op <= dvi::fnt_num_63) {
            ++position;
        } else if (op == dvi::fnt1 || (op == dvi::dir && directions)) {
            position += 2;
        } else if (op >= dvi::xxx1 && op <= dvi::xxx4) {
            const std::int64_t length = specialTextLength(in, op, position);
            if (length < 0) return false;
            // The opcode is followed by 1 to 4 length bytes: for xxx3 the text starts at position
            // + 1 + 3.
            const WidePosition text = position + 1 + (op - dvi::xxx1 + 1);
            // A visitor that stops early still yields true, so false keeps its one meaning: the
            // page could not be walked to its end.
            if (!visit({position, text, length})) return true;
            position = text + length;
        } else if (op >= dvi::fnt_def1 && op <= dvi::fnt_def4) {
            position = positionAfterFontDef(in, op, position);
        } else {
            return false;
        }
    }
}

bool copyHeaderSpecials(InputReader& in, const PageEntry& page, OutputStream& out,
                        bool directions) {
    return forEachSpecial(in, page, directions, [&](const SpecialCommand& special) {
        if (isHeaderText(specialStart(in, special.text, special.length)))
            copyFromInput(in, out, special.command,
                          special.text - special.command + special.length);
        return true;
    });
}

std::string firstPaperSize(InputReader& in, const PageTable& pages, std::int32_t totalPages,
                           bool directions) {
    std::string found;
    for (std::int32_t i = 0; i < totalPages && found.empty(); ++i) {
        (void)forEachSpecial(
            in, pages[static_cast<std::size_t>(i)], directions, [&](const SpecialCommand& special) {
                if (!isPaperSizeText(specialStart(in, special.text, special.length))) return true;
                // Of a longer text only the first 200 bytes are kept.
                const std::int64_t n = special.length < 200 ? special.length : 200;
                for (std::int64_t k = 0; k < n; ++k)
                    found += static_cast<char>(readByte(in, special.text + k));
                return false;
            });
    }
    return found;
}

} // namespace folimar
