#pragma once
// Page bodies for the copy's tests: fonts of a postamble, files of given bodies, and bodies of
// every kind of command at random, each with what the copy must make of it.

#include "tests/copy/copy_parts.hpp"
#include "tests/support/dvi_builder.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace folimar::test {

inline constexpr std::size_t block = 16384;

inline void copyPage(CopyParts<>& t, std::uint16_t page) {
    copyPageBody(t.pageCopier(), t.pageTable[page]);
}

// The fonts of the postamble, in an order that is not their numbers'.
struct Font {
    int k;
    const char* name;
    const char* area;
};
inline const Font fonts[] = {{200, "cmtt10", ""}, {0, "cmr10", ""},   {5, "cmbx5", "fonts/"},
                             {63, "cmsy10", ""},  {64, "cmmi10", ""}, {255, "cmss10", "x"}};

inline const Font& fontNumbered(int k) {
    for (const Font& f : fonts)
        if (f.k == k) return f;
    throw std::invalid_argument("no such font");
}

// Font k's definition as the postamble holds it.
inline Bytes def(int k) {
    const Font& f = fontNumbered(k);
    return fontDefCommand(k, f.name, 0x01020300u + static_cast<std::uint32_t>(k), 655360 + k,
                          655360, f.area);
}

// fnt_defm k[m] c[4] s[4] d[4] a[1] l[1] n[a+l], as a page may hold it: its checksum differs
// from the postamble's, so a copy of it would show.
inline Bytes inPageDef(int m, std::uint32_t k, const std::string& name = "cmr10",
                       const std::string& area = "") {
    const Bytes one = fontDefCommand(static_cast<int>(k & 0xFF), name, 0xDEADBEEF, 1, 2, area);
    Bytes b{static_cast<std::uint8_t>(243 + m - 1)};
    appendBe(b, k, m);
    return b + Bytes(one.begin() + 2, one.end());
}

inline DviBuilder withFonts(const std::string& comment = "") {
    DviBuilder b;
    b.pre(comment).maxStack(3);
    for (const Font& f : fonts)
        b.fntDefBytes(f.k, def(f.k));
    return b;
}

inline Bytes fileOf(const std::vector<Bytes>& bodies, const std::string& comment = "") {
    DviBuilder b = withFonts(comment);
    for (std::size_t i = 0; i < bodies.size(); ++i)
        b.page(static_cast<std::int32_t>(i + 1), bodies[i]);
    return b.finish(DviBuilder::padToFour);
}

// Where two byte strings first differ, or "" when they are equal; short enough to read when
// the strings are tens of kilobytes long.
inline std::string difference(const Bytes& seen, const Bytes& expected) {
    const std::size_t n = std::min(seen.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
        if (seen[i] != expected[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(seen[i]) + ", not " +
                   std::to_string(expected[i]);
    if (seen.size() != expected.size())
        return std::to_string(seen.size()) + " bytes, not " + std::to_string(expected.size());
    return "";
}

// The simple commands with their total lengths, from the format's definition.
struct Simple {
    std::uint8_t op;
    int length;
};
inline std::vector<Simple> simpleCommands() {
    std::vector<Simple> all;
    for (int op = 0; op < 128; ++op)
        all.push_back({static_cast<std::uint8_t>(op), 1});
    // set1 put1 right1 w1 x1 down1 y1 z1, each with its 2..4 siblings
    for (const int first : {128, 133, 143, 148, 153, 157, 162, 167})
        for (int m = 1; m <= 4; ++m)
            all.push_back({static_cast<std::uint8_t>(first + m - 1), 1 + m});
    for (const int op : {138, 147, 152, 161, 166})
        all.push_back({static_cast<std::uint8_t>(op), 1});
    all.push_back({132, 9});
    all.push_back({137, 9});
    return all;
}

class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t below(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

  private:
    std::uint32_t state_;
};

// A page body and what the copier must make of it, grown side by side.
struct Body {
    Bytes input;
    Bytes output;
    std::array<bool, 256> defined{};

    void same(const Bytes& b) {
        input = input + b;
        output = output + b;
    }
    void select(const Bytes& command, int k, const Bytes& written) {
        input = input + command;
        if (!defined[static_cast<std::size_t>(k)]) output = output + def(k);
        defined[static_cast<std::size_t>(k)] = true;
        output = output + written;
    }
};

// Simple commands at random; their parameters are random bytes, so they often look like eop
// or bop.
inline Bytes simpleRun(Lcg& random, std::size_t count) {
    static const std::vector<Simple> simple = simpleCommands();
    Bytes run;
    for (std::size_t i = 0; i < count; ++i) {
        const Simple& s = simple[random.below(static_cast<std::uint32_t>(simple.size()))];
        run.push_back(s.op);
        for (int j = 1; j < s.length; ++j)
            run.push_back(random.byte());
    }
    return run;
}

// Long runs of simple commands, between them push and pop (at most 3 deep), font selections
// in every form, specials of every size and in-page definitions; at least minimum bytes.
inline Body mixedBody(std::uint32_t seed, std::size_t minimum) {
    Lcg random(seed);
    Body body;
    int depth = 0;
    while (body.input.size() < minimum) {
        // Mostly long runs, which cross many 512-byte input blocks; sometimes none at all.
        const std::uint32_t shape = random.below(4);
        body.same(simpleRun(random, shape == 0   ? 0
                                    : shape == 1 ? random.below(8)
                                                 : random.below(1500)));
        switch (random.below(7)) {
        case 0:
            if (depth < 3) {
                body.same({141});
                ++depth;
            }
            break;
        case 1:
            if (depth > 0) {
                body.same({142});
                --depth;
            }
            break;
        case 2: {
            // fnt_num_k, fnt1, or fnt2..fnt4 with their wider font numbers
            const int k = fonts[random.below(6)].k;
            const int form = static_cast<int>(random.below(5));
            if (form == 0 && k < 64) {
                body.select(fntNum(k), k, fntNum(k));
            } else if (form == 1) {
                body.select(fnt1(k), k, k < 64 ? fntNum(k) : fnt1(k));
            } else if (form >= 2) {
                Bytes wide{static_cast<std::uint8_t>(236 + form - 2)};
                appendBe(wide, static_cast<std::uint64_t>(k), form);
                body.select(wide, k, wide);
            }
            break;
        }
        case 3:
        case 4: {
            const int lengthBytes = 1 + static_cast<int>(random.below(4));
            std::string content(random.below(lengthBytes == 1 ? 256 : 700), '\0');
            for (char& c : content)
                c = static_cast<char>(random.byte());
            body.same(special(content, lengthBytes));
            break;
        }
        case 5: {
            // Fonts of the postamble and one it lacks; nothing of them reaches the output.
            const std::uint32_t k =
                random.below(2) ? 77 : static_cast<std::uint32_t>(fonts[random.below(6)].k);
            body.input = body.input + inPageDef(1 + static_cast<int>(random.below(4)), k, "abc",
                                                random.below(2) ? "" : "dir/");
            break;
        }
        default: break;
        }
    }
    for (; depth > 0; --depth)
        body.same({142});
    return body;
}

// The one page body of a converted file of one sheet: between the push after the bop (and the
// offsets after it) and the pop before the eop, which stands right before post.
inline Bytes bodyOfOnlySheet(const Bytes& out, std::size_t bodyStart) {
    std::size_t fill = 0;
    while (fill < out.size() && out[out.size() - 1 - fill] == 223)
        ++fill;
    const auto post = static_cast<std::size_t>(peekS32(out, out.size() - fill - 5));
    if (post < bodyStart + 2 || out[post - 2] != 142 || out[post - 1] != 140) return {};
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                 out.begin() + static_cast<std::ptrdiff_t>(post - 2));
}

} // namespace folimar::test
