#include "output/opcode_length.hpp"

#include "input/readers.hpp"
#include "structure/dvi_opcodes.hpp"

namespace folimar {

namespace {

constexpr std::array<std::uint8_t, 256> makeOpcodeLength() {
    std::array<std::uint8_t, 256> length{};
    for (int op = dvi::set_char_0; op < dvi::set1; ++op)
        length[op] = 1;
    // Commands with a 1- to 4-byte parameter: set, put, right, w, x, down, y, z.
    const auto sized = [&length](int first) {
        for (int m = 1; m <= 4; ++m)
            length[static_cast<std::size_t>(first + m - 1)] = static_cast<std::uint8_t>(1 + m);
    };
    sized(dvi::set1);
    sized(dvi::put1);
    sized(dvi::right1);
    sized(dvi::w1);
    sized(dvi::x1);
    sized(dvi::down1);
    sized(dvi::y1);
    sized(dvi::z1);
    length[dvi::set_rule] = 9;
    length[dvi::put_rule] = 9;
    length[dvi::nop] = 1;
    length[dvi::push] = 1;
    length[dvi::pop] = 1;
    length[dvi::w0] = 1;
    length[dvi::x0] = 1;
    length[dvi::y0] = 1;
    length[dvi::z0] = 1;
    // fnt2..fnt4 by their length alone; the copier still takes each on its own, for its font.
    length[dvi::fnt2] = 3;
    length[dvi::fnt2 + 1] = 4;
    length[dvi::fnt4] = 5;
    return length;
}

constexpr std::array<std::uint8_t, 256> makeVerbatimLength() {
    std::array<std::uint8_t, 256> length = makeOpcodeLength();
    for (int op = dvi::fnt2; op <= dvi::fnt4; ++op)
        length[static_cast<std::size_t>(op)] = 0;
    return length;
}

} // namespace

const std::array<std::uint8_t, 256> opcodeLength = makeOpcodeLength();
const std::array<std::uint8_t, 256> verbatimLength = makeVerbatimLength();

WidePosition positionAfterFontDef(InputReader& in, std::uint8_t op, WidePosition position) {
    // The wider forms' k moves a and l on by a byte for each byte more.
    const WidePosition fields = position + dvi::fnt_def1_field::a + (op - dvi::fnt_def1);
    const std::uint8_t a = readByte(in, fields);
    const std::uint8_t l = readByte(in, fields + 1);
    return fields + dvi::fnt_def1_field::n - dvi::fnt_def1_field::a + a + l;
}

} // namespace folimar
