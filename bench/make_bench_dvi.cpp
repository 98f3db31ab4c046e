// Writes the large inputs of the benchmark. "text" pages look like the output of TeX set in
// several fonts: runs of characters between interword moves, lines wrapped in push and pop
// and moved down with y and z, font changes, colour specials, rules, and now and then a font
// definition repeated inside a page. "tiny" pages hold a handful of bytes, so the cost of
// each page shows, not the cost of each byte. The same arguments always give the same bytes.
//
//   folimar_make_bench_dvi text PAGES OUTPUT.dvi [PAGE_BYTES]
//                          (about 28.5 kB a page unless given: 3500 pages ~ 100 MB; 3400 pages
//                          of 300000 bytes ~ 1 GB, for the peak memory on a large input)
//   folimar_make_bench_dvi tiny PAGES OUTPUT.dvi

#include "tests/support/dvi_builder.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

using folimar::test::appendBe;
using folimar::test::Bytes;
using folimar::test::DviBuilder;
using folimar::test::fontDefCommand;

namespace {

// Opcodes, in the format's spelling.
namespace dvi {
inline constexpr std::uint8_t set1 = 128, set_rule = 132, put_rule = 137, push = 141, pop = 142,
                              right1 = 143, right3 = 145, right4 = 146, w0 = 147, w3 = 150,
                              x0 = 152, x3 = 155, down3 = 159, down4 = 160, y0 = 161, y3 = 164,
                              z0 = 166, z3 = 169, fnt_num_0 = 171, fnt1 = 235, xxx1 = 239;
} // namespace dvi

constexpr std::int32_t point = 65536;
constexpr std::size_t defaultPageBytes = 28571; // 3500 pages make 100 MB

// splitmix64: fixed and portable, unlike the distributions of <random>.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

struct Font {
    int k;
    const char* name;
    std::uint32_t checksum;
    std::int32_t size;
    std::int32_t designSize;
};

// 64 and 130 lie above fnt_num_63, so they are selected with fnt1.
constexpr std::array<Font, 9> fonts{{
    {0, "cmr10", 0x4BF16079, 10 * point, 10 * point},
    {1, "cmbx10", 0x5A1CB7F3, 10 * point, 10 * point},
    {2, "cmti10", 0x2B9FC8A1, 10 * point, 10 * point},
    {3, "cmr7", 0x7C2E9D10, 7 * point, 7 * point},
    {4, "cmmi10", 0x0F3B6A55, 10 * point, 10 * point},
    {5, "cmsy10", 0x36D2E4C9, 10 * point, 10 * point},
    {6, "cmtt10", 0x61A8F0B2, 10 * point, 10 * point},
    {64, "cmr12", 0x1E7D3C84, 12 * point, 12 * point},
    {130, "cmss10", 0x49C05E6F, 9 * point, 10 * point},
}};
enum FontSlot { roman, bold, italic, small, mathItalic, symbols, typewriter, large, sans };

Bytes definition(int slot) {
    const Font& f = fonts[static_cast<std::size_t>(slot)];
    return fontDefCommand(f.k, f.name, f.checksum, f.size, f.designSize);
}

void put(Bytes& body, std::uint8_t op, std::int32_t value, int length) {
    body.push_back(op);
    appendBe(body, static_cast<std::uint32_t>(value), length);
}

// Appends page bodies to one growing buffer and remembers which fonts the file has defined,
// since every selection must follow a definition somewhere before it.
class PageWriter {
  public:
    PageWriter(std::uint64_t seed, std::size_t pageBytes) : pageBytes_(pageBytes), random_(seed) {}

    Bytes textPage(int number) {
        Bytes body;
        body.reserve(pageBytes_ * 2);
        const std::size_t target =
            pageBytes_ * 85 / 100 +
            static_cast<std::size_t>(random_.below(static_cast<int>(pageBytes_ * 30 / 100)));
        // TeX repeats no definitions, but other DVI writers do.
        if (number % 37 == 0)
            append(body, definition(random_.below(static_cast<int>(defined_.size()))));
        put(body, dvi::down4, 40 * point, 4);
        select(body, roman);
        put(body, dvi::y3, 12 * point, 3);
        put(body, dvi::z3, 18 * point, 3);
        while (body.size() < target)
            paragraph(body);
        footer(body, number);
        return body;
    }

    Bytes tinyPage(int number) {
        Bytes body;
        if (number % 10 == 0) return body; // an empty page now and then
        select(body, number % 3 == 0 ? small : roman);
        for (const char c : std::to_string(number))
            body.push_back(static_cast<std::uint8_t>(c));
        return body;
    }

    // The fonts never selected still belong in the postamble: a real file lists each one it
    // defines, and a copy must find every selection's definition there.
    void addPostambleFonts(DviBuilder& b) const {
        for (std::size_t slot = 0; slot < fonts.size(); ++slot)
            b.fntDefBytes(fonts[slot].k, definition(static_cast<int>(slot)));
    }

  private:
    static void append(Bytes& body, const Bytes& more) {
        body.insert(body.end(), more.begin(), more.end());
    }

    void select(Bytes& body, int slot) {
        const int k = fonts[static_cast<std::size_t>(slot)].k;
        if (!defined_[static_cast<std::size_t>(slot)]) {
            append(body, definition(slot));
            defined_[static_cast<std::size_t>(slot)] = true;
        }
        if (k < 64) {
            body.push_back(static_cast<std::uint8_t>(dvi::fnt_num_0 + k));
        } else {
            body.push_back(dvi::fnt1);
            body.push_back(static_cast<std::uint8_t>(k));
        }
        current_ = slot;
    }

    void word(Bytes& body) {
        const int length = 1 + random_.below(9);
        for (int i = 0; i < length; ++i) {
            if (random_.chance(1)) { // an accented letter of a T1-like font
                body.push_back(dvi::set1);
                body.push_back(static_cast<std::uint8_t>(192 + random_.below(64)));
            } else if (i == 0 && random_.chance(8)) {
                body.push_back(static_cast<std::uint8_t>('A' + random_.below(26)));
            } else {
                body.push_back(static_cast<std::uint8_t>('a' + random_.below(26)));
            }
            if (i + 1 < length && random_.chance(4))
                put(body, dvi::right1, -1 - random_.below(127), 1); // kern
        }
        if (random_.chance(10))
            body.push_back(static_cast<std::uint8_t>(random_.chance(70) ? ',' : '.'));
    }

    void line(Bytes& body, bool indent) {
        body.push_back(dvi::push);
        if (indent) put(body, dvi::right3, 15 * point, 3);
        // A justified line: the first interword space sets w (or x), the others repeat it.
        const bool useX = random_.chance(30);
        const std::int32_t space = 3 * point + random_.below(2 * point);
        const int words = 8 + random_.below(6);
        for (int i = 0; i < words; ++i) {
            if (i > 0) {
                if (i == 1)
                    put(body, useX ? dvi::x3 : dvi::w3, space, 3);
                else
                    body.push_back(useX ? dvi::x0 : dvi::w0);
            }
            const int roll = random_.below(100);
            if (roll < 6) { // emphasis
                const int previous = current_;
                select(body, roll < 3 ? italic : bold);
                word(body);
                select(body, previous);
            } else if (roll < 8) { // inline mathematics with a raised index
                const int previous = current_;
                select(body, mathItalic);
                word(body);
                body.push_back(dvi::push);
                put(body, dvi::down3, -3 * point, 3);
                select(body, small);
                word(body);
                body.push_back(dvi::pop);
                select(body, symbols);
                body.push_back(static_cast<std::uint8_t>(random_.below(128)));
                select(body, previous);
            } else if (roll < 9) { // a coloured word
                const std::string_view red = "color push rgb 1 0 0", pop = "color pop";
                body.push_back(dvi::xxx1);
                body.push_back(static_cast<std::uint8_t>(red.size()));
                body.insert(body.end(), red.begin(), red.end());
                word(body);
                body.push_back(dvi::xxx1);
                body.push_back(static_cast<std::uint8_t>(pop.size()));
                body.insert(body.end(), pop.begin(), pop.end());
            } else if (roll < 10) { // a word underlined with a rule
                word(body);
                body.push_back(dvi::set_rule);
                appendBe(body, static_cast<std::uint32_t>(point / 2), 4);
                appendBe(body, static_cast<std::uint32_t>(random_.below(30) * point), 4);
            } else {
                word(body);
            }
        }
        body.push_back(dvi::pop);
    }

    void paragraph(Bytes& body) {
        const int roll = random_.below(100);
        if (roll < 5) { // a heading in a larger font, set apart by z
            body.push_back(dvi::z0);
            body.push_back(dvi::push);
            const int previous = current_;
            select(body, roll < 3 ? large : sans);
            word(body);
            body.push_back(dvi::w0);
            word(body);
            select(body, previous);
            body.push_back(dvi::pop);
        } else if (roll < 8) { // displayed code
            const int previous = current_;
            select(body, typewriter);
            for (int i = 0; i < 3; ++i) {
                body.push_back(dvi::y0);
                line(body, false);
            }
            select(body, previous);
        } else if (roll < 10) { // a rule across the page
            put(body, dvi::down3, 6 * point, 3);
            body.push_back(dvi::put_rule);
            appendBe(body, static_cast<std::uint32_t>(point * 2 / 5), 4);
            appendBe(body, static_cast<std::uint32_t>(345 * point), 4);
        }
        const int lines = 3 + random_.below(10);
        for (int i = 0; i < lines; ++i) {
            body.push_back(dvi::y0);
            line(body, i == 0);
        }
        body.push_back(dvi::z0);
    }

    void footer(Bytes& body, int number) {
        body.push_back(dvi::push);
        put(body, dvi::down3, 30 * point, 3);
        put(body, dvi::right4, 170 * point, 4);
        select(body, small);
        for (const char c : std::to_string(number))
            body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(dvi::pop);
    }

    std::size_t pageBytes_;
    Random random_;
    std::array<bool, fonts.size()> defined_{};
    int current_ = roman;
};

} // namespace

int main(int argc, char** argv) {
    const bool argumentsGiven = argc == 4 || argc == 5;
    const std::string kind = argumentsGiven ? argv[1] : "";
    const int pages = argumentsGiven ? std::atoi(argv[2]) : 0;
    const long pageBytes = argc == 5 ? std::atol(argv[4]) : long{defaultPageBytes};
    if ((kind != "text" && kind != "tiny") || pages < 1 || pages > 3500 || pageBytes < 100 ||
        pageBytes > 1000000) {
        std::fprintf(stderr, "usage: folimar_make_bench_dvi text|tiny PAGES(1..3500) OUTPUT.dvi "
                             "[PAGE_BYTES(100..1000000)]\n");
        return 2;
    }
    DviBuilder b;
    b.pre(" Folimar benchmark").maxStack(2);
    PageWriter writer(kind == "text" ? 0x466F6C696D6172u : 0x74696E79u,
                      static_cast<std::size_t>(pageBytes));
    for (int page = 1; page <= pages; ++page)
        b.page(page, kind == "text" ? writer.textPage(page) : writer.tinyPage(page));
    writer.addPostambleFonts(b);
    const Bytes dvi = b.finish(DviBuilder::padToFour);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dvi.data()), static_cast<std::streamsize>(dvi.size()));
    out.close();
    return out ? 0 : 1;
}
