// The output on a real file system: put in place only by a complete run, never the input
// whatever a name leads to, links kept, FIFOs and devices written in place.

#include "platform/file_identity.hpp"
#include "tests/driver/disk_run.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <atomic>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

// A small complete input for the runs below. Their usual page argument, 2:0, selects odd pages, so
// it takes the first page and leaves out the second, which has no content.
Bytes twoPages() {
    return DviBuilder{}.pre().fntDef(0, "cmr10").page(1, fntNum(0) + text("A")).page(2).finish();
}

// The run must fail while dealing with the input, before an output name appears in the folder. The
// last case is 2147483648 bytes long, one more than a signed 32-bit position can hold.
TEST(AtomicOutput, ARefusedInputCreatesNoOutput) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets its
        // own case's folder as t.
        void (*make)(const DiskRun&);
        const char* message;
    } cases[] = {
        {"missing", [](const DiskRun&) {}, "! can't open input file"},
        {"a folder", [](const DiskRun& t) { std::filesystem::create_directory(t.path("in")); },
         "! can't open input file"},
        {"too large", [](const DiskRun& t) { t.writeSparse("in", std::uintmax_t{1} << 31, 0); },
         "! input file too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRun t;
        c.make(t);
        EXPECT_EQ(t.runProgram({"2:0", "in", "out.dvi"}), 1);
        EXPECT_NE(t.platform.console.find(fatalLine(c.message)), std::string::npos);
        EXPECT_FALSE(t.exists("out.dvi"));
    }
}

TEST(AtomicOutput, ALinkStaysALinkAndItsTargetIsReplaced) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need rights a Windows user may not have";
#else
    const struct {
        const char* name;
        bool targetExists;
    } cases[] = {{"a link to an old output", true}, {"a link to no file yet", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRun t;
        t.writeFile("in.dvi", twoPages());
        if (c.targetExists) t.writeFile("target.dvi", patternBytes(50));
        // The target is relative, so it is resolved from the link's own folder, not from the
        // current directory.
        fs::create_symlink("target.dvi", t.path("out.dvi"));
        ASSERT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
        EXPECT_TRUE(fs::is_symlink(t.path("out.dvi")));
        // The pattern bytes that stood here before are gone: the content now lists as a DVI file.
        EXPECT_TRUE(listDvi(t.readFile("target.dvi")).ok);
        // The exact list of names also shows that the run left no extra file in the folder.
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi", "target.dvi"}));
    }
#endif
}

// A working file named by adding even one character to the output's name would be too long to
// create here, so any such name has to be formed in another way.
TEST(AtomicOutput, ANameAtTheSystemsLengthLimitWorks) {
    DiskRun t;
    t.writeFile("in.dvi", twoPages());
    const std::string name = std::string(251, 'n') + ".dvi"; // 255 characters
    ASSERT_EQ(t.runProgram({"2:0", "in.dvi", name}), 0) << t.platform.console;
    EXPECT_TRUE(listDvi(t.readFile(name)).ok);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", name}));
}

#if !defined(_WIN32)
// Reads all a FIFO gets, on a thread of its own, from before the run until the writer closes.
class FifoReader {
  public:
    // Opening a FIFO for reading waits until a writer opens it. That wait happens on the new
    // thread, so the constructor returns at once and the test can start the program.
    explicit FifoReader(const fs::path& fifo)
        : thread_([this, fifo] {
              const int d = ::open(fifo.c_str(), O_RDONLY);
              char chunk[4096];
              // A read of 0 bytes means that the last writer has closed; an error gives -1 and
              // ends the loop as well. When the open failed, the test of d skips reading
              // altogether.
              for (ssize_t n; d >= 0 && (n = ::read(d, chunk, sizeof chunk)) > 0;)
                  bytes_.insert(bytes_.end(), chunk, chunk + n);
              if (d >= 0) ::close(d);
          }) {}
    // Waits for the writer to close, so whatever holds the FIFO open for writing must be released
    // first. Joining before the copy is what makes bytes_ readable here without a race. Call it
    // once: a second join would throw.
    Bytes finish() {
        thread_.join();
        return bytes_;
    }

  private:
    // Must stay declared before thread_: members are built in declaration order, and the thread
    // may append to bytes_ as soon as it starts.
    Bytes bytes_;
    std::thread thread_;
};
#endif

// The two halves differ only in whether someone reads the FIFO. In both the FIFO must still be
// there afterwards, with no regular file put beside it.
TEST(AtomicOutput, AFifoWithoutAReaderIsRefusedAndOneWithAReaderIsWrittenInPlace) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    {
        SCOPED_TRACE("no reader");
        DiskRun t;
        t.writeFile("in.dvi", twoPages());
        ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
        // An ordinary open for writing would wait for a reader that does not come; the run has to
        // return with an error instead.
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
        // At most 500 attempts with 2 ms between them, about one second of waiting, so a reader
        // that fails to open ends in a failed expectation below and not in an endless loop.
        for (int attempt = 0; attempt < 500 && exitCode != 0; ++attempt) {
            // A refused attempt has ended its run, so each try starts with fresh state.
            t.freshRun();
            exitCode = t.runProgram({"2:0", "in.dvi", "out.dvi"});
            if (exitCode != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(exitCode, 0) << t.platform.console;
        // Drops the run's state before finish() waits, so that no write end still held there can
        // keep the reader from seeing the end of the data.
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
    // The long first page makes the output outgrow the buffer several times over before the second
    // page's lone pop stops the run.
    Bytes big = b.pre().page(1, Bytes(40000, 'a')).page(2, {142}).finish(); // pop: fatal
    DiskRun t;
    t.writeFile("in.dvi", big);
    ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
    FifoReader reader(t.path("out.dvi"));
    int exitCode = 1;
    // Success cannot end this loop, since the run is meant to fail. It stops at the first result
    // other than a refused open, which is the attempt that reached the reader.
    for (int attempt = 0; attempt < 500; ++attempt) {
        t.freshRun();
        // Modulo 1 with remainder 0 selects both pages, so the faulty second page is processed
        // after the first has been written.
        exitCode = t.runProgram({"1:0", "in.dvi", "out.dvi"});
        if (!t.platform.console.ends_with("! can't open output file (fatal).\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(t.platform.console.ends_with("! pop without push in page (fatal).\n"))
        << t.platform.console;
    t.run.reset();
    const Bytes got = reader.finish();
    // The first page alone gives 40000 bytes, which fill two blocks of 16384, 32768 bytes in
    // total. A third block would need 49152, so the remainder was still in the buffer at the fatal
    // error and is not sent.
    EXPECT_EQ(got.size(), 2u * 16384);
    // A DVI preamble starts with its opcode, the id byte and three four-byte numbers: 1 + 1 + 12 =
    // 14 bytes. The comparison stops before the comment that follows them.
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
    // Read by the flipper and cleared by this thread, hence atomic.
    std::atomic<bool> running{true};
    std::thread flipper([&] {
        const std::string toInput = t.path("to-input").string();
        const std::string toDecoy = t.path("to-decoy").string();
        const std::string link = t.path("out.dvi").string();
        // Each round makes a new link under a side name and renames it over out.dvi, so that
        // out.dvi exists at every moment. The rename also frees the side name, which symlink needs
        // because it fails on an existing name.
        for (bool atInput = false; running; atInput = !atInput) {
            const std::string& next = atInput ? toInput : toDecoy;
            (void)::symlink(atInput ? "in.dvi" : "decoy.dvi", next.c_str());
            (void)::rename(next.c_str(), link.c_str()); // the link changes in one step
        }
    });
    // Many runs are needed because each one meets the flip at a different moment: before its
    // checks, between two of them or while it writes.
    for (int i = 0; i < 600; ++i) {
        t.freshRun(Edition::v0_8b);
        const int exitCode = t.runProgram({"2:0", "in.dvi", "out.dvi"});
        // Both outcomes are allowed, depending on where the link led at the time. A failed run
        // must have failed for this one reason, though; any other message means that the flip
        // upset something else.
        if (exitCode != 0) {
            ASSERT_TRUE(
                t.platform.console.ends_with("FOLIMAR: ! output file is the input file (fatal).\n"))
                << t.platform.console;
        }
    }
    // The flipper uses running and t by reference, so it is stopped and joined before the input is
    // read and before either goes out of scope.
    running = false;
    flipper.join();
    EXPECT_EQ(t.readFile("in.dvi"), input);
#endif
}

// The picture, the output and the input are three files: a picture named as either of the
// others, in any spelling that leads to it, is refused before anything is written.
TEST(AtomicOutput, ThePreviewIsNeverTheOutputNorTheInput) {
    const struct {
        const char* name;
        const char* output;
        const char* preview;
        const char* message; // nullptr: both are written
    } cases[] = {
        {"the output's name", "out.dvi", "out.dvi", "! preview file is the output file"},
        {"the name the output gets", "out", "out.dvi", "! preview file is the output file"},
        {"through ./", "out.dvi", "./out.dvi", "! preview file is the output file"},
        {"through a folder and ..", "out.dvi", "sub/../out.dvi",
         "! preview file is the output file"},
        {"another letter case", "out.dvi", "OUT.DVI", "! preview file is the output file"},
#if !defined(_WIN32) // links need rights a Windows user may not have
        {"a link to the output", "out.dvi", "link.dvi", "! preview file is the output file"},
        {"a hard link of the output", "out.dvi", "hard.dvi", "! preview file is the output file"},
#else
        {"a trailing dot", "out.dvi", "out.dvi.", "! preview file is the output file"},
#endif
        {"the input", "out.dvi", "in.dvi", "! preview file is the input file"},
        {"a name of its own", "out.dvi", "out.svg", nullptr},
    };
    const Bytes input = twoPages();
    const Bytes old = patternBytes(50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRun t;
        t.writeFile("in.dvi", input);
        t.writeFile("out.dvi", old);
        // The spelling sub/../out.dvi needs this folder: POSIX systems look up sub before they
        // apply the "..".
        fs::create_directory(t.path("sub"));
#if !defined(_WIN32)
        fs::create_symlink("out.dvi", t.path("link.dvi"));
        fs::create_hard_link(t.path("out.dvi"), t.path("hard.dvi"));
#endif
        // Taken once the links and the folder are in place, so that on a refusal any difference
        // comes from the run itself.
        const std::vector<std::string> before = t.names();
        const int exitCode =
            t.runProgram({std::string("--preview=") + c.preview, "2:0", "in.dvi", c.output});
        // Checked for each case, refused or not: the input's bytes must survive both outcomes.
        EXPECT_EQ(t.readFile("in.dvi"), input);
        if (c.message != nullptr) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
            EXPECT_EQ(t.names(), before);
            // The listing alone would miss an output overwritten under its old name, so its bytes
            // are compared too.
            EXPECT_EQ(t.readFile("out.dvi"), old);
        } else {
            EXPECT_EQ(exitCode, 0) << t.platform.console;
            EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
            EXPECT_TRUE(t.exists("out.svg"));
        }
    }
}

#if !defined(_WIN32)
// The input rewritten in place mid-run, its size kept and its modification time put back (as
// rsync --inplace -t does): only the status change time shows it, and it is seen.
TEST(AtomicOutput, AnInputRewrittenWithItsTimePutBackIsSeen) {
    DiskRun t;
    const Bytes input = twoPages();
    t.writeFile("in.dvi", input);
    t.writeFile("out.dvi", patternBytes(50));
    // The hook places the change after the run has begun and before it writes for the first time.
    // An ASSERT that fails in here leaves only the lambda, and the run then goes on.
    t.platform.beforeFirstWrite = [&] {
        // Holds the times from before the rewrite; they have to be read first, because the write
        // below changes them.
        struct stat before {};
        ASSERT_EQ(::stat(t.path("in.dvi").c_str(), &before), 0);
        Bytes other = input;
        // Flipping one bit of a middle byte changes the content and keeps the length.
        other[other.size() / 2] ^= 1;
        // Opened without O_TRUNC, so the file keeps its inode and its size, and pwrite replaces
        // the bytes where they are.
        const int d = ::open(t.path("in.dvi").c_str(), O_WRONLY);
        ASSERT_GE(d, 0);
        ASSERT_EQ(::pwrite(d, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        // This sets the access and modification times only. The system stamps the status change
        // time itself, and that stamp is the trace left for the run to find.
        ASSERT_EQ(::futimens(d, times), 0);
        ::close(d);
    };
    EXPECT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 1);
    EXPECT_TRUE(t.platform.console.ends_with(fatalLine("! input file changed during the run")))
        << t.platform.console;
    // The old output is still whole, so the change was noticed before the new one took its place.
    EXPECT_EQ(t.readFile("out.dvi"), patternBytes(50));
}

// Two files whose names differ only in letter case, with equal size and times, in a folder
// that lists both: two files, and the one may be written from the other.
TEST(AtomicOutput, TwoFilesListedApartAreTwoWhateverTheirTimes) {
    DiskRun t;
    const Bytes input = twoPages();
    t.writeFile("in.dvi", input);
    t.writeFile("IN.DVI", input);
    // Where case is ignored, the second write goes to the first file and the folder lists a single
    // name.
    if (t.names().size() != 2) GTEST_SKIP() << "this file system does not tell case apart";
    struct stat status {};
    ASSERT_EQ(::stat(t.path("in.dvi").c_str(), &status), 0);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    // Times are copied to the nanosecond; without this the two writes could differ in time and the
    // test would pass for that reason alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, t.path("IN.DVI").c_str(), times, 0), 0);
    EXPECT_EQ(t.runProgram({"2:0", "in.dvi", "IN.DVI"}), 0) << t.platform.console;
    EXPECT_EQ(t.readFile("in.dvi"), input);
    EXPECT_TRUE(listDvi(t.readFile("IN.DVI")).ok);
}

// A replaced output keeps its owner and group, its bits and its extended attributes.
TEST(AtomicOutput, AReplacedOutputKeepsItsOwnerBitsAndAttributes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    DiskRun t;
    t.writeFile("in.dvi", twoPages());
    t.writeFile("out.dvi", patternBytes(50));
    const std::string out = t.path("out.dvi").string();
    ASSERT_EQ(::chown(out.c_str(), 1234, 4321), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    // Not every file system accepts user attributes, so the result is remembered and not asserted;
    // owner, group and bits can be checked either way.
    const bool attributes = ::setxattr(out.c_str(), "user.folimar", "kept", 4, 0) == 0;
    ASSERT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 4321u);
    // The mask drops the file type, which st_mode holds in its higher bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
    // Skips only now, after the checks that do not depend on attributes have run.
    if (!attributes) GTEST_SKIP() << "this file system keeps no user attributes";
    // getxattr writes the four bytes without a terminator; the zeros already in the array end the
    // string for the comparison below.
    char value[8] = {};
    EXPECT_EQ(::getxattr(out.c_str(), "user.folimar", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
}
#endif

#if defined(_WIN32)
// A replaced output keeps its attributes, as attrib +h +s set them.
TEST(AtomicOutput, AReplacedOutputKeepsItsAttributes) {
    DiskRun t;
    t.writeFile("in.dvi", twoPages());
    t.writeFile("out.dvi", patternBytes(50));
    const std::wstring out = t.path("out.dvi").wstring();
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(out.c_str(), kept));
    // Reads the bits back because a file system may accept the call and still not store them; the
    // masks ignore other attributes that may be set.
    if ((GetFileAttributesW(out.c_str()) & kept) != kept)
        GTEST_SKIP() << "this file system keeps no such attributes";
    ASSERT_EQ(t.runProgram({"2:0", "in.dvi", "out.dvi"}), 0) << t.platform.console;
    EXPECT_EQ(GetFileAttributesW(out.c_str()) & kept, kept);
    EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
}
#endif

// Device and inode settle the matter when both are equal, even with another path, size and time.
// Otherwise the paths must match apart from letter case, on one device, with equal sizes and times
// at most two seconds apart.
TEST(FileIdentity, OneFileByInodeOrBySpellingsOfOnePath) {
    // Times are in nanoseconds: 77 and 79 seconds differ by 2000000000 and still match, while one
    // nanosecond more does not.
    constexpr std::int64_t second = 1'000'000'000;
    const FileIdentity input{"/home/a/Paper.dvi", 1, 100, 5000, 77 * second};
    // The same values as the case "another spelling, same size and time" except for the final
    // true, which alone turns the answer from one file into two.
    const FileIdentity apart{"/home/a/PAPER.DVI", 1, 101, 5000, 77 * second, true};
    // In the last case the time is the lowest 64-bit value; subtracting the input's 77 seconds
    // from it directly would overflow, so the comparison has to cope with that.
    const struct {
        const char* name;
        FileIdentity other;
        bool one;
    } cases[] = {
        {"the same inode", {"/elsewhere/x.dvi", 1, 100, 0, 0}, true},
        {"another device", {"/home/a/Paper.dvi", 2, 100, 5000, 77 * second}, false},
        {"another spelling, same size and time",
         {"/home/a/PAPER.DVI", 1, 101, 5000, 77 * second},
         true},
        {"another spelling of the folder", {"/HOME/a/paper.dvi", 1, 101, 5000, 77 * second}, true},
        {"another spelling, another size", {"/home/a/PAPER.DVI", 1, 101, 5001, 77 * second}, false},
        // FAT keeps times in steps of two seconds: its two spellings may be that far apart.
        {"another spelling, 2 s apart", {"/home/a/PAPER.DVI", 1, 101, 5000, 79 * second}, true},
        {"another spelling, 2 s and 1 ns apart",
         {"/home/a/PAPER.DVI", 1, 101, 5000, 79 * second + 1},
         false},
        {"another spelling, earlier by 2 s",
         {"/home/a/PAPER.DVI", 1, 101, 5000, 75 * second},
         true},
        {"spellings the folder lists apart", apart, false},
        {"another name", {"/home/a/Paper2.dvi", 1, 101, 5000, 77 * second}, false},
        {"no path known", {"", 1, 101, 5000, 77 * second}, false},
        {"times at the ends of the range",
         {"/home/a/PAPER.DVI", 1, 101, 5000, std::numeric_limits<std::int64_t>::min()},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOneFile(c.other, input), c.one);
        // The answer must not depend on the order of the arguments. For the case listed apart this
        // also means that the mark counts when only one side carries it.
        EXPECT_EQ(isOneFile(input, c.other), c.one);
    }
}

} // namespace
} // namespace folimar::test
