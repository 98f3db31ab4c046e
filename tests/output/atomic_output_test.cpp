// The output on a real file system: put in place only by a complete run, never the input
// whatever a name leads to, links kept, FIFOs and devices written in place.

#include "platform/file_identity.hpp"
#include "tests/support/disk_run.hpp"
#include "tests/support/dvi_lister.hpp"
#include "tests/support/test_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

// Only the first page selects the font and sets a character; the second has an empty body. The
// outputs made from this are judged by listDvi, so the input must itself be well formed.
Bytes twoPages() {
    return DviBuilder{}.pre().fntDef(0, "cmr10").page(1, fntNum(0) + text("A")).page(2).finish();
}

TEST(AtomicOutput, ALinkStaysALinkAndItsTargetIsReplaced) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need rights a Windows user may not have";
#else
    const struct {
        const char* name;
        // When false, the link leads nowhere until the run creates the file it names.
        bool targetExists;
    } cases[] = {{"a link to an old output", true}, {"a link to no file yet", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRun t;
        t.writeFile("in.dvi", twoPages());
        // These 50 bytes could not pass listDvi, which refuses a length that is not a multiple of
        // 4, so the check below succeeds only if the target was really replaced.
        if (c.targetExists) t.writeFile("target.dvi", patternBytes(50));
        // A relative target is resolved from the folder that holds the link, so this leads to the
        // target.dvi beside out.dvi.
        fs::create_symlink("target.dvi", t.path("out.dvi"));
        ASSERT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
        EXPECT_TRUE(fs::is_symlink(t.path("out.dvi")));
        EXPECT_TRUE(listDvi(t.readFile("target.dvi")).ok);
        // The exact list of names also shows that no working file stays behind.
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi", "target.dvi"}));
    }
#endif
}

TEST(AtomicOutput, ANameAtTheSystemsLengthLimitWorks) {
    DiskRun t;
    t.writeFile("in.dvi", twoPages());
    // Nothing can be added to a name of 255 characters where that is the limit: a working file
    // named by appending a suffix to it could not be created, and the run would fail.
    const std::string name = std::string(251, 'n') + ".dvi"; // 255 characters
    ASSERT_EQ(t.runProgram({"2:0", "in.dvi", name}), 0) << t.platform.console;
    EXPECT_TRUE(listDvi(t.readFile(name)).ok);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", name}));
}

#if !defined(_WIN32)
// Reads all a FIFO gets, on a thread of its own, from before the run until the writer closes.
class FifoReader {
  public:
    // The thread starts within the constructor and gets its own copy of the path, but it fills
    // bytes_ through this, so the object must stay where it is until finish() returns.
    explicit FifoReader(const fs::path& fifo)
        : thread_([this, fifo] {
              // Opening a FIFO for reading blocks until a writer opens it too, which is why this
              // cannot run on the test's own thread.
              const int d = ::open(fifo.c_str(), O_RDONLY);
              char chunk[4096];
              // read returns 0 once the last writer has closed and -1 on an error, and either ends
              // the loop. A failed open skips it and leaves bytes_ empty.
              for (ssize_t n; d >= 0 && (n = ::read(d, chunk, sizeof chunk)) > 0;)
                  bytes_.insert(bytes_.end(), chunk, chunk + n);
              if (d >= 0) ::close(d);
          }) {}
    // The join comes first, so bytes_ is read only after the thread has stopped writing to it and
    // needs no lock. Call this exactly once: a second join would throw, and destroying the reader
    // with its thread unjoined would terminate the program.
    Bytes finish() {
        thread_.join();
        return bytes_;
    }

  private:
    Bytes bytes_;
    // Declared after bytes_ because members are built in the order of their declaration: the
    // thread starts at once and needs bytes_ to exist.
    std::thread thread_;
};
#endif

TEST(AtomicOutput, AFifoWithoutAReaderIsRefusedAndOneWithAReaderIsWrittenInPlace) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    {
        SCOPED_TRACE("no reader");
        DiskRun t;
        t.writeFile("in.dvi", twoPages());
        ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
        // A plain blocking open for writing would wait here for a reader that never comes; the run
        // has to return with a refusal.
        EXPECT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 1);
        EXPECT_TRUE(t.platform.console.ends_with("FOLIMAR: ! can't open output file (fatal).\n"))
            << t.platform.console;
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
    }
    {
        SCOPED_TRACE("a reader");
        DiskRun t;
        t.writeFile("in.dvi", twoPages());
        ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
        FifoReader reader(t.path("out.dvi"));
        // The reader's open may come after the program's: until then the program is refused.
        int exitCode = 1;
        // A refused attempt leaves the FIFO as it was, so the run can be repeated from a fresh
        // state. 500 attempts with pauses of 2 ms give the reader at least a second to open its
        // end.
        for (int attempt = 0; attempt < 500 && exitCode != 0; ++attempt) {
            t.freshRun();
            exitCode = t.runProgram({"2:0", "in.dvi", "out.dvi"});
            if (exitCode != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(exitCode, 0) << t.platform.console;
        // Must come before reader.finish(): the reader's loop ends only when the writing end is
        // closed, so a run that still held the FIFO open would leave the join waiting.
        t.run.reset();
        EXPECT_TRUE(listDvi(reader.finish()).ok);
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
    }
#endif
}

// Only whole blocks of the buffer reach a FIFO before a fatal error, as they did a file.
TEST(AtomicOutput, AFatalErrorLeavesAFifoTheFullBlocksWrittenBeforeIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    DviBuilder b;
    // Page 1 alone takes more than two blocks of 16384 bytes, and the whole stays below three
    // (49152), so the pop on page 2 ends the run while the third block is only partly filled.
    Bytes big = b.pre().page(1, Bytes(40000, 'a')).page(2, {142}).finish(); // pop: fatal
    DiskRun t;
    t.writeFile("in.dvi", big);
    ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
    FifoReader reader(t.path("out.dvi"));
    int exitCode = 1;
    for (int attempt = 0; attempt < 500; ++attempt) {
        t.freshRun();
        exitCode = t.runProgram({"1:0", "in.dvi", "out.dvi"});
        // The exit code is 1 in both cases, so only the message can tell a reader that is not
        // there yet, which calls for another attempt, from the fatal error this test is after.
        if (!t.platform.console.ends_with("! can't open output file (fatal).\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(t.platform.console.ends_with("! pop without push in page (fatal).\n"))
        << t.platform.console;
    t.run.reset();
    const Bytes got = reader.finish();
    EXPECT_EQ(got.size(), 2u * 16384);
    // In a DVI file the first 14 bytes are the opcode, the id byte and three numbers of four bytes
    // each: num, den and mag. The comment that follows them is not compared.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 14), Bytes(big.begin(), big.begin() + 14));
#endif
}

// A link that flips between a decoy and the input while runs go on: the input never changes.
TEST(AtomicOutput, ALinkFlippingBetweenADecoyAndTheInputNeverReachesTheInput) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need rights a Windows user may not have";
#else
    DiskRun t;
    const Bytes input = twoPages();
    t.writeFile("in.dvi", input);
    t.writeFile("decoy.dvi", patternBytes(40));
    fs::create_symlink("decoy.dvi", t.path("out.dvi"));
    std::atomic<bool> running{true};
    std::thread flipper([&] {
        const std::string toInput = t.path("to-input").string();
        const std::string toDecoy = t.path("to-decoy").string();
        const std::string link = t.path("out.dvi").string();
        for (bool atInput = false; running; atInput = !atInput) {
            // The new link is made under a name of its own and then renamed over out.dvi. Removing
            // and remaking out.dvi would leave moments without a link, in which a run could simply
            // create a plain file there.
            const std::string& next = atInput ? toInput : toDecoy;
            (void)::symlink(atInput ? "in.dvi" : "decoy.dvi", next.c_str());
            (void)::rename(next.c_str(), link.c_str()); // the link changes in one step
        }
    });
    for (int i = 0; i < 600; ++i) {
        t.freshRun(Edition::v0_8b);
        const int exitCode = t.runProgram({"2:0", "in.dvi", "out.dvi"});
        // Which way the link points during a run is a matter of timing, so both success and the
        // refusal below are accepted; a failure with another message is not.
        if (exitCode != 0) {
            ASSERT_TRUE(
                t.platform.console.ends_with("FOLIMAR: ! output file is the input file (fatal).\n"))
                << t.platform.console;
        }
    }
    running = false;
    flipper.join();
    EXPECT_EQ(t.readFile("in.dvi"), input);
#endif
}

// The device must match in each case. On one device the same inode decides alone, whatever the
// path, size and time say. With different inodes the files still count as one if their paths
// differ at most in the case of letters and both size and time agree. An empty path matches
// nothing in this second way.
TEST(FileIdentity, OneFileByInodeOrBySpellingsOfOnePath) {
    const FileIdentity input{"/home/a/Paper.dvi", 1, 100, 5000, 77};
    const struct {
        const char* name;
        FileIdentity other;
        bool one;
    } cases[] = {
        {"the same inode", {"/elsewhere/x.dvi", 1, 100, 0, 0}, true},
        {"another device", {"/home/a/Paper.dvi", 2, 100, 5000, 77}, false},
        {"another spelling, same size and time", {"/home/a/PAPER.DVI", 1, 101, 5000, 77}, true},
        {"another spelling of the folder", {"/HOME/a/paper.dvi", 1, 101, 5000, 77}, true},
        {"another spelling, another size", {"/home/a/PAPER.DVI", 1, 101, 5001, 77}, false},
        {"another spelling, another time", {"/home/a/PAPER.DVI", 1, 101, 5000, 78}, false},
        {"another name", {"/home/a/Paper2.dvi", 1, 101, 5000, 77}, false},
        {"no path known", {"", 1, 101, 5000, 77}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOneFile(c.other, input), c.one);
        // Asked both ways round, since the answer must not depend on which file is the output.
        EXPECT_EQ(isOneFile(input, c.other), c.one);
    }
}

} // namespace
} // namespace folimar::test
