/*
 * Checks how parseSelection turns the bracketed page list at the head of a layout into entries,
 * which are file indices from 0, or -1 for a *. The tests fill a LayoutParts with pages, pass the
 * text through an ExactText and its LayoutText, and let the parser look pages up through
 * pageIndexOf(t), so the pages have to be in place before the parse. The result is read back from
 * t.selection and from the cursor, which stops just behind the ]. Malformed lists, pages that do
 * not exist and lists of more than 3500 entries must fail with a given message.
 */
#include "layout/selection.hpp"

#include "tests/layout/layout_fixtures.hpp"
#include "tests/layout/layout_parts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Pages numbered 1..8 in one run: logical order is file order.
const Pages plain = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};

// Two runs whose numbers do not ascend in the file; logical order holds file indices
// 2 3 1 0 | 7 5 6 4.
const Pages twoRuns = {{5, 0}, {3, 0}, {-3, 0}, {1, 0}, {5, 1}, {2, 1}, {4, 1}, {1, 1}};

// 60 pages numbered 100..159 in a shuffled order: file index i holds 100 + 7i mod 60.
Pages shuffled() {
    Pages pages;
    // The % binds tighter than the +, so the number is 100 + ((7 * i) % 60). As 7 and 60 share no
    // factor, each number from 100 to 159 comes up once: index 9 gives 63 % 60 = 3, page 103.
    for (int i = 0; i < 60; ++i)
        pages.push_back({static_cast<std::int16_t>(100 + 7 * i % 60)});
    return pages;
}

// The entries come out as 0 to 7 although the logical order of twoRuns is 2 3 1 0 7 5 6 4. The
// cursor stays at 0 because the text belongs to whatever parses the layout next.
TEST(ParseSelection, WithoutBracketTakesEveryPageInFileOrderAndLeavesTheCursor) {
    for (const char* text : {"", "2:1", "(1)"}) {
        SCOPED_TRACE(text);
        LayoutParts<> t;
        fillPages(t, twoRuns);
        // A leftover count, which shows that the parser starts the list anew and does not add to
        // it.
        t.selection.entryCount = 99;
        const ExactText exact(text);
        LayoutText layout = exact.layout();
        parseSelection(layout, pageIndexOf(t), t.selection, t.messages);
        EXPECT_EQ(layout.cursor, 0u);
        EXPECT_EQ(entriesOf(t), (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

// A plain number counts pages from the start of the file, a negative one from its end, and ! makes
// the count follow logical order. # gives a page's own number, with an optional run that counts
// from 1: in twoRuns #5 is index 0 and #5.2 is index 4. Each end of a range is found by its own
// rule; the mark between them then picks the walk, which may go backwards. So [1..3] goes from
// index 0 to index 2 in logical order: 0, 1, 3, 2.
TEST(ParseSelection, Items) {
    const struct {
        const char* name;
        const Pages& pages;
        const char* text;
        // File indices, not page numbers. A * gives -1, and a trailing comma adds no entry.
        std::vector<std::int16_t> entries;
    } cases[] = {
        {"plain", plain, "[]", {}},
        {"plain", plain, "[1,]", {0}},
        {"plain", plain, "[1/2]", {0, 1}},
        {"plain", plain, "[1*2]", {0, -1, 1}},
        {"plain", plain, "[*,*]", {-1, -1}},
        {"plain", plain, "[*]", {-1}},
        {"plain", plain, "[3..1]", {2, 1, 0}},
        {"plain", plain, "[2...4]", {1, 2, 3}},
        {"plain", plain, "[8]", {7}},
        {"plain", plain, "[-1]", {7}},
        {"plain", plain, "[!-1]", {7}},
        {"plain", plain, "[-8]", {0}},
        {"plain", plain, "[003]", {2}},
        {"plain", plain, "[2,2]", {1, 1}},
        {"plain", plain, "[#3..#1,#8]", {2, 1, 0, 7}},
        // One "." after a file reference is a range mark.
        {"twoRuns", twoRuns, "[1.5]", {0, 7, 5, 6, 4}},
        {"twoRuns", twoRuns, "[#5.2]", {4}},
        {"twoRuns", twoRuns, "[#5]", {0}},
        {"twoRuns", twoRuns, "[#5.1]", {0}},
        {"twoRuns", twoRuns, "[#5..7]", {0, 7, 5, 6}},
        {"twoRuns", twoRuns, "[#-3]", {2}},
        {"twoRuns", twoRuns, "[#1.2-1]", {7, 7}},
        {"twoRuns", twoRuns, "[!1]", {2}},
        {"twoRuns", twoRuns, "[!-1]", {4}},
        {"twoRuns", twoRuns, "[-1]", {7}},
        {"twoRuns", twoRuns, "[8]", {7}},
        {"twoRuns", twoRuns, "[!-1..!-2]", {4, 6}},
        // "." walks in logical order, "_" in file order.
        {"twoRuns", twoRuns, "[1..3]", {0, 1, 3, 2}},
        {"twoRuns", twoRuns, "[1__3]", {0, 1, 2}},
        {"twoRuns", twoRuns, "[3_1]", {2, 1, 0}},
        {"twoRuns", twoRuns, "[!1__!4]", {2, 1, 0}},
        {"twoRuns", twoRuns, "[!1..!4]", {2, 3, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        LayoutParts<> t;
        fillPages(t, c.pages);
        // The layout goes on behind the ], so the cursor check below can tell a parser that stops
        // at the bracket from one that runs to the end of the text.
        const std::string text = std::string(c.text) + "2:1";
        const ExactText exact(text);
        LayoutText layout = exact.layout();
        parseSelection(layout, pageIndexOf(t), t.selection, t.messages);
        EXPECT_EQ(entriesOf(t), c.entries);
        EXPECT_EQ(layout.cursor, std::string(c.text).size());
    }
}

// Page 101 lies at index 43, since 7 * 43 = 301 and 301 % 60 = 1. Both ends of 50__-10 are counts
// in the file: the 50th page is index 49 and the 10th from the end is index 60 - 10 = 50, so the
// range holds just two entries.
TEST(ParseSelection, TheUsageExample) {
    LayoutParts<> t;
    fillPages(t, shuffled());
    const ExactText exact("[#101..#102,#104..#103,!-1..!-2,50__-10]");
    LayoutText layout = exact.layout();
    parseSelection(layout, pageIndexOf(t), t.selection, t.messages);
    // Pages 101, 102, 104, 103, the last and last-but-one in logical order (159, 158), then
    // the 50th to the 10th from the end of the file.
    EXPECT_EQ(entriesOf(t), (std::vector<std::int16_t>{43, 26, 52, 9, 17, 34, 49, 50}));
    EXPECT_FALSE(layout.textRemains());
}

// A page that is not found is reported with its run even when the text gave none, so #7 becomes
// 7.1. Page numbers are compared before any cut to 16 bits: -65535 has low bits that would name
// page 1, and must not find it. A count of 0, or one beyond the number of pages in either
// direction, is refused, and a * cannot be the end of a range. 1000000009 still reads as a number
// and fails as a count, while 10000000000 does not fit 32 bits and fails as an overflow.
TEST(ParseSelection, Errors) {
    const struct {
        const Pages& pages;
        const char* text;
        const char* message;
    } cases[] = {
        {twoRuns, "[#5.0]", "! Page 5.0 not found"},
        {twoRuns, "[#5.3]", "! Page 5.3 not found"},
        {twoRuns, "[#7]", "! Page 7.1 not found"},
        {twoRuns, "[#-3.2]", "! Page -3.2 not found"},
        {plain, "[#65541]", "! Page 65541.1 not found"}, // low 16 bits name page 5
        {plain, "[#-65535]", "! Page -65535.1 not found"},
        {plain, "[0]", "! Invalid page count"},
        {plain, "[!0]", "! Invalid page count"},
        {plain, "[-0]", "! Invalid page count"},
        {plain, "[!-0]", "! Invalid page count"},
        {plain, "[9]", "! Invalid page count"},
        {plain, "[!9]", "! Invalid page count"},
        {plain, "[-9]", "! Invalid page count"},
        {plain, "[!-9]", "! Invalid page count"},
        {plain, "[1000000009]", "! Invalid page count"},
        {plain, "[-1000000009]", "! Invalid page count"},
        {plain, "[1,,2]", "! Invalid page count"},
        {plain, "[x]", "! Invalid page count"},
        {plain, "[!]", "! Invalid page count"},
        {plain, "[1..*]", "! Invalid page count"},
        {plain, "[*..3]", "! Invalid page count"},
        {plain, "[*__3]", "! Invalid page count"},
        {plain, "[*.]", "! Invalid page count"},
        {plain, "[1", "! No ']' found"},
        {plain, "[1..2", "! No ']' found"},
        {plain, "[1,", "! No ']' found"},
        {plain, "[*", "! No ']' found"},
        {plain, "[", "! No ']' found"},
        {plain, "[10000000000]", "! arithmetic overflow in parameter"},
        {twoRuns, "[#5.10000000000]", "! arithmetic overflow in parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        fillPages(t, c.pages);
        const ExactText exact(c.text);
        LayoutText layout = exact.layout();
        EXPECT_TRUE(failsWith(
            t, [&] { parseSelection(layout, pageIndexOf(t), t.selection, t.messages); }, c.message))
            << t.platform.console;
    }
}

// 2000 + 1500 entries just fit, while 2000 + 1501 do not, even though the last range walks
// backwards. A * takes up an entry as a page does, so [1..3500*] is one too many.
TEST(ParseSelection, HoldsAt3500EntriesAndRefusesThe3501st) {
    Pages many(3500);
    // The numbers ascend with the index, so logical order is file order here and both range marks
    // select the same pages.
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i].number = static_cast<std::int16_t>(i + 1);
    const struct {
        const char* text;
        std::int32_t count; // 0: refused
    } cases[] = {
        {"[1..3500]", 3500}, {"[-1..1]", 3500}, {"[1..2000,1__1500]", 3500},
        {"[1..3500,1]", 0},  {"[1..3500*]", 0}, {"[1..2000,1501__1]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LayoutParts<> t;
        fillPages(t, many);
        const ExactText exact(c.text);
        LayoutText layout = exact.layout();
        if (c.count == 0) {
            EXPECT_TRUE(failsWith(
                t, [&] { parseSelection(layout, pageIndexOf(t), t.selection, t.messages); },
                "! too many pages selected"));
            // The refusal comes before a 3501st entry is counted, so the list stands at exactly
            // 3500.
            EXPECT_EQ(t.selection.entryCount, 3500);
        } else {
            parseSelection(layout, pageIndexOf(t), t.selection, t.messages);
            EXPECT_EQ(t.selection.entryCount, c.count);
        }
    }
}

} // namespace
} // namespace folimar::test
