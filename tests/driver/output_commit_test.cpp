// What the programs leave where only a real system shows it: two runs onto one name, a run
// short of descriptors, a folder that takes no new file from the user, and pipes reached by a
// path.

#include "tests/driver/disk_run.hpp"
#include "tests/driver/program_runner.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

Bytes pagesOf(int count) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page)
        b.page(page, fntNum(0) + text("page"));
    return b.finish();
}

// A run of the 0.8b program in the folder, started and waited for on either system.
#if defined(_WIN32)
using Started = StartedProgram;
constexpr int pairs = 20; // a process under wine takes long to start
Started start(const TempFolder& t, const std::vector<std::string>& arguments) {
    return startInFolder(FOLIMAR_0_8B_PATH, t.path("."), arguments, 0);
}
bool startedAtAll(const Started& s) {
    return s.process != nullptr;
}
#else
using Started = pid_t;
constexpr int pairs = 100;
Started start(const TempFolder& t, const std::vector<std::string>& arguments) {
    return startInFolder(FOLIMAR_0_8B_PATH, t.path("."), arguments, -1, false);
}
bool startedAtAll(const Started& s) {
    return s > 0;
}
#endif

// The two runs start at once, over and over: a new name each time, so that both race to make
// it. A run that fails removes only what it made.
TEST(OutputCommit, TwoRunsOntoOneNewNameNeitherLosesTheOther) {
    const struct {
        const char* name;
        const char* layoutOfA; // B always completes
        int exitOfA;
    } cases[] = {
        {"both complete", "1:0", 0},
        {"the first fails", "[#999]1:0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        t.writeFile("in.dvi", pagesOf(200));
        for (int pair = 0; pair < pairs; ++pair) {
            const std::string out = "out" + std::to_string(pair) + ".dvi";
            Started a = start(t, {c.layoutOfA, "in.dvi", out});
            Started b = start(t, {"2:0", "in.dvi", out});
            ASSERT_TRUE(startedAtAll(a));
            ASSERT_TRUE(startedAtAll(b));
            ASSERT_EQ(exitCodeOf(a), c.exitOfA);
            ASSERT_EQ(exitCodeOf(b), 0);
            const DviListing listing = listDvi(t.readFile(out));
            ASSERT_TRUE(listing.ok) << out << ": " << listing.error;
        }
        for (const std::string& name : t.names())
            EXPECT_FALSE(name.starts_with(".folimar-")) << name;
    }
}

#if defined(_WIN32)
// A run ended from outside, as taskkill /f ends it, while it waits on a full console pipe:
// the system deletes the new file with the process, and the old output is as it was.
TEST(OutputCommit, AKilledRunLeavesNothing) {
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "an old output" : "a new name");
        TempFolder t;
        t.writeFile("in.dvi", pagesOf(3000));
        if (old) t.writeFile("out.dvi", patternBytes(300));
        const std::vector<std::string> before = t.names();
        StartedProgram p =
            startInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"1:0", "in.dvi", "out.dvi"}, 4096);
        ASSERT_NE(p.process, nullptr);
        DWORD waiting = 0;
        for (int wait = 0; wait < 10000 && waiting == 0; ++wait) {
            if (!PeekNamedPipe(p.output, nullptr, 0, nullptr, &waiting, nullptr)) break;
            if (waiting == 0) Sleep(1);
        }
        ASSERT_GT(waiting, 0u) << "the program wrote nothing";
        const bool stillRunning = WaitForSingleObject(p.process, 0) == WAIT_TIMEOUT;
        TerminateProcess(p.process, 9);
        (void)exitCodeOf(p);
        if (!stillRunning) GTEST_SKIP() << "the run ended before it could be killed";
        EXPECT_EQ(t.names(), before);
        if (old) {
            EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
        }
    }
}
#else
// Short of descriptors, the new file cannot be made: refused at the start, the old output
// untouched, never written in place.
TEST(OutputCommit, NoNewFileMeansNothingChanged) {
    TempFolder t;
    t.writeFile("in.dvi", pagesOf(3));
    t.writeFile("out.dvi", patternBytes(300));
    // Standard input, output and error, the input and the output's folder: nothing more.
    const std::string command =
        std::string("ulimit -n 6 && exec '") + FOLIMAR_0_8B_PATH + "' 1:0 in.dvi out.dvi";
    const Outcome o = runInFolder("/bin/sh", t.path("."), {"-c", command});
    EXPECT_EQ(o.exitCode, 1) << o.console;
    EXPECT_TRUE(o.console.ends_with(fatalLine("! can't open output file"))) << o.console;
    EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
    EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
}

// A folder that takes no new file from this user, with an old output the user may write: the
// new output is made in the system's temporary folder and copied over the old one only by a
// complete run. Decided at the start, so a complete run succeeds and a failed one changes
// nothing.
TEST(OutputCommit, AFolderThatTakesNoNewFileGetsTheOutputCopiedOverTheOld) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    constexpr uid_t user = 65534;  // nobody
    constexpr uid_t other = 65533; // the old output's owner in the sticky folder
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t outputOwner;
    } cases[] = {
        {"a folder without write permission", 0755, user},
        {"a sticky folder, another user's output", 01777, other},
    };
    for (const auto& c : cases) {
        for (const bool complete : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (complete ? ", a complete run" : ", a failed run"));
            TempFolder t;
            t.writeFile("in.dvi", pagesOf(3));
            t.writeFile("out.dvi", patternBytes(300));
            ASSERT_EQ(::chmod(t.path("in.dvi").c_str(), 0644), 0);
            ASSERT_EQ(::chown(t.path("out.dvi").c_str(), c.outputOwner, c.outputOwner), 0);
            ASSERT_EQ(::chmod(t.path("out.dvi").c_str(), 0666), 0);
            ASSERT_EQ(::chmod(t.path(".").c_str(), c.folderMode), 0);
            struct stat before {};
            ASSERT_EQ(::stat(t.path("out.dvi").c_str(), &before), 0);
            const Outcome o =
                runInFolder("/usr/bin/setpriv", t.path("."),
                            {"--reuid=65534", "--regid=65534", "--clear-groups", FOLIMAR_0_8B_PATH,
                             complete ? "1:0" : "[#9]1:0", "in.dvi", "out.dvi"});
            struct stat after {};
            ASSERT_EQ(::stat(t.path("out.dvi").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, c.outputOwner);
            if (complete) {
                EXPECT_EQ(o.exitCode, 0) << o.console;
                const DviListing listing = listDvi(t.readFile("out.dvi"));
                EXPECT_TRUE(listing.ok) << listing.error;
            } else {
                EXPECT_EQ(o.exitCode, 1) << o.console;
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
            }
            EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
            ASSERT_EQ(::chmod(t.path(".").c_str(), 0700), 0);
        }
    }
}

// A FUSE view of the input's folder (bindfs) shows the input with its inode on another device:
// no check before the run can tell that the output named through it is the input. Once the
// output is in place the input's name leads to it; the input is written back, and the run
// fails as a refused one would.
TEST(OutputCommit, TheInputReplacedThroughAFuseViewIsWrittenBack) {
    if (::geteuid() != 0 || ::access("/usr/bin/bindfs", X_OK) != 0 ||
        ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    TempFolder t;
    fs::create_directory(t.path("real"));
    fs::create_directory(t.path("view"));
    const Bytes input = pagesOf(3);
    t.writeFile("real/in.dvi", input);
    if (runInFolder("/usr/bin/bindfs", t.path("."), {"real", "view"}).exitCode != 0)
        GTEST_SKIP() << "bindfs cannot mount here";
    struct Unmount {
        const TempFolder& t;
        ~Unmount() { (void)runInFolder("/usr/bin/fusermount", t.path("."), {"-u", "view"}); }
    } unmount{t};
    const Outcome o =
        runInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"2:0", "real/in.dvi", "view/in.dvi"});
    EXPECT_EQ(o.exitCode, 1) << o.console;
    EXPECT_TRUE(o.console.ends_with(fatalLine("! output file is the input file"))) << o.console;
    EXPECT_EQ(t.readFile("real/in.dvi"), input);
}

// A pipe reached through a name of one of the process's descriptors is written directly and
// keeps its name, as a plain open would write it.
TEST(OutputCommit, APipeReachedByAPathIsWrittenAsItIs) {
    const char* const names[] = {"/dev/fd/3", "/proc/self/fd/3", "/dev/stderr"};
    TempFolder t;
    t.writeFile("in.dvi", pagesOf(3));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The captured standard output gets the DVI; the console goes to the null device.
        const std::string redirection =
            std::string(name) == "/dev/stderr" ? "2>&1 >/dev/null" : "3>&1 >/dev/null";
        const std::string command =
            std::string("exec '") + FOLIMAR_0_8B_PATH + "' 1:0 in.dvi " + name + " " + redirection;
        const Outcome o = runInFolder("/bin/sh", t.path("."), {"-c", command});
        EXPECT_EQ(o.exitCode, 0);
        const DviListing listing = listDvi(Bytes(o.raw.begin(), o.raw.end()));
        EXPECT_TRUE(listing.ok) << listing.error;
        EXPECT_EQ(t.names(), std::vector<std::string>{"in.dvi"});
    }
}
#endif

} // namespace
} // namespace folimar::test
