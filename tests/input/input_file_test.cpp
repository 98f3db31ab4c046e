/*
 * Checks which file openInput picks for a given name and what it refuses. Cases write files to a
 * temporary folder or the memory platform, open by name and compare the recorded fileSize, while
 * failsWith matches the message of a refusal. The device test calls the platform's openForReading
 * directly. The size test goes on through setupBlockCache to the byte readers, which work on the
 * cache it prepares.
 */
#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "input/readers.hpp"
#include "tests/input/input_parts.hpp"
#include "tests/platform/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace folimar::test {
namespace {

struct Named {
    std::string name;
    std::size_t size;
};

#if defined(_WIN32)
constexpr bool caseSensitive = false;
#else
constexpr bool caseSensitive = true;
#endif

// The bare name comes first, then .DVI, then .dvi: beside paper.DVI of 20 bytes, paper of 10 bytes
// wins. The suffix goes onto the whole name, so paper.dvi leads to paper.dvi.DVI. A directory is
// passed over, but an empty file counts as found.
TEST(OpenInput, TriesTheNameThenDotDviInBothCases) {
    // Each file has its own size, which tells which one was opened; -1: none may open.
    const struct {
        const char* given;
        std::vector<Named> files;
        std::vector<std::string> folders;
        std::int64_t openedSize;
    } cases[] = {
        {"paper", {{"paper.DVI", 20}}, {}, 20},
        {"paper", {{"paper", 10}, {"paper.DVI", 20}}, {}, 10},
        {"paper", {{"paper", 0}, {"paper.DVI", 20}}, {}, 0},
        {"paper", {{"paper.dvi", 30}}, {}, 30},
        // Where names do not tell case apart, the second file is the first, rewritten.
        {"paper", {{"paper.DVI", 20}, {"paper.dvi", 30}}, {}, caseSensitive ? 20 : 30},
        {"paper.dvi", {{"paper.dvi.DVI", 40}}, {}, 40},
        {"paper.dvi", {{"paper.dvi.dvi", 50}}, {}, 50},
        {"paper.dvi", {{"paper", 10}, {"paper.DVI", 20}}, {}, caseSensitive ? -1 : 20},
        {"paper", {{"paper.DVI", 20}}, {"paper"}, 20},
        {"paper", {}, {"paper", "paper.DVI", "paper.dvi"}, -1},
        {"paper", {{"PAPER", 10}}, {}, caseSensitive ? -1 : 10},
        {"paper", {}, {}, -1},
    };
    for (const auto& c : cases) {
        std::string files;
        for (const Named& f : c.files)
            files += " " + f.name;
        SCOPED_TRACE(std::string(c.given) + " with" + files);
        InTempFolder<InputParts> t;
        for (const Named& f : c.files)
            t.writeFile(f.name, patternBytes(f.size));
        for (const std::string& d : c.folders)
            std::filesystem::create_directory(t.path(d));

        const std::string name = t.path(c.given).string();
        if (c.openedSize >= 0) {
            openInput(t.input, name);
            EXPECT_EQ(t.input.fileSize, c.openedSize);
        } else {
            EXPECT_TRUE(failsWith(
                t, [&] { openInput(t.input, name); }, "! can't open input file"));
        }
    }
}

// An empty argument (an unset shell variable) names no file, not ".dvi" in the working folder.
TEST(OpenInput, AnEmptyNameIsNoName) {
    // Both files exist, so adding a suffix to the empty name would find 100 bytes; the failure
    // shows that no suffix is tried.
    InputParts<> t;
    t.writeFile(".dvi", patternBytes(100));
    t.writeFile(".DVI", patternBytes(100));
    EXPECT_TRUE(failsWith(
        t, [&] { openInput(t.input, ""); }, "! can't open input file"));
}

TEST(OpenInput, AFifoIsSkippedForTheNextName) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    InTempFolder<InputParts> t;
    t.writeFile("paper.dvi", patternBytes(30));
    // An assertion, because without the FIFO the open would reach paper.dvi anyway and prove
    // nothing. A blocking open of a FIFO for reading waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(t.path("paper").c_str(), 0600), 0);
    openInput(t.input, t.path("paper").string());
    EXPECT_EQ(t.input.fileSize, 30);
#endif
}

TEST(OpenInput, OnlyAFileOnADiskIsAnInput) {
#if defined(_WIN32)
    const char* const devices[] = {"NUL", "CON", "nul.dvi"};
#else
    const char* const devices[] = {"/dev/null", "/dev/zero"};
#endif
    // The platform alone: the input's name with a suffix may exist beside a device.
    for (const char* device : devices) {
        SCOPED_TRACE(device);
        InTempFolder<InputParts> t;
        PlatformFile file;
        std::int64_t size = 0;
        EXPECT_FALSE(t.platform.openForReading(device, file, size));
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(OpenInput, RefusesWhatPositionsOrBlockNumbersCannotAddress) {
    constexpr std::uintmax_t block = 16384;
    // The limit is 65535 blocks of 16384 bytes, or 1073725440 bytes. The size 2^32 + 100 would
    // shrink to 100 if cut to 32 bits, so it shows that the full size is compared.
    const struct {
        const char* name;
        std::uintmax_t size;
        bool accepted;
    } cases[] = {
        {"65535 blocks", 65535 * block, true},
        {"a byte more than 65535 blocks", 65535 * block + 1, false},
        {"65536 blocks", 65536 * block, false},
        {"2^31 - 1 bytes", (std::uintmax_t{1} << 31) - 1, false},
        {"2^31 bytes", std::uintmax_t{1} << 31, false},
        {"2^32 + 100 bytes", (std::uintmax_t{1} << 32) + 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTempFolder<InputParts> t;
        t.writeSparse("big.dvi", c.size, 77);
        const std::string name = t.path("big.dvi").string();
        if (!c.accepted) {
            EXPECT_TRUE(failsWith(
                t, [&] { openInput(t.input, name); }, "! input file too large"));
            continue;
        }
        openInput(t.input, name);
        EXPECT_EQ(t.input.fileSize, static_cast<std::int32_t>(c.size));
        // The last block has the highest block number there is; it passes through the ring.
        t.platform.memoryFigure = 10 * block;
        setupBlockCache(t.input);
        EXPECT_EQ(readByte(t.input, static_cast<WidePosition>(c.size - 1)), 77);
        // The byte before the last is 0 in the sparse file, so the value is 0 * 256 + 77.
        EXPECT_EQ(readU16(t.input, static_cast<WidePosition>(c.size - 2)), 77);
        // Both reads fall in block 65534, counted from 0, so the second finds it loaded.
        EXPECT_EQ(t.input.cache.ringLoads, 1);
    }
}

} // namespace
} // namespace folimar::test
