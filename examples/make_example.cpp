// Writes the example that ships with Folimar: eight pages of text in cmr10, each with its
// page number large in the middle, so a DVI viewer shows at once which page went where.

#include "tests/support/dvi_builder.hpp"

#include <cstdio>
#include <fstream>
#include <string>

using folimar::test::appendBe;
using folimar::test::Bytes;
using folimar::test::DviBuilder;
using folimar::test::fontDefCommand;
using folimar::test::operator+;
using folimar::test::text;

namespace {

constexpr std::uint32_t cmr10Checksum = 0x4BF16079;
constexpr std::int32_t point = 65536;
constexpr std::int32_t inch = 4736286;
constexpr int textFont = 0;
constexpr int numberFont = 1;

Bytes down(std::int32_t amount) {
    Bytes b{160};
    appendBe(b, static_cast<std::uint32_t>(amount), 4);
    return b;
}

Bytes right(std::int32_t amount) {
    Bytes b{146};
    appendBe(b, static_cast<std::uint32_t>(amount), 4);
    return b;
}

// cmr10 has no space character: words are set apart by a move of its interword space.
Bytes words(const std::string& line) {
    constexpr std::int32_t interwordSpace = 218453; // 3.33333pt
    Bytes b;
    std::size_t start = 0;
    for (std::size_t blank = line.find(' '); blank != std::string::npos;
         blank = line.find(' ', start)) {
        b = b + text(line.substr(start, blank - start)) + right(interwordSpace);
        start = blank + 1;
    }
    return b + text(line.substr(start));
}

Bytes pageBody(int number) {
    const std::string n = std::to_string(number);
    Bytes body{141}; // push
    body = body + down(inch / 2) + Bytes{171} + words("Folimar example, page " + n + " of 8.");
    body = body + Bytes{142, 141}; // pop, push
    body = body + down(inch) + Bytes{171} + words("Each page carries its number large, below.");
    body = body + Bytes{142, 141};
    body = body + down(4 * inch) + right(3 * inch / 2) + Bytes{172} + text(n);
    body = body + Bytes{142};
    return body;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example OUTPUT.dvi\n");
        return 2;
    }
    DviBuilder b;
    b.pre(" Folimar example").maxStack(1);
    // cmr10 at its design size for the text, and at 5 times that for the page numbers.
    const Bytes textDef = fontDefCommand(textFont, "cmr10", cmr10Checksum, 10 * point, 10 * point);
    const Bytes numberDef =
        fontDefCommand(numberFont, "cmr10", cmr10Checksum, 50 * point, 10 * point);
    for (int page = 1; page <= 8; ++page) {
        const Bytes definitions = page == 1 ? textDef + numberDef : Bytes{};
        b.page(page, definitions + pageBody(page));
    }
    b.fntDefBytes(textFont, textDef).fntDefBytes(numberFont, numberDef);
    const Bytes dvi = b.finish(DviBuilder::padToFour);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dvi.data()), static_cast<std::streamsize>(dvi.size()));
    return out ? 0 : 1;
}
