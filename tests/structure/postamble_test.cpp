// The trailer search, the checks of the postamble's fields and the index of its font
// definitions, on files built in code and damaged at one place each.

#include "structure/postamble.hpp"
#include "tests/structure/structure_parts.hpp"
#include "tests/support/dvi_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace folimar::test {
namespace {

// Two pages and one font: a file every check passes.
Bytes twoPageFile(DviBuilder& b, int fillCount = 4) {
    // The preamble takes 26 bytes and each page 46, so the bops stand at 26 and 72, post at 118,
    // the font definition at 147 and post_post at 168. With four fill bytes the file is 178 bytes
    // long. The caller passes the builder in because it asks it for these positions afterwards,
    // and they are known only once finish has run.
    b.pre().fntDef(0, "cmr10").maxStack(7).page(1).page(2);
    return b.finish(fillCount);
}

// Each case puts something different after post_post. The search has to find the last id byte 2
// that has two bytes 223 behind it, whatever the number of fill bytes and whatever follows them.
TEST(ReadPostamble, FindsTheTrailerBackwardsPastWhatFollowsIt) {
    const struct {
        const char* name;
        int fillCount;
        Bytes tail; // appended after the trailer
    } cases[] = {
        {"two fill bytes, the fewest", 2, {}},
        {"seven fill bytes", 7, {}},
        {"three hundred fill bytes", 300, {}},
        {"zero bytes added by a copy", 4, Bytes(5, 0)},
        {"zeros over several blocks", 4, Bytes(2000, 0)},
        {"id bytes without two fill bytes after them", 4, {2, 223, 0, 2, 0, 223, 223, 2, 223}},
    };
    // The last tail holds near misses: 2 223 0, then 2 0, then 223 223 with a 0 before it, and 2
    // 223 cut off by the end of the file. A search that accepted one of them would take its
    // pointer from the wrong four bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        Bytes bytes = twoPageFile(b, c.fillCount);
        // The tail is added after finish, so the positions the builder remembers still hold.
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        StructureParts<> t;
        t.openBytes(bytes);
        readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);
        EXPECT_EQ(t.postamble.postPosition, static_cast<DviPosition>(b.postPosition()));
        EXPECT_EQ(t.postamble.magnification, 1000);
        EXPECT_EQ(t.postamble.totalPages, 2);
        // An empty console shows that skipping the tail gave no message.
        EXPECT_EQ(t.platform.console, "");
    }
}

// Zero bytes with the sequence 2 223 223 at the given position and, when pointer is set, that
// value in the four bytes before it.
Bytes idBytesAt(std::size_t size, std::size_t at, std::optional<std::int32_t> pointer = {}) {
    // The rest stays zero, so the planted sequence is the single candidate in the file. A pointer
    // needs at to be 4 or more, or the subtraction wraps and patchS32 throws.
    Bytes bytes(size, 0);
    bytes.at(at) = 2;
    bytes.at(at + 1) = 223;
    bytes.at(at + 2) = 223;
    if (pointer) patchS32(bytes, at - 4, *pointer);
    return bytes;
}

// The sizes and positions stand on both sides of two limits: nine bytes against ten for the
// length, and position 9 against 10 for the id byte.
TEST(ReadPostamble, ShortFilesAndTrailersTooNearTheStart) {
    DviBuilder oneFill;
    const Bytes oneFillByte = twoPageFile(oneFill, 1);
    DviBuilder wrongId;
    Bytes idByte4 = twoPageFile(wrongId);
    // With four fill bytes the id byte is the fifth from the end.
    idByte4.at(idByte4.size() - 5) = 4;

    // The pointer 0x7FFFFFFF lies far past a file of 40 bytes, so it shows which check was
    // reached. Had the id byte at 9 been accepted, the message would be the one about the pointer.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"nine bytes", idBytesAt(9, 6), "! DVI file too short"},
        {"ten bytes", idBytesAt(10, 7), "! rather short DVI file, ain't it?"},
        {"twelve bytes", idBytesAt(12, 9), "! rather short DVI file, ain't it?"},
        {"only at position 0", idBytesAt(40, 0), "! rather short DVI file, ain't it?"},
        {"id byte at 9", idBytesAt(40, 9, 0x7FFFFFFF), "! rather short DVI file, ain't it?"},
        // At 10 the search succeeds, and the pointer before it is the next thing checked.
        {"id byte at 10", idBytesAt(40, 10, 0x7FFFFFFF),
         "! DVI file malformed; impossible pointer"},
        {"one fill byte", oneFillByte, "! rather short DVI file, ain't it?"},
        {"id byte 4", idByte4, "! rather short DVI file, ain't it?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StructureParts<> t;
        t.openBytes(c.bytes);
        EXPECT_TRUE(failsWith(
            t, [&] { readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages); }, c.message))
            << t.platform.console;
    }
}

// Where a damage applies, in a file made by twoPageFile with four fill bytes.
struct Places {
    // Offset of the post opcode. Its fields follow at fixed distances: num at +5, den at +9, mag
    // at +13 and the page count at +27.
    std::size_t post;
    // Offset of the four bytes behind post_post that name post.
    std::size_t trailerPointer;
    // Offset of the font definition's opcode. The area's length is at +14 and the name's length at
    // +15, so 255 at +14 makes the definition reach far beyond the file.
    std::size_t font;
    std::size_t size;
};

// Every case starts from a fresh good file and damages it, so the message can come from that
// damage alone. The cases with two damages fix the order of the checks: num and den, then mag,
// then the page count, then the bytes after post.
TEST(ReadPostamble, EachMalformedFieldEndsTheRunWithItsMessage) {
    using Damage = void (*)(Bytes&, const Places&);
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get all positions through
        // Places.
        Damage damage;
        const char* message;
    } cases[] = {
        {"post pointer -2", [](Bytes& d, const Places& p) { patchS32(d, p.trailerPointer, -2); },
         "! DVI file malformed; impossible pointer"},
        {"post pointer past the file size",
         [](Bytes& d, const Places& p) {
             // One more than the length: in the file of 178 bytes the pointer becomes 179.
             patchS32(d, p.trailerPointer, static_cast<std::int32_t>(p.size + 1));
         },
         "! DVI file malformed; impossible pointer"},
        // -1 passes as a pointer; num then comes from bytes 4 to 7, inside the preamble.
        {"post pointer -1", [](Bytes& d, const Places& p) { patchS32(d, p.trailerPointer, -1); },
         "! non-TeX supported num/den values"},
        {"num", [](Bytes& d, const Places& p) { patchS32(d, p.post + 5, texNum + 1); },
         "! non-TeX supported num/den values"},
        {"den", [](Bytes& d, const Places& p) { patchS32(d, p.post + 9, texDen - 1); },
         "! non-TeX supported num/den values"},
        // num lies in the last four bytes; den would lie past the end, so it must not be read.
        {"num wrong where den cannot be read",
         [](Bytes& d, const Places& p) {
             // The pointer then names its own position, 169 in a file of 178 bytes. num would be
             // read from 174 to 177, which are the four fill bytes, and den would start at 178.
             patchS32(d, p.trailerPointer, static_cast<std::int32_t>(p.size - 9));
         },
         "! non-TeX supported num/den values"},
        {"mag 0", [](Bytes& d, const Places& p) { patchS32(d, p.post + 13, 0); },
         "! impossible magnification value"},
        {"mag -1000", [](Bytes& d, const Places& p) { patchS32(d, p.post + 13, -1000); },
         "! impossible magnification value"},
        {"mag 1000001", [](Bytes& d, const Places& p) { patchS32(d, p.post + 13, 1000001); },
         "! impossible magnification value"},
        {"page count 0", [](Bytes& d, const Places& p) { patchU16(d, p.post + 27, 0); },
         "! impossible page count value"},
        {"page count 3501", [](Bytes& d, const Places& p) { patchU16(d, p.post + 27, 3501); },
         "! too many pages in DVI file"},
        {"page count 65535, unsigned",
         [](Bytes& d, const Places& p) { patchU16(d, p.post + 27, 65535); },
         "! too many pages in DVI file"},
        {"fnt_def2 in the postamble", [](Bytes& d, const Places& p) { d.at(p.font) = 244; },
         "! only nop's and font def's allowed in postamble"},
        {"fnt_def4 in the postamble", [](Bytes& d, const Places& p) { d.at(p.font) = 246; },
         "! only nop's and font def's allowed in postamble"},
        {"bop in the postamble", [](Bytes& d, const Places& p) { d.at(p.font) = 139; },
         "! only nop's and font def's allowed in postamble"},
        {"set_char_0 in the postamble", [](Bytes& d, const Places& p) { d.at(p.font) = 0; },
         "! only nop's and font def's allowed in postamble"},
        {"font lengths leading past the end",
         [](Bytes& d, const Places& p) { d.at(p.font + 14) = 255; },
         "! DVI Byte out of range requested"},
        // The first failing check decides.
        {"num and mag wrong",
         [](Bytes& d, const Places& p) {
             patchS32(d, p.post + 5, 0);
             patchS32(d, p.post + 13, 0);
         },
         "! non-TeX supported num/den values"},
        {"mag and page count wrong",
         [](Bytes& d, const Places& p) {
             patchS32(d, p.post + 13, 0);
             patchU16(d, p.post + 27, 0);
         },
         "! impossible magnification value"},
        {"page count and postamble byte wrong",
         [](Bytes& d, const Places& p) {
             patchU16(d, p.post + 27, 4000);
             d.at(p.font) = 244;
         },
         "! too many pages in DVI file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DviBuilder b;
        Bytes bytes = twoPageFile(b);
        // The trailer's pointer, id byte and four fill bytes make 4 + 1 + 4 = 9 bytes, hence the
        // 9. The positions are asked for after twoPageFile because finish sets them.
        const Places places{b.postPosition(), bytes.size() - 9, b.fontDefPosition(0), bytes.size()};
        // Stops the test if the layout counted on here has changed, since the patches would then
        // hit other bytes.
        ASSERT_EQ(peekS32(bytes, places.trailerPointer), static_cast<std::int32_t>(places.post));
        c.damage(bytes, places);
        StructureParts<> t;
        t.openBytes(bytes);
        EXPECT_TRUE(failsWith(
            t, [&] { readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages); }, c.message))
            << t.platform.console;
    }
}

// The accepted side of the limits whose other side the malformed cases test: mag 1 and 1000000
// against 0 and 1000001, and 3500 pages against 3501.
TEST(ReadPostamble, MagnificationAndPageCountAtTheirLimits) {
    const struct {
        std::int32_t mag;
        std::uint16_t pages;
    } cases[] = {{1, 2}, {1000000, 2}, {2000, 1}, {1000, 3500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mag) + " " + std::to_string(c.pages));
        DviBuilder b;
        Bytes bytes = twoPageFile(b);
        // Only the postamble is patched. The preamble keeps mag 1000 and the file keeps its two
        // pages, so the test also shows that the figures come from post and that 3500 is not
        // compared with the pages present here.
        patchS32(bytes, b.postPosition() + 13, c.mag);
        patchU16(bytes, b.postPosition() + 27, c.pages);
        StructureParts<> t;
        t.openBytes(bytes);
        readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);
        EXPECT_EQ(t.postamble.magnification, c.mag);
        EXPECT_EQ(t.postamble.totalPages, c.pages);
    }
}

TEST(ReadPostamble, IndexesEachFontAtItsDefinition) {
    // The keys given to fntDefBytes only name the pieces for fontDefPosition; 1009 is the
    // second definition of font 9, and negative keys are nops.
    DviBuilder b;
    // post stands at 72 and its fields end at 101. After two nops the definition of font 0 is at
    // 103, that of 255 at 124, that of 42 at 162 and the second one of 9 at 203.
    b.pre().page(1);
    b.fntDefBytes(-1, Bytes{138, 138});
    b.fntDef(0, "cmr10");
    b.fntDefBytes(255, fontDefCommand(255, "cmbx12", 1, 655360, 655360, "/usr/tex/fonts/"));
    b.fntDefBytes(-2, Bytes{138});
    // A name holding the bytes of post_post and fnt_def2: the scan must step over it whole.
    b.fntDefBytes(42, fontDefCommand(42, "a\xF9\xF4z"));
    // Both commands define font 9 under different builder keys, since fontDefPosition returns the
    // first match for a key. The index is expected to hold the later one.
    b.fntDef(9, "first");
    b.fntDefBytes(1009, fontDefCommand(9, "second"));
    b.fntDefBytes(-3, Bytes{138, 138, 138});
    const Bytes bytes = b.finish();

    StructureParts<> t;
    // Filled with a value that is no definition's position here, so an entry left over from before
    // the call shows up in the comparison.
    t.fontDefIndex.fill(12345);
    t.openBytes(bytes);
    readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);

    // Starts at zero for all fonts, and zero stands for a font without a definition. No definition
    // can be at position 0, where the preamble begins.
    FontDefIndex expected{};
    expected[0] = static_cast<DviPosition>(b.fontDefPosition(0));
    expected[255] = static_cast<DviPosition>(b.fontDefPosition(255));
    expected[42] = static_cast<DviPosition>(b.fontDefPosition(42));
    expected[9] = static_cast<DviPosition>(b.fontDefPosition(1009));
    // Compares the whole index, so a nop or a byte inside a name taken for a definition would show
    // as an extra entry.
    EXPECT_EQ(t.fontDefIndex, expected);
    EXPECT_EQ(t.postamble.totalPages, 1);
}

TEST(ReadPostamble, APostambleWithoutFontsLeavesTheIndexEmpty) {
    DviBuilder b;
    const Bytes bytes = b.pre().page(1).page(2).page(3).finish();
    // post with its fields is 29 bytes long, so a 249 right there proves that no definition lies
    // between post and post_post.
    ASSERT_EQ(bytes.at(b.postPosition() + 29), 249);
    StructureParts<> t;
    // As above, old values must be cleared even when there is no definition to store.
    t.fontDefIndex.fill(77);
    t.openBytes(bytes);
    readPostamble(t.input, t.postamble, t.fontDefIndex, t.messages);
    EXPECT_EQ(t.fontDefIndex, FontDefIndex{});
    EXPECT_EQ(t.postamble.totalPages, 3);
}

} // namespace
} // namespace folimar::test
