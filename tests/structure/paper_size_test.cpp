// Paper sizes as the special, --paper and --page-size all read them: TeX's units exactly.

#include "structure/paper_size.hpp"

#include <gtest/gtest.h>

namespace folimar::test {
namespace {

// Each row pairs a text with the sp it must give, rounded to the nearest: .5in is 0.5 * 72.27 *
// 65536 = 2368143.36, so 2368143. The limit is 1073741823sp, and 16384pt is refused because it
// comes to 1073741824. 0.5sp rounds up to 1, while 0.4sp rounds to 0 and is refused like 0mm.
TEST(PaperLength, TeXsUnitsExactlyThenRounded) {
    const struct {
        const char* text;
        std::int64_t sp; // 0: refused
    } cases[] = {
        {"700bp", 46047232},  // 700 * 7227/7200 pt, a whole number of sp
        {"14in", 66308014},   // 14 * 72.27 * 65536 = 66308014.08
        {"50mm", 9323399},    // 9323399.06
        {"210mm", 39158276},  // 39158275.6
        {"49.6pc", 39007027}, // 39007027.2
        {"1dd", 70124},
        {"1cc", 841489},
        {"1cm", 1864680},
        {"1pt", 65536},
        {".5in", 2368143},
        {"10.in", 47362867},
        {"2.5truemm", 466170},
        {"10000010sp", 10000010},
        {"1073741823sp", 1073741823},
        {"0.5sp", 1},
        {"1.0000000001in", 4736287},
        // Refused: no number, no unit, nothing, too large, spaces inside.
        {"1073741824sp", 0},
        {"16384pt", 0},
        {"99999in", 0},
        {"0mm", 0},
        {"0.4sp", 0},
        {"mm", 0},
        {".mm", 0},
        {"210", 0},
        {"210 mm", 0},
        {"210mmx", 0},
        {"-1mm", 0},
        {"", 0},
        {"1e3mm", 0},
        {"99999999999999999999sp", 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a call that returns true without setting sp fails the comparison
        // below.
        std::int64_t sp = -1;
        EXPECT_EQ(paperLength(c.text, sp), c.sp != 0) << c.text;
        if (c.sp != 0) {
            EXPECT_EQ(sp, c.sp) << c.text;
        }
    }
}

TEST(PaperSizeOf, WidthCommaHeightWithSpacesAfterTheComma) {
    std::int64_t w = 0, h = 0;
    // ASSERT, as the figures mean nothing after a refusal. 297mm is 55380989.8 sp, rounded up.
    ASSERT_TRUE(paperSizeOf("papersize=210mm, 297mm", w, h));
    EXPECT_EQ(w, 39158276);
    EXPECT_EQ(h, 55380990);
    // The units may differ, and w must be overwritten from the call before.
    ASSERT_TRUE(paperSizeOf("papersize=13762236sp,100mm", w, h));
    EXPECT_EQ(w, 13762236);
    for (const char* refused :
         {"papersize=210mm ,297mm", "papersize= 210mm,297mm", "papersize=210mm,", "papersize=a4",
          "paper=210mm,297mm", "papersize=16384pt,16384pt"})
        EXPECT_FALSE(paperSizeOf(refused, w, h)) << refused;
}

} // namespace
} // namespace folimar::test
