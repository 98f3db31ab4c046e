// The test-side lister is the yardstick for every output: it must accept a well-formed file,
// list it command by command, refuse each kind of damage, and stay within the bytes it is
// given whatever they hold.

#include "tests/support/dvi_builder.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace folimar::test {
namespace {

// finish() with as many fill bytes as make the length a multiple of 4.
Bytes finishPadded(DviBuilder& builder) {
    // A copy is finished with 4 fill bytes just to learn the length, so the builder itself is
    // finished only once. A length of 102 leaves 102 % 4 = 2, so 2 more are added and the file
    // ends with 6 fill bytes at 104. The outer % 4 turns a 4 into 0 when the length already fits,
    // which keeps the fill between 4 and 7.
    DviBuilder probe = builder;
    const std::size_t size = probe.finish(4).size();
    return builder.finish(4 + static_cast<int>((4 - size % 4) % 4));
}

DviBuilder wellFormedBuilder() {
    DviBuilder b;
    // The 2 matches the two nested pushes of body1; with a smaller value the lister would refuse
    // the file as too deep. Both fonts are declared here for the postamble, and each page body
    // adds the definition it needs itself.
    b.pre("x").fntDef(0, "cmr10").fntDef(200, "cmbx12").maxStack(2);
    // push right4 1280 set2 256 push pop pop, then a special with bytes to quote
    const Bytes body1 = fontDefCommand(0, "cmr10") + fntNum(0) + text("Hi") +
                        Bytes{141, 146, 0, 0, 5, 0, 129, 1, 0, 141, 142, 142} + special("a'b\\\n");
    // set1 200, set_rule 1 -2, w0, down1 -1, fnt3 200
    const Bytes body2 = fontDefCommand(200, "cmbx12") + fnt1(200) + Bytes{128, 200} +
                        setRule(1, -2) + fntNum(0) + Bytes{147, 157, 255, 237, 0, 0, 200};
    // The raw byte is a nop between the pages, which is allowed there. body2 also selects font 0
    // without defining it, because the definition in page 1 still holds. The builder is returned
    // unfinished, for the caller to pad.
    b.page(1, body1).raw({138}).page(-2, body2);
    return b;
}

// One line for each command in file order, with signed operands shown as such. The back pointers
// of bop, post and post_post and the fill bytes are not listed, so this list does not depend on
// where in the file a command lies.
const std::vector<std::string> wellFormedListing = {
    "pre 25400000 473628672 1000 'x'",
    "bop 1 0 0 0 0 0 0 0 0 0",
    "fnt_def1 0 cmr10",
    "fnt_num_0",
    "set_char 72",
    "set_char 105",
    "push",
    "right4 1280",
    "set2 256",
    "push",
    "pop",
    "pop",
    "xxx1 'a\\'b\\\\\\x0A'",
    "eop",
    "nop",
    "bop -2 0 0 0 0 0 0 0 0 0",
    "fnt_def1 200 cmbx12",
    "fnt1 200",
    "set1 200",
    "set_rule 1 -2",
    "fnt_num_0",
    "w0",
    "down1 -1",
    "fnt3 200",
    "eop",
    "post 25400000 473628672 1000 43725786 30785863 2 2",
    "fnt_def1 0 cmr10",
    "fnt_def1 200 cmbx12",
    "post_post",
};

TEST(DviListerTest, ListsAWellFormedFileCommandByCommand) {
    DviBuilder b = wellFormedBuilder();
    const DviListing listing = listDvi(finishPadded(b));
    ASSERT_TRUE(listing.ok) << listing.error;
    EXPECT_TRUE(listing.error.empty());
    EXPECT_EQ(listing.lines, wellFormedListing);
}

// A page body for the damage cases: one font, defined in the page.
Bytes fontPage() {
    return fontDefCommand(0, "cmr10") + fntNum(0) + text("A");
}

// Page 1 defines font 0 and is sound, so whatever the lister refuses comes from the given body on
// page 2. The builder keeps the pointers, the page count and the padding consistent. The default
// depth of 1 allows a single open push.
Bytes withBody(const Bytes& body, std::uint16_t maxStack = 1) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10").maxStack(maxStack).page(1, fontPage()).page(2, body);
    return finishPadded(b);
}

TEST(DviListerTest, RefusesEachKindOfDamage) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10").page(1, fontPage()).page(2, fontPage());
    const Bytes good = finishPadded(b);
    // Read after the finish, so these positions are offsets into good.
    const std::size_t post = b.postPosition();
    const std::size_t bop2 = b.bopPositions()[1];
    // Counts the 223s back from the end. The id byte in front of them has another value and stops
    // the loop.
    const std::size_t fill = [&] {
        std::size_t n = 0;
        while (good[good.size() - 1 - n] == 223)
            ++n;
        return n;
    }();
    // The undamaged file has to pass first; otherwise a case might be refused for something other
    // than its own damage.
    ASSERT_TRUE(listDvi(good).ok) << listDvi(good).error;

    const struct {
        const char* name;
        // Each call makes its bytes from a copy of good or from a new builder, so the damage of
        // one case never reaches the next.
        std::function<Bytes()> make;
        const char* error;
    } cases[] = {
        {"length", [&] { return good + Bytes{223}; }, "is not a multiple of 4"},
        {"eight fill bytes",
         [&] {
             Bytes d = good;
             d.resize(d.size() - fill);
             return d + Bytes(8, 223);
         },
         "bytes 223, not 4 to 7"},
        {"id byte",
         [&] {
             Bytes d = good;
             // The id is the last byte before the fill. The four bytes of q stand right before it,
             // which is why the next case patches at 5 back from the fill.
             d[d.size() - fill - 1] = 4;
             return d;
         },
         "trailer id 4"},
        {"q",
         [&] {
             Bytes d = good;
             // bop2 is the position of a real command, so q is refused for leading to something
             // other than a post and not for lying outside the file.
             patchS32(d, d.size() - fill - 5, static_cast<std::int32_t>(bop2));
             return d;
         },
         "does not name a post"},
        {"post's p",
         [&] {
             Bytes d = good;
             patchS32(d, post + 1, -1);
             return d;
         },
         "post's p is -1"},
        {"post's t",
         [&] {
             Bytes d = good;
             // The page count lies behind the opcode, six values of four bytes and the two bytes
             // of s: 1 + 24 + 2 = 27.
             patchU16(d, post + 27, 3);
             return d;
         },
         "post's t is 3, the file holds 2 pages"},
        {"bop's p",
         [&] {
             Bytes d = good;
             // The pointer follows the opcode and ten counts of four bytes, 1 + 40 = 41. A value
             // of -1 is right for the first bop only, and this is the second.
             patchS32(d, bop2 + 41, -1);
             return d;
         },
         "bop's p is -1"},
        {"pre",
         [&] {
             Bytes d = good;
             d[0] = 138;
             return d;
         },
         "does not begin with pre"},
        {"pre's i",
         [&] {
             Bytes d = good;
             d[1] = 3;
             return d;
         },
         "pre's i is 3"},
        {"too deep",
         [&] {
             // The pushes and pops balance, so the depth alone is wrong: the second push goes past
             // the 1 that withBody declares.
             return withBody(Bytes{141, 141, 142, 142});
         },
         "push deeper than post's s = 1"},
        {"open push", [&] { return withBody(Bytes{141}); }, "eop with 1 open pushes"},
        {"pop", [&] { return withBody(Bytes{142}); }, "pop on an empty stack"},
        {"font 1 never defined", [&] { return withBody(fntNum(1)); },
         "font 1 selected before its definition"},
        {"font defined only in the postamble",
         [] {
             DviBuilder d;
             // fntDef puts the definition into the postamble only. With no fontDefCommand in the
             // page or before it, the font is still unknown when it is selected.
             d.pre().fntDef(0, "cmr10").page(1, fntNum(0));
             return finishPadded(d);
         },
         "font 0 selected before its definition"},
        {"in-page definition differs", [&] { return withBody(fontDefCommand(0, "cmr10", 0x1)); },
         "definition of font 0 differs from the postamble's"},
        {"in-page definition unknown", [&] { return withBody(fontDefCommand(9, "cmr9")); },
         "font 9 is not defined in the postamble"},
        {"special too long",
         [&] {
             // The special claims 200 bytes, more than the whole rest of the file holds behind it.
             return withBody(Bytes{239, 200, 'a'});
         },
         "special runs past offset"},
        {"negative xxx4",
         [&] {
             // The four-byte length is signed, so four bytes of 255 make -1; taken as unsigned it
             // would be a huge length instead.
             return withBody(Bytes{242, 255, 255, 255, 255});
         },
         "special with negative length -1"},
        {"opcode 250 in a page", [&] { return withBody(Bytes{250}); }, "opcode 250 inside a page"},
        {"bop in a page", [&] { return withBody(Bytes{139}); }, "opcode 139 inside a page"},
        {"set_char between pages",
         [] {
             DviBuilder d;
             d.pre().fntDef(0, "cmr10").page(1, fontPage()).raw({65}).page(2);
             return finishPadded(d);
         },
         "opcode 65 between pages"},
        {"eop missing on the last page",
         [&] {
             Bytes d = good;
             // The byte before post is the eop of the last page. As a nop it no longer closes the
             // page, and the lister meets post while still inside it.
             d[post - 1] = 138;
             return d;
         },
         "the page runs into the postamble"},
        {"font twice in the postamble",
         [] {
             DviBuilder d;
             d.pre().fntDef(0, "cmr10").fntDef(0, "cmr10").page(1, fontPage());
             return finishPadded(d);
         },
         "font 0 defined twice in the postamble"},
        {"set_char in the postamble",
         [&] {
             Bytes d = good;
             // This is the definition in the postamble, not the one in page 1, so the stray
             // character turns up where only font definitions may stand.
             d[b.fontDefPosition(0)] = 65;
             return d;
         },
         "opcode 65 in the postamble"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DviListing listing = listDvi(c.make());
        EXPECT_FALSE(listing.ok);
        EXPECT_NE(listing.error.find(c.error), std::string::npos) << listing.error;
    }
}

// Every prefix and many single-byte changes of a good file: the lister must stay inside the
// bytes (the sanitizers watch) and report ok exactly when it has no error.
TEST(DviListerTest, AnyBytesGiveAListingOrAnError) {
    DviBuilder b = wellFormedBuilder();
    const Bytes good = finishPadded(b);
    // Starts with no bytes at all and stops one byte short of the whole file. Each prefix lacks at
    // least part of the fill, so none may pass.
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        const DviListing listing =
            listDvi(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_FALSE(listing.ok);
        EXPECT_FALSE(listing.error.empty());
    }
    const std::uint8_t replacements[] = {0,   2,   127, 128, 138, 139, 140, 141, 142, 171,
                                         223, 235, 239, 242, 243, 246, 248, 249, 255};
    int accepted = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (const std::uint8_t value : replacements) {
            // A fresh copy for each change, so exactly one position is overwritten at a time and
            // changes do not add up.
            Bytes damaged = good;
            damaged[at] = value;
            const DviListing listing = listDvi(damaged);
            // Some changes do no harm, so the test does not say which outcome is right for a given
            // byte, only that ok and an empty error go together.
            EXPECT_EQ(listing.ok, listing.error.empty()) << at << " " << int{value};
            accepted += listing.ok ? 1 : 0;
        }
    }
    // Replacing a byte by itself, or a character code by another, keeps the file well formed.
    EXPECT_GT(accepted, 0);
}

} // namespace
} // namespace folimar::test
