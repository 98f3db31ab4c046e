/*
 * Checks parseLayoutArgument as a whole: an argument text goes in, and the scale, modulo, sheet
 * specs and page selection come out, or else a message or the usage text. Tests build LayoutParts
 * for an edition, fill its page table and then call parse, in that order, because the parser gets
 * the pages and the magnification from there. The main tables name the editions a case holds for,
 * as 0.8 and 0.8b differ in how they find the modulo and in their separators. Long arguments and
 * offsets that the magnification changes have tests of their own.
 */
#include "layout/layout_parser.hpp"

#include "tests/layout/layout_fixtures.hpp"
#include "tests/layout/layout_parts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

constexpr Edition both[] = {Edition::v0_8, Edition::v0_8b};

const char* nameOf(Edition edition) {
    return edition == Edition::v0_8 ? "0.8" : "0.8b";
}

// Page number n stands at index n - 1 in file order and logical order alike, so the selection
// [2..5] is expected as entries 1, 2, 3, 4.
const Pages eightPages = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};

// The fields of a SheetSpec in a form that tables can state briefly: {1} is a page offset of 1
// with zero shifts, and {0, 0, 0, 1} a reversed page at offset 0.
struct Spec {
    std::int32_t pageOffset = 0;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;
    std::uint8_t reversed = 0;
    bool operator==(const Spec&) const = default;
};

// GoogleTest finds this through the namespace of Spec and uses it in failure messages. The flag is
// widened to int because a std::uint8_t would be streamed as a character.
void PrintTo(const Spec& s, std::ostream* os) {
    *os << "{" << s.pageOffset << ", " << s.xOffset << ", " << s.yOffset << ", " << int{s.reversed}
        << "}";
}

std::vector<Spec> specsOf(const LayoutParts<>& run) {
    std::vector<Spec> specs;
    for (std::size_t s = 0; s < run.layout.sheetSpecCount; ++s) {
        const SheetSpec& f = run.layout.sheetSpecs[s];
        specs.push_back({f.pageOffset, f.xOffset, f.yOffset, f.reversed});
    }
    return specs;
}

void parse(LayoutParts<>& t, const std::string& argument) {
    // Named, so that the buffer outlives the parse that reads through its view; it is gone when
    // the test looks at the results.
    const ExactText exact(argument);
    t.parseLayout(exact.view());
}

// The same text n times, separated by sep.
std::string repeated(const std::string& text, int n, const std::string& sep = ",") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? sep : "") + text;
    return out;
}

// Scaled points per inch: 72.27 * 65536 = 4736286.72, without the fraction.
constexpr std::int32_t inch = 4736286;
constexpr std::int32_t cm = 1864680;

struct ParseCase {
    std::vector<Edition> editions;
    std::string text;
    std::int32_t scaleNum;
    std::int32_t scaleDen;
    std::int16_t modulo;
    std::vector<Spec> specs;
    std::vector<std::int16_t> entries = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST(ParseLayoutArgument, FillsTheModel) {
    const std::vector<Edition> all(std::begin(both), std::end(both));
    const std::vector<Edition> only08{Edition::v0_8};
    // Without a colon, 0.8 keeps modulo 1 and takes 2,1 as two specs, both reduced to 0; 0.8b
    // takes the 2 as modulo, finds the spec before the comma empty and gets offsets 0 and 1. The
    // slash as a separator belongs to 0.8b.
    const std::vector<Edition> only08b{Edition::v0_8b};
    // A page offset is reduced by the modulo, so 2:3 gives 1, while a minus sets reversed and
    // leaves the size: 2:-1 gives {1, 0, 0, 1}, and 2:-0 is still reversed. An absent number reads
    // as 0, which makes () the scale 0/1; an absent denominator is 1. A spec left empty between
    // commas counts as 0, but a final comma adds none.
    const ParseCase cases[] = {
        // The usage text's layouts.
        {all, "2:1", 1, 1, 2, {{1}}},
        {all, "2:0", 1, 1, 2, {{0}}},
        {all, "2:-0", 1, 1, 2, {{0, 0, 0, 1}}},
        {all, "2:0,1(5.5in,0in)", 1, 1, 2, {{0}, {1, 26049573, 0, 0}}},
        {all, "(1/2)2:-1,0(-.6cm,-1.5cm)", 1, 2, 2, {{1, 0, 0, 1}, {0, -1118808, -2797020, 0}}},
        {all, "(1/2)2:1,-0(13.5cm,-1.5cm)", 1, 2, 2, {{1}, {0, 25173180, -2797020, 1}}},
        // Parts left out.
        {all, "", 1, 1, 1, {{0}}},
        {all, "[1]", 1, 1, 1, {{0}}, {0}},
        {all, "(1/2)[2..5]2:1(1in,1in)", 1, 2, 2, {{1, inch, inch, 0}}, {1, 2, 3, 4}},
        {all, "(3)", 3, 1, 1, {{0}}},
        {all, "()", 0, 1, 1, {{0}}},
        {all, "(1/2)", 1, 2, 1, {{0}}},
        {all, "(0012/005)", 12, 5, 1, {{0}}},
        // Sheet specs.
        {all, "2:0,,1", 1, 1, 2, {{0}, {0}, {1}}},
        {all, "2:0,", 1, 1, 2, {{0}}},
        {all, "2:3", 1, 1, 2, {{1}}},
        {all, "2:-", 1, 1, 2, {{0, 0, 0, 1}}},
        {all, "2:", 1, 1, 2, {{0}}},
        {all, "32:31,33", 1, 1, 32, {{31}, {1}}},
        {all, "1:" + repeated("0", 32), 1, 1, 1, std::vector<Spec>(32)},
        {all, "2:(1in,2in)", 1, 1, 2, {{0, inch, 2 * inch, 0}}},
        {all, "2:-1(-1in,-2in)", 1, 1, 2, {{1, -inch, -2 * inch, 1}}},
        {all, "2:0(,)", 1, 1, 2, {{0}}},
        // A unit stays in force into the next spec.
        {all, "2:0(1cm,2),1(3,4pt)", 1, 1, 2, {{0, cm, 2 * cm, 0}, {1, 3 * cm, 4 * 65536, 0}}},
        // Edition 0.8 reads a modulo only when the argument holds ":".
        {only08, "0,1", 1, 1, 1, {{0}, {0}}},
        {only08, "2,1", 1, 1, 1, {{0}, {0}}},
        // Edition 0.8b reads it whenever text remains, with or without ":".
        {only08b, "2", 1, 1, 2, {{0}}},
        {only08b, "2,1", 1, 1, 2, {{0}, {1}}},
        {only08b, "2-1", 1, 1, 2, {{1, 0, 0, 1}}},
        {only08b, "2:0,1(5.5in/0in)", 1, 1, 2, {{0}, {1, 26049573, 0, 0}}},
        {only08b, "2:0/1", 1, 1, 2, {{0}, {1}}},
        {only08b, "2:/1", 1, 1, 2, {{0}, {1}}},
    };
    for (const auto& c : cases) {
        for (Edition edition : c.editions) {
            SCOPED_TRACE(std::string(nameOf(edition)) + " \"" + c.text + "\"");
            LayoutParts<> t(edition);
            fillPages(t, eightPages);
            parse(t, c.text);
            EXPECT_EQ(t.layout.scaleNum, c.scaleNum);
            EXPECT_EQ(t.layout.scaleDen, c.scaleDen);
            EXPECT_EQ(t.layout.modulo, c.modulo);
            EXPECT_EQ(specsOf(t), c.specs);
            EXPECT_EQ(entriesOf(t), c.entries);
            // A slot past the count must still be zero, so a spec begun but not counted, as after
            // the final comma in "2:0,", would show if it left a value.
            for (std::size_t s = t.layout.sheetSpecCount; s < maxSheetSpecs; ++s) {
                const SheetSpec& unused = t.layout.sheetSpecs[s];
                EXPECT_EQ(
                    Spec({unused.pageOffset, unused.xOffset, unused.yOffset, unused.reversed}),
                    Spec{});
            }
        }
    }
}

struct ErrorCase {
    std::vector<Edition> editions;
    std::string text;
    const char* message; // nullptr: the usage text
};

TEST(ParseLayoutArgument, Errors) {
    const std::vector<Edition> all(std::begin(both), std::end(both));
    // 0.8 looks for a colon in the whole argument. The one inside the pair of "0,1(5.5in:0in)"
    // therefore makes it expect a modulo, and since a comma follows the 0, the usage text comes
    // before the range is judged.
    const std::vector<Edition> only08{Edition::v0_8};
    const std::vector<Edition> only08b{Edition::v0_8b};
    // 65538 is 65536 + 2 and would become a valid 2 in the 16-bit modulo if it were stored before
    // the range check. A missing modulo reads as 0 and is refused, as in "[1]:0".
    const ErrorCase cases[] = {
        {all, "2:x", "! too many sheet specifications"},
        {all, "2:0(1in,2in)x", "! too many sheet specifications"},
        {all, "2:" + repeated("0", 33), "! too many sheet specifications"},
        {all, "(1/0)", "! illegal fracture specification"},
        {all, "(1/2", "! illegal fracture specification"},
        {all, "(1", "! illegal fracture specification"},
        {all, "(", "! illegal fracture specification"},
        {all, "(1/2]2:0", "! illegal fracture specification"},
        {all, "(-1/2)", "! illegal fracture specification"},
        {all, "(10000000000)", "! arithmetic overflow in parameter"},
        {all, "10000000000:0", "! arithmetic overflow in parameter"},
        {all, "2:10000000000", "! arithmetic overflow in parameter"},
        {all, "2:0(16385pt,0)", "! arithmetic overflow in parameter"},
        {all, "[9]2:0", "! Invalid page count"},
        // Offset pairs.
        {all, "2:0(", nullptr},
        {all, "2:0(-", nullptr},
        {all, "2:0(1in", nullptr},
        {all, "2:0(1in;2in)", nullptr},
        {all, "2:0(1in,", nullptr},
        {all, "2:0(1in,-", nullptr},
        {all, "2:0(1in,2in", nullptr},
        {all, "2:0(1in,2in]", nullptr},
        {all, "2:0(1in,2in,3in)", nullptr},
        // Edition 0.8: the modulo.
        {only08, "4x:0", nullptr},
        {only08, "2 :0", nullptr},
        {only08, "40:0", "! modulo < 1 or too large"},
        {only08, "0:1", "! modulo < 1 or too large"},
        {only08, ":1", "! modulo < 1 or too large"},
        {only08, "33:0", "! modulo < 1 or too large"},
        {only08, "65538:0", "! modulo < 1 or too large"},
        {only08, "[1]:0", "! modulo < 1 or too large"},
        {only08, "[2]:0", "! modulo < 1 or too large"},
        {only08, "0,1(5.5in:0in)", nullptr},
        {only08, "2:0,1(5.5in/0in)", nullptr},
        {only08, "2:0/1", "! too many sheet specifications"},
        // Edition 0.8b: the modulo.
        {only08b, "0,1(5.5in,0in)", "! modulo not in range [1..32]"},
        {only08b, "40:0", "! modulo not in range [1..32]"},
        {only08b, "33", "! modulo not in range [1..32]"},
        {only08b, "65538:0", "! modulo not in range [1..32]"},
        {only08b, "65538", "! modulo not in range [1..32]"},
        {only08b, "[1]:0", "! modulo not in range [1..32]"},
        {only08b, "[1]x", "! modulo not in range [1..32]"},
        {only08b, "2:0,1(5.5in:0in)", nullptr},
    };
    for (const auto& c : cases) {
        for (Edition edition : c.editions) {
            SCOPED_TRACE(std::string(nameOf(edition)) + " \"" + c.text + "\"");
            LayoutParts<> t(edition);
            fillPages(t, eightPages);
            if (c.message == nullptr)
                EXPECT_TRUE(showsUsage(t, [&] { parse(t, c.text); })) << t.platform.console;
            else
                EXPECT_TRUE(failsWith(
                    t, [&] { parse(t, c.text); }, c.message))
                    << t.platform.console;
        }
    }
}

TEST(ParseLayoutArgument, CorrectsOffsetsForTheMagnificationOnce) {
    // Offsets are multiplied by 1000 and divided by the magnification: 2sp at 3 is 666.67, rounded
    // to 667. The first row has two specs, so correcting the earlier one again with the later
    // would show as a quarter inch.
    const struct {
        std::int32_t magnification;
        const char* text;
        std::vector<Spec> specs;
    } cases[] = {
        {2000, "2:0(1in,-1in),1(1in,0)", {{0, inch / 2, -inch / 2, 0}, {1, inch / 2, 0, 0}}},
        {1000, "2:0(1in,-1in)", {{0, inch, -inch, 0}}},
        {500, "1:(1sp,-3sp)", {{0, 2, -6, 0}}},
        {3, "1:(1sp,2sp)", {{0, 333, 667, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        fillPages(t, eightPages);
        t.postamble.magnification = c.magnification;
        parse(t, c.text);
        EXPECT_EQ(specsOf(t), c.specs);
    }
}

TEST(ParseLayoutArgument, RefusesAnOffsetThatTheMagnificationCarriesOutOf32Bits) {
    LayoutParts<> t;
    fillPages(t, eightPages);
    // 3in is 14208858sp, within the limit for a dimension; times 1000 it passes 2147483647.
    t.postamble.magnification = 1;
    EXPECT_TRUE(failsWith(
        t, [&] { parse(t, "1:(3in,0)"); }, "! arithmetic overflow in parameter"));
}

TEST(ParseLayoutArgument, ReadsALongArgumentWhole) {
    const std::string zeros(100000, '0');
    // Leading zeros change nothing, even 100000 of them. In the last row the modulo is 3, the
    // offset 4 is reduced to 1, and page 3 is entry 2.
    const struct {
        std::string text;
        std::int16_t modulo;
        std::vector<Spec> specs;
        std::vector<std::int16_t> entries;
    } cases[] = {
        {"2:" + zeros + "1", 2, {{1}}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"2:0,1(" + zeros + "5.5in," + zeros + ")",
         2,
         {{0}, {1, 26049573, 0, 0}},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"[" + zeros + "3]" + zeros + "3:" + zeros + "4", 3, {{1}}, {2}},
    };
    for (Edition edition : both) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(edition)) + " " + std::to_string(c.text.size()));
            LayoutParts<> t(edition);
            fillPages(t, eightPages);
            parse(t, c.text);
            EXPECT_EQ(t.layout.modulo, c.modulo);
            EXPECT_EQ(specsOf(t), c.specs);
            EXPECT_EQ(entriesOf(t), c.entries);
        }
        SCOPED_TRACE(nameOf(edition));
        const std::string pairs = repeated("0", 50000, ",") + ",";
        LayoutParts<> t(edition);
        fillPages(t, eightPages);
        // There is no colon, so 0.8 keeps modulo 1 and fails on the number of specs, while 0.8b
        // reads the first 0 as the modulo.
        const char* message = edition == Edition::v0_8 ? "! too many sheet specifications"
                                                       : "! modulo not in range [1..32]";
        EXPECT_TRUE(failsWith(
            t, [&] { parse(t, pairs); }, message));
        // The fault stands far beyond the first 255 characters.
        LayoutParts<> late(edition);
        fillPages(late, eightPages);
        EXPECT_TRUE(failsWith(
            late, [&] { parse(late, "2:" + zeros + "x"); }, "! too many sheet specifications"));
    }
}

} // namespace
} // namespace folimar::test
