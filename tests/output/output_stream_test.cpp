// The output stream: the name the output gets, the byte order of every value, whole blocks on
// disk until the close, runs put in place, what a fatal error or a failed write leaves behind,
// and the names it refuses.

#include "input/readers.hpp"
#include "output/output_stream.hpp"
#include "tests/output/output_parts.hpp"
#include "tests/platform/temp_folder.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// The size in bytes of the blocks the stream fills. The sizes and limits in the tests below are
// built from it so that they fall just before, on or after a block's end.
constexpr std::size_t block = 16384;

// Byte by byte, as the copier puts most of them.
void putEach(OutputStream& out, const Bytes& bytes) {
    // One call for each byte makes every byte pass the check for a full block, so a flush may come
    // at any point of the text.
    for (const std::uint8_t b : bytes)
        putByte(out, b);
}

// The length must not exceed the size of the bytes, or the end iterator would lie outside them.
Bytes prefix(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

std::size_t sizeOnDisk(const OutputParts<>& t, const std::string& name) {
    // The platform gives a null pointer for a name it has no file under, so this may be asked only
    // about a file known to exist.
    return t.platform.file(name)->size();
}

// A dot anywhere in the text counts, also one in a folder's name: ../out and sub.d/out stay as
// they are, while a/b/c gets the ending.
TEST(OutputFileName, LowerCaseDotDviOnlyForANameWithoutAnyDot) {
    const struct {
        const char* given;
        const char* opened;
    } cases[] = {
        {"OUT", "OUT.dvi"},
        {"out", "out.dvi"},
        {"OUT.X", "OUT.X"},
        {"OUT.", "OUT."},
        {"..\\OUT", "..\\OUT"},
        {"../out", "../out"},
        {"sub.d/out", "sub.d/out"},
        {".hidden", ".hidden"},
        {"out.dvi", "out.dvi"},
        {"a/b/c", "a/b/c.dvi"},
        {"out.DVI.DVI", "out.DVI.DVI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(outputFileName(c.given), c.opened);
    }
}

// A name is used whole, however long: cutting it to 255 characters, as a Pascal string would,
// could name another file.
TEST(OutputFileName, ALongNameIsUsedWhole) {
    // With the four characters of .dvi, 251 letters make exactly 255 and 252 make 256, the first
    // length a Pascal string could not hold.
    for (const std::size_t letters : {251u, 252u, 255u, 300u, 4000u}) {
        SCOPED_TRACE(letters);
        EXPECT_EQ(outputFileName(std::string(letters, 'a')), std::string(letters, 'a') + ".dvi");
        const std::string dotted = std::string(letters, 'a') + ".dvi";
        EXPECT_EQ(outputFileName(dotted), dotted);
    }
}

TEST(OpenOutput, MakesOnlyANewFileAndLeavesTheNameAsItIs) {
    const struct {
        const char* given;
        // The lists are compared whole and in order, so a stray file would show up as well as a
        // missing one.
        std::vector<std::string> files; // afterwards: the output's new file, and an old file
    } cases[] = {
        {"out", {".folimar-0"}},
        {"out.x", {".folimar-0"}},
        {"out.", {".folimar-0"}},
        {"old.dvi", {".folimar-0", "old.dvi"}}, // replaced only by a complete run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        OutputParts<> t;
        if (std::string(c.given) == "old.dvi") t.writeFile("old.dvi", patternBytes(100));
        OutputStream& o = t.output;
        // Leftover values go in first, so that the zeros and the -1 expected below can only come
        // from openOutput.
        o.byteCount = 77;
        o.fillIndex = 77;
        o.lastBopPosition = 1234;
        o.sheetCount = 9;

        openOutput(t.output, c.given, t.input.file);
        EXPECT_EQ(o.byteCount, 0);
        EXPECT_EQ(o.fillIndex, 0);
        // A DVI file's first page points back to -1, as there is no page before it, so a new
        // output has to start with that value and not with 0.
        EXPECT_EQ(o.lastBopPosition, -1);
        EXPECT_EQ(o.sheetCount, 0);
        EXPECT_EQ(t.platform.fileNames(), c.files);
        if (c.files.size() > 1) {
            // The old output is still there with all its bytes: opening neither empties nor
            // renames it, which keeps it intact if the run fails later.
            EXPECT_EQ(sizeOnDisk(t, "old.dvi"), 100u);
        }
        EXPECT_TRUE(t.pendingOutput().empty());
    }
}

// This runs in a real folder, because a missing parent and a folder standing where the file should
// go are refusals of the file system itself.
TEST(OpenOutput, ANameThatCannotBeCreatedIsFatal) {
    // folder.d has a dot, so no ending is added and the name opened is exactly that of the folder
    // made below.
    const char* const names[] = {"missing/out.dvi", "folder.d"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        InTempFolder<OutputParts> t;
        std::filesystem::create_directory(t.path("folder.d"));
        EXPECT_TRUE(failsWith(
            t, [&] { openOutput(t.output, t.path(name).string(), t.input.file); },
            "! can't open output file"));
        // Only the folder is left: a failed open must not leave its new file behind.
        EXPECT_EQ(t.names(), std::vector<std::string>{"folder.d"});
    }
    // An empty name (an unset shell variable) is no name, not a hidden ".dvi".
    InTempFolder<OutputParts> t;
    EXPECT_TRUE(failsWith(
        t, [&] { openOutput(t.output, "", t.input.file); }, "! can't open output file"));
    EXPECT_FALSE(t.exists(".dvi"));
}

// DVI numbers are big-endian and negative ones are in two's complement, so -2 goes out as 255,
// 255, 255, 254. A string goes out as one byte of length and then its characters, which limits it
// to 255.
TEST(OutputStream, ValuesGoOutMostSignificantByteFirst) {
    const struct {
        const char* name;
        std::function<void(OutputStream&)> put;
        Bytes bytes;
    } cases[] = {
        {"putByte 0", [](OutputStream& r) { putByte(r, 0); }, {0}},
        {"putByte 255", [](OutputStream& r) { putByte(r, 255); }, {255}},
        {"putU16 258", [](OutputStream& r) { putU16(r, 258); }, {1, 2}},
        {"putU16 65535", [](OutputStream& r) { putU16(r, 65535); }, {255, 255}},
        {"putU16 128", [](OutputStream& r) { putU16(r, 128); }, {0, 128}},
        {"putS32 -1", [](OutputStream& r) { putS32(r, -1); }, {255, 255, 255, 255}},
        {"putS32 -2", [](OutputStream& r) { putS32(r, -2); }, {255, 255, 255, 254}},
        {"putS32 0x12345678",
         [](OutputStream& r) { putS32(r, 0x12345678); },
         {0x12, 0x34, 0x56, 0x78}},
        {"putS32 -2^31", [](OutputStream& r) { putS32(r, -2147483647 - 1); }, {0x80, 0, 0, 0}},
        {"putS32 255", [](OutputStream& r) { putS32(r, 255); }, {0, 0, 0, 255}},
        {"putString empty", [](OutputStream& r) { putString(r, ""); }, {0}},
        {"putString ab", [](OutputStream& r) { putString(r, "ab"); }, {2, 'a', 'b'}},
        {"putString of 255", [](OutputStream& r) { putString(r, std::string(255, '\xE9')); },
         Bytes{255} + Bytes(255, 0xE9)},
    };
    // After 16382 bytes a value straddles the first flush.
    for (const std::size_t before : {std::size_t{0}, block - 2}) {
        // Behind 16382 bytes a four-byte value puts two bytes at the end of the first block and
        // two at the start of the second, so its order must survive the change of block.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before));
            OutputParts<> t;
            openOutput(t.output, "out.dvi", t.input.file);
            const Bytes lead = patternBytes(before);
            putEach(t.output, lead);
            c.put(t.output);
            EXPECT_EQ(t.output.byteCount, static_cast<std::int32_t>(before + c.bytes.size()));
            // The file has its name only after the close, so reading out.dvi any earlier would
            // find nothing.
            closeOutput(t.output);
            EXPECT_EQ(t.readFile("out.dvi"), lead + c.bytes);
        }
    }
}

TEST(OutputStream, FullBlocksGoOutSixteenAtATimeAndTheNameGetsThemAtTheEnd) {
    // 16 * 16384 = 262144 bytes, the amount that is gathered before a write is made.
    constexpr std::size_t batch = 16 * block;
    const std::size_t sizes[] = {
        1, block, batch - 1, batch, batch + 1, 2 * batch, 2 * batch + block + 5};
    for (const std::size_t n : sizes) {
        SCOPED_TRACE(n);
        OutputParts<> t;
        openOutput(t.output, "out.dvi", t.input.file);
        const Bytes bytes = patternBytes(n);
        putEach(t.output, bytes);
        // Integer division counts the whole batches: 262143 bytes make no write, 262144 and 262145
        // make one, and 2 * batch + block + 5 = 540677 make two.
        EXPECT_EQ(t.platform.writes, static_cast<int>(n / batch));
        EXPECT_EQ(t.pendingOutput().size(), n / batch * batch);
        // Until the close the bytes stand in the new file only, so a reader of out.dvi never meets
        // half an output.
        EXPECT_EQ(t.platform.file("out.dvi"), nullptr);
        EXPECT_EQ(t.output.byteCount, static_cast<std::int32_t>(n));

        closeOutput(t.output);
        // What is left over goes out in one more write, full blocks and the partial one together:
        // 540677 bytes leave 16389 and make three writes in all. An exact multiple of the batch
        // adds none.
        EXPECT_EQ(t.platform.writes, static_cast<int>(n / batch + (n % batch != 0)));
        EXPECT_EQ(t.readFile("out.dvi"), bytes);
        // The new file's own name is gone too, as it has become out.dvi and was not copied to it.
        EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"out.dvi"});
    }
}

// Runs put in place come out where they were put, among the bytes put before and after them,
// across the flushes, and also past the most runs that one write takes.
TEST(OutputStream, RunsPutInPlaceStandWhereTheyWerePut) {
    const struct {
        const char* name;
        // The bytes before the first run, the length of a run, the bytes after each run, and how
        // many runs there are. With 15 * block + 3 before them, it is the fourth run of 5000 that
        // crosses byte 262144, the end of the sixteenth block.
        std::size_t lead, run, between, runs;
    } cases[] = {
        {"one run", 10, 1000, 0, 1},
        {"a run over a block's end", block - 100, 1000, 7, 3},
        {"runs filling whole blocks", 0, block, 0, 20},
        {"runs across the sixteenth block", 15 * block + 3, 5000, 1, 4},
        {"more runs than a write takes", 1, 300, 2, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        openOutput(t.output, "out.dvi", t.input.file);
        const Bytes lead = patternBytes(c.lead);
        putEach(t.output, lead);
        Bytes expected = lead;
        std::vector<Bytes> runs; // they stay where they are until the end
        for (std::size_t i = 0; i < c.runs; ++i) {
            // Each run has a value of its own, 1, 8, 15 and so on modulo 256, so two runs put in
            // the wrong order would not compare equal.
            runs.push_back(Bytes(c.run, static_cast<std::uint8_t>(i * 7 + 1)));
            // The stream may read the run from this address as late as the close, so the run must
            // neither move nor change until then.
            putInPlace(t.output, runs.back().data(), runs.back().size());
            const Bytes between(c.between, static_cast<std::uint8_t>(0xF0 + i % 15));
            // These bytes die at the end of this pass, so putBytes has to be done with them when
            // it returns; that is how it differs from putInPlace.
            putBytes(t.output, between.data(), between.size());
            expected = expected + runs.back() + between;
        }
        // Runs put in place count at once like other bytes, since positions in the output are
        // taken from this count.
        EXPECT_EQ(t.output.byteCount, static_cast<std::int32_t>(expected.size()));
        closeOutput(t.output);
        EXPECT_EQ(t.readFile("out.dvi"), expected);
    }
}

// A run that fails must leave the folder as it was before the open, whether or not an older output
// had the name, and however many blocks were already full.
TEST(OutputStream, AFatalErrorLeavesTheNameAsItWas) {
    // The error comes from a copy that runs past the end of the input.
    const std::size_t appended[] = {0, 1, block - 11, block - 10, block, 40000};
    const Bytes input = patternBytes(100);
    for (const bool old : {false, true}) {
        // The ten bytes copied before the error decide the blocks: block - 11 ends at 16383 with
        // none full, block - 10 ends at 16384 with exactly one.
        for (const std::size_t n : appended) {
            SCOPED_TRACE(std::to_string(n) + (old ? " over an old output" : ""));
            OutputParts<> t;
            t.openBytes(input);
            if (old) t.writeFile("out.dvi", patternBytes(77));
            const std::vector<std::string> before = t.platform.fileNames();
            openOutput(t.output, "out.dvi", t.input.file);
            putEach(t.output, patternBytes(n));
            EXPECT_TRUE(failsWith(
                t, [&] { copyFromInput(t.input, t.output, 90, 20); },
                "! DVI Byte out of range requested"));
            // Ten bytes of the input were appended before the read past its end.
            EXPECT_EQ(t.output.byteCount, static_cast<std::int32_t>(n + 10));
            // The fatal error still writes the full blocks that waited but drops the partial one:
            // 40000 + 10 bytes give 2 * 16384 = 32768.
            EXPECT_EQ(t.pendingOutput().size(), (n + 10) / block * block);
            t.output.outputFile = PlatformFile(); // what the end of the program does to the file
            // Releasing the file without a commit removes the new file, so the names match the
            // list taken before the open.
            EXPECT_EQ(t.platform.fileNames(), before);
            if (old) {
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(77));
            }
        }
    }
}

TEST(OutputStream, WriteFailuresAreFatalWithTheirOwnMessages) {
    const struct {
        const char* name;
        std::size_t bytes;
        // Which write comes out short, counted from 0. The row without a last part sets 1 and
        // succeeds, because its only write is number 0.
        std::optional<int> shortWriteAt;
        std::optional<std::size_t> diskFullAt;
        bool failClose;
        // The message depends on where the bytes ran out: inside a full block it is an error
        // writing, after the last full block it is the entire file that can't be written. With 2 *
        // block + 100 bytes and room for 2 * block + 50, both blocks fit and the second message is
        // due.
        const char* message; // nullptr: the close succeeds
    } cases[] = {
        {"a full block written short", block, 0, {}, false, "! error writing output file"},
        {"the first block short of room",
         3 * block + 5,
         {},
         100,
         false,
         "! error writing output file"},
        {"a block in the middle short of room",
         20 * block,
         {},
         5 * block + 7,
         false,
         "! error writing output file"},
        {"a block of the second sixteen short of room",
         40 * block,
         {},
         17 * block,
         false,
         "! error writing output file"},
        {"the last part written short",
         block + 100,
         0,
         {},
         false,
         "! can't write entire DVI file out"},
        {"the last part short of room",
         2 * block + 100,
         {},
         2 * block + 50,
         false,
         "! can't write entire DVI file out"},
        {"a last part of one byte not written",
         1,
         0,
         {},
         false,
         "! can't write entire DVI file out"},
        {"no last part to write", block, 1, block, false, nullptr},
        {"the close fails", 10, {}, {}, true, "! can't close the output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        openOutput(t.output, "out.dvi", t.input.file);
        t.platform.shortWriteAt = c.shortWriteAt;
        t.platform.diskFullAt = c.diskFullAt;
        t.platform.failClose = c.failClose;
        const Bytes bytes = patternBytes(c.bytes);
        // Filling and closing stand together because the failure may come from either: 40 blocks
        // fail while they are put, as sixteen are written at a time, but three blocks wait and
        // fail only at the close.
        const auto write = [&] {
            putEach(t.output, bytes);
            closeOutput(t.output);
        };
        if (c.message) {
            EXPECT_TRUE(failsWith(t, write, c.message)) << t.platform.console;
        } else {
            write();
            EXPECT_EQ(t.platform.writes, 1);
            EXPECT_EQ(t.readFile("out.dvi"), bytes);
        }
    }
}

// Full blocks wait to be written, but the run ends as if each had been written as it filled:
// a failed write shows the console as it stood then, and comes before any later fatal
// message. The console holds its text meanwhile, or has the blocks written when it cannot.
TEST(OutputStream, AWriteThatFailsLateEndsTheRunAsIfItFailedWhenItsBlockFilled) {
    const struct {
        const char* name;
        std::size_t holdRoom;   // of the console
        std::size_t diskFullAt; // a block fails from here on
        bool laterFatal;        // a fatal message of the copy comes after the blocks
        const char* message;
        // Each page's text is written before its block, so the text of the failing block's page
        // counts: with room for 5 * block + 3 bytes the sixth block fails and the texts [0] to [5]
        // are shown, six of them.
        int shownPages;          // progress texts before the message
        // Such a write leaves nothing on disk, even of blocks that would have fitted, yet the
        // message must still come after the same page as when the blocks before the failing one
        // got through.
        bool failsWhole = false; // a write that does not fit fails whole
    } cases[] = {
        {"the sixth block fails", 8192, 5 * block + 3, false, "! error writing output file", 6},
        {"the first block fails", 8192, 0, false, "! error writing output file", 1},
        {"a later fatal message after the failed block", 8192, 17 * block, true,
         "! error writing output file", 18},
        {"a later fatal message, every block written", 8192, 100 * block, true,
         "! DVI Byte out of range requested", 20},
        {"a console with little room", 9, 5 * block + 3, false, "! error writing output file", 6},
        {"a console with no room", 0, 12 * block, false, "! error writing output file", 13},
        {"a disk that fails writes whole", 8192, 5 * block + 3, false,
         "! error writing output file", 6, true},
        {"a disk that fails writes whole, a later fatal message", 8192, 18 * block, true,
         "! error writing output file", 19, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        t.openBytes(patternBytes(100));
        openOutput(t.output, "out.dvi", t.input.file);
        t.platform.consoleHoldRoom = c.holdRoom;
        t.platform.diskFullAt = c.diskFullAt;
        t.platform.diskFailsWritesWhole = c.failsWhole;
        std::string shown;
        const auto write = [&] {
            // Twenty blocks are more than one batch: sixteen go out during the loop and four still
            // wait when it ends, so a failure can fall in either group.
            for (int page = 0; page < 20; ++page) {
                const std::string text = "[" + std::to_string(page) + "]";
                writeProgress(t.console, text);
                if (page < c.shownPages) shown += text;
                putEach(t.output, patternBytes(block));
            }
            // This error comes up while blocks still wait. If one of them cannot be written, its
            // message has to win, as that block filled first.
            if (c.laterFatal) copyFromInput(t.input, t.output, 90, 20);
            closeOutput(t.output);
        };
        EXPECT_TRUE(failsWith(t, write, c.message)) << t.platform.console;
        // The comparison is exact, so progress texts of pages after the failed block must not
        // appear, though they had been written by the time the failure was found.
        EXPECT_EQ(t.platform.console, shown + "\n" + fatalLine(c.message));
        // The column goes back with the text: six texts of three characters leave it at 18, not
        // where the twentieth page had brought it.
        EXPECT_EQ(t.console.progressColumn, shown.size());
        EXPECT_FALSE(t.platform.consoleMisused);
    }
}

TEST(OutputStream, NoByteMayStandAtPosition2To31Minus1) {
    // Start two blocks below the limit, as if 2^31 - 32768 bytes had gone out already.
    constexpr std::int32_t start = 2147483647 - 2 * 16384 + 1;
    OutputParts<> t;
    openOutput(t.output, "out.dvi", t.input.file);
    // Only the count is moved on. That works because 2^31 - 32768 is a multiple of 16384, so an
    // empty buffer agrees with it.
    t.output.byteCount = start;
    const Bytes bytes = patternBytes(2 * block - 1);
    putEach(t.output, bytes); // the last at 2^31 - 2
    // This is the largest 32-bit signed value, so one more byte would overflow the count, and
    // putByte must refuse before it adds.
    EXPECT_EQ(t.output.byteCount, 2147483647);
    EXPECT_EQ(t.platform.writes, 0); // the full block waits
    EXPECT_TRUE(failsWith(
        t, [&] { putByte(t.output, 0); }, "! output file too large"));
    EXPECT_EQ(t.platform.writes, 1);
    // The second block is one byte short of full, with 16383 bytes, and is therefore not written
    // by the fatal error.
    EXPECT_EQ(t.pendingOutput(), prefix(bytes, block));
}

TEST(CopyFromInput, AppendsTheInputBytesInOrder) {
    const Bytes input = patternBytes(3000); // 512-byte blocks
    const struct {
        const char* name;
        WidePosition position;
        std::int64_t length;
        const char* message; // nullptr: no error
        // Bytes in front of the error stay appended: from 2997 in a file of 3000, three are copied
        // before the fourth fails.
        std::size_t appended;
    } cases[] = {
        {"length 0", 100, 0, nullptr, 0},
        {"length -5", 100, -5, nullptr, 0},
        {"length 0 past the end", 5000, 0, nullptr, 0},
        {"length -5 before the start", -10, -5, nullptr, 0},
        {"across blocks", 300, 2000, nullptr, 2000},
        {"the whole file", 0, 3000, nullptr, 3000},
        {"past the end", 2997, 10, "! DVI Byte out of range requested", 3},
        {"before the start", -1, 4, "! DVI Byte out of range requested", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputParts<> t;
        t.openBytes(input);
        openOutput(t.output, "out.dvi", t.input.file);
        const int readsBefore = t.platform.blockReads;
        const auto copy = [&] { copyFromInput(t.input, t.output, c.position, c.length); };
        if (c.message) {
            EXPECT_TRUE(failsWith(t, copy, c.message));
        } else {
            copy();
        }
        // A length of zero or less returns before any block is read and before the position is
        // checked, so even 5000 and -10 raise no error.
        if (c.length <= 0) {
            EXPECT_EQ(t.platform.blockReads, readsBefore);
        }
        // An assertion, not an expectation, as the ranges below are cut by this number and would
        // be wrong if the count were.
        ASSERT_EQ(t.output.byteCount, static_cast<std::int32_t>(c.appended));
        // Rows that append nothing may have a position outside the input, such as -10 or 5000;
        // starting them at 0 keeps the iterator valid.
        const auto from = input.begin() + (c.appended ? c.position : 0);
        // At most 3000 bytes go out, well under a block of 16384, so all of them are still in the
        // buffer and no close is needed to see them.
        EXPECT_EQ(Bytes(t.output.buffer.begin(),
                        t.output.buffer.begin() + static_cast<std::ptrdiff_t>(c.appended)),
                  Bytes(from, from + static_cast<std::ptrdiff_t>(c.appended)));
    }
}

} // namespace
} // namespace folimar::test
