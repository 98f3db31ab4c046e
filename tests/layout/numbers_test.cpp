/*
 * Checks the number layer under the layout parser: parseNumber reads digits, parseDimension adds
 * sign, decimals and unit, and correctForMagnification rescales an offset. The first two move the
 * cursor of a LayoutText, so cases compare where it stops as well as the value. parseDimension
 * also keeps the unit in UnitState, through which one dimension affects the next. Dimensions are
 * scaled points in 32 bits, and the refusal tests show where each function draws its limit.
 */
#include "layout/numbers.hpp"

#include "tests/layout/layout_parts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace folimar::test {
namespace {

TEST(ParseNumber, ReadsDigitsAndStopsAtTheFirstOther) {
    // Text that does not start with a digit gives 0 and leaves the cursor where it was; a caller
    // can tell this from a written 0 by the cursor.
    const struct {
        const char* text;
        std::int32_t value;
        std::size_t cursor;
    } cases[] = {
        {"", 0, 0},
        {",5", 0, 0},
        {"-5", 0, 0}, // the sign is the caller's business
        {"7", 7, 1},
        {"0042:", 42, 4},
        {"12x34", 12, 2},
        {"1000000009", 1000000009, 10},
        {"0001000000009sp", 1000000009, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        LayoutText layout{c.text};
        EXPECT_EQ(parseNumber(layout, t.messages), c.value);
        EXPECT_EQ(layout.cursor, c.cursor);
    }
}

// The value is tested before a digit is added. 1000000009 passes because 100000000 stood before
// its last digit; for 1000000010 it was 100000001, so the digit is refused although the result
// would fit 32 bits.
TEST(ParseNumber, RefusesAFurtherDigitAfterAValueAbove100000000) {
    for (const char* text : {"1000000010", "1000000019", "99999999999"}) {
        SCOPED_TRACE(text);
        LayoutParts<> t;
        LayoutText layout{text};
        EXPECT_TRUE(failsWith(
            t, [&] { parseNumber(layout, t.messages); }, "! arithmetic overflow in parameter"));
    }
}

struct DimensionCase {
    const char* text;
    // Rows whose text names a unit start from another one, so unitAfter shows that it was taken
    // over; the others show it unchanged.
    std::int32_t unitBefore;
    std::int32_t value;
    std::size_t cursor;
    std::int32_t unitAfter;
};

constexpr std::int32_t inch = 4736286;
// 72.27 * 65536 / 2.54 = 1864679.8, rounded up.
constexpr std::int32_t cm = 1864680;
constexpr std::int32_t pt = 65536;

// Three decimals count and the rest are dropped, so 1.0005pt is 65536. The product is then rounded
// with halves away from zero: 0.5sp gives 1, -0.5sp gives -1, and 72.27pt gives 4736287, one more
// than the inch's own factor.
TEST(ParseDimension, WorkedValues) {
    const DimensionCase cases[] = {
        {"5.5in", cm, 26049573, 5, inch},
        {"-.6cm", inch, -1118808, 5, cm},
        {"-1.5cm", inch, -2797020, 6, cm},
        {"13.5cm", pt, 25173180, 6, cm},
        {"2", cm, 3729360, 1, cm},
        {"0", inch, 0, 1, inch},
        {"-0", inch, 0, 2, inch},
        {"72.27pt", inch, 4736287, 7, pt},
        {"1.0005pt", inch, 65536, 8, pt},
        {"0.5sp", inch, 1, 5, 1},
        {"0.4sp", inch, 0, 5, 1},
        {"-0.5sp", inch, -1, 6, 1},
        {"16384pt", inch, 1073741824, 7, pt},
        {"1000000009sp", inch, 1000000009, 12, 1},
        {"5.", cm, 5 * cm, 2, cm},
        {".5", cm, cm / 2, 2, cm},
        {".5pc", inch, 393216, 4, 786432},
        {"1.999999cc", inch, 1682137, 10, 841489}, // 1.999 cc: later decimals are not rounded
        {"1bp", inch, 65782, 3, 65782},
        {"1mm", inch, 186468, 3, 186468},
        {"1dd", inch, 70124, 3, 70124},
        {"1PT", cm, cm, 1, cm}, // not a unit: the cursor stays on the P
        {"3em", pt, 3 * pt, 1, pt},
        {",", cm, 0, 0, cm},
        {")", cm, 0, 0, cm},
        {"1c", pt, pt, 1, pt}, // one letter of a unit at the end of the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        t.units.currentUnitFactor = c.unitBefore;
        LayoutText layout{c.text};
        EXPECT_EQ(parseDimension(layout, t.units, t.messages), c.value);
        EXPECT_EQ(layout.cursor, c.cursor);
        EXPECT_EQ(t.units.currentUnitFactor, c.unitAfter);
    }
}

TEST(ParseDimension, AUnitStaysInForceAndTheInchComesFirst) {
    LayoutParts<> t;
    LayoutText layout{"1,2cm,3,1.5"};
    EXPECT_EQ(parseDimension(layout, t.units, t.messages), inch);
    // parseDimension stops on the comma, and the caller has to step over it.
    layout.advance();
    EXPECT_EQ(parseDimension(layout, t.units, t.messages), 2 * cm);
    layout.advance();
    EXPECT_EQ(parseDimension(layout, t.units, t.messages), 3 * cm);
    layout.advance();
    EXPECT_EQ(parseDimension(layout, t.units, t.messages), 2797020);
    EXPECT_FALSE(layout.textRemains());
}

TEST(ParseDimension, RefusesValuesAbove2To30) {
    // 2^30 is 16384pt exactly, which passes among the worked values; 227in is 1075136922.
    for (const char* text : {"16384.001pt", "16385pt", "227in", "1073741825sp"}) {
        SCOPED_TRACE(text);
        LayoutParts<> t;
        LayoutText layout{text};
        EXPECT_TRUE(failsWith(
            t, [&] { parseDimension(layout, t.units, t.messages); },
            "! arithmetic overflow in parameter"));
    }
}

TEST(ParseDimension, ShowsTheUsageWhenTheTextEndsWhereADimensionShouldStart) {
    // What counts is that no text is left, with or without a minus before the end. With a comma at
    // the cursor the dimension would be 0.
    const struct {
        const char* text;
        std::size_t cursor;
    } cases[] = {{"-", 0}, {"", 0}, {"1,-", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        LayoutText layout{c.text, c.cursor};
        EXPECT_TRUE(showsUsage(t, [&] { parseDimension(layout, t.units, t.messages); }));
    }
}

TEST(CorrectForMagnification, DividesByTheMagnificationRoundingHalvesAwayFromZero) {
    // The result is value * 1000 / magnification: 3 at 2000 is 1.5 and becomes 2, while 1 at 2001
    // is just under a half and becomes 0.
    const struct {
        std::int32_t magnification;
        std::int32_t value;
        std::int32_t corrected;
    } cases[] = {
        {2000, 3, 2},
        {2000, -3, -2},
        {2000, 1, 1},
        {2000, -1, -1},
        {2001, 1, 0},
        {500, 26049573, 52099146},
        {500, -7, -14},
        {1000, -2797020, -2797020},
        {1000, 1073741824, 1073741824},
        {2000, inch, inch / 2},
        {3, 1, 333},
        {3, 2, 667},
        {1000000, 1073741824, 1073742},
        {1, 2147483, 2147483000},
        {1, -2147483, -2147483000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.magnification) + " " + std::to_string(c.value));
        LayoutParts<> t;
        std::int32_t value = c.value;
        value = correctForMagnification(value, c.magnification, t.messages);
        EXPECT_EQ(value, c.corrected);
    }
}

TEST(CorrectForMagnification, RefusesAResultThatLeaves32Bits) {
    // The first value gives 2147484000, just above 2147483647. 1073741824 is the largest dimension
    // parseDimension accepts, yet at 499 it gives 2151787222.
    const struct {
        std::int32_t magnification;
        std::int32_t value;
    } cases[] = {{1, 2147484}, {1, -2147484}, {1, 1073741824}, {499, 1073741824}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.magnification) + " " + std::to_string(c.value));
        LayoutParts<> t;
        std::int32_t value = c.value;
        EXPECT_TRUE(failsWith(
            t, [&] { correctForMagnification(value, c.magnification, t.messages); },
            "! arithmetic overflow in parameter"));
    }
}

} // namespace
} // namespace folimar::test
