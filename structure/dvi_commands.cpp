#include "structure/dvi_commands.hpp"

namespace folimar {

std::int64_t specialTextLength(InputReader& in, std::uint8_t op, WidePosition position) {
    switch (op) {
    case dvi::xxx1: return readByte(in, position + 1);
    case dvi::xxx2: return readU16(in, position + 1);
    case dvi::xxx3: return readU24(in, position + 1);
    default: return readS32(in, position + 1);
    }
}

WidePosition positionAfterFontDef(InputReader& in, std::uint8_t op, WidePosition position) {
    // The wider forms' k moves a and l on by a byte for each byte more.
    const WidePosition fields = position + dvi::fnt_def1_field::a + (op - dvi::fnt_def1);
    const std::uint8_t a = readByte(in, fields);
    const std::uint8_t l = readByte(in, fields + 1);
    return fields + dvi::fnt_def1_field::n - dvi::fnt_def1_field::a + a + l;
}

} // namespace folimar
