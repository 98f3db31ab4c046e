// What the programs leave where only a real system shows it: two runs onto one name, a run
// short of descriptors, a folder that takes no new file from the user, and pipes reached by a
// path.

#include "tests/driver/disk_run.hpp"
#include "tests/driver/program_runner.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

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
        t.writeFile("in.dvi", textPages(200));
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
        t.writeFile("in.dvi", textPages(3000));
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

// A new output and a picture named as the same new file, in any spelling of its folder and
// letter case: one name, refused before anything is written.
TEST(OutputCommit, EverySpellingOfANewNameIsOneName) {
    TempFolder t;
    t.writeFile("in.dvi", textPages(3));
    const std::string folder = fs::canonical(t.path(".")).string();
    for (const std::string& preview :
         {"\\\\?\\" + folder + "\\new.dvi", "\\\\?\\" + folder + "\\NEW.DVI",
          "\\\\.\\" + folder + "\\new.dvi", folder + "\\.\\New.dvi"}) {
        SCOPED_TRACE(preview);
        const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."),
                                      {"--preview=" + preview, "1:0", "in.dvi", "new.dvi"});
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with(fatalLine("! preview file is the output file")))
            << o.console;
        EXPECT_EQ(t.names(), std::vector<std::string>{"in.dvi"});
    }
}
#else
// Short of descriptors, the new file cannot be made: refused at the start, the old output
// untouched, never written in place.
TEST(OutputCommit, NoNewFileMeansNothingChanged) {
    TempFolder t;
    t.writeFile("in.dvi", textPages(3));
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

// The real path of a folder of the test, as the messages name it.
std::string realFolder(const TempFolder& t, const std::string& name = ".") {
    return fs::canonical(t.path(name)).string();
}

// A folder that takes no new file from this user is refused before anything is written, with
// the folder named. --in-place asks to write over the old output where it stands: a complete
// run does, and every other name of that file shows the new bytes; a failed one changes
// nothing.
TEST(OutputCommit, AFolderThatTakesNoNewFileIsRefusedUnlessWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    constexpr uid_t user = 65534;  // nobody
    constexpr uid_t other = 65533; // the old output's owner in the sticky folder
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t outputOwner;
    } folders[] = {
        {"a folder without write permission", 0755, user},
        {"a sticky folder, another user's output", 01777, other},
    };
    const struct {
        const char* name;
        bool inPlace;
        bool complete;
    } runs[] = {
        {"refused", false, true}, {"in place", true, true}, {"in place, failed", true, false}};
    for (const auto& f : folders) {
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(f.name) + ", " + r.name);
            TempFolder t;
            t.writeFile("in.dvi", textPages(3));
            t.writeFile("out.dvi", patternBytes(300));
            ASSERT_EQ(::link(t.path("out.dvi").c_str(), t.path("link.dvi").c_str()), 0);
            ASSERT_EQ(::chmod(t.path("in.dvi").c_str(), 0644), 0);
            ASSERT_EQ(::chown(t.path("out.dvi").c_str(), f.outputOwner, f.outputOwner), 0);
            ASSERT_EQ(::chmod(t.path("out.dvi").c_str(), 0666), 0);
            ASSERT_EQ(::chmod(t.path(".").c_str(), f.folderMode), 0);
            struct stat before {};
            ASSERT_EQ(::stat(t.path("out.dvi").c_str(), &before), 0);
            std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups",
                                               FOLIMAR_0_8B_PATH};
            if (r.inPlace) arguments.push_back("--in-place");
            arguments.insert(arguments.end(),
                             {r.complete ? "1:0" : "[#9]1:0", "in.dvi", "out.dvi"});
            const Outcome o = runInFolder("/usr/bin/setpriv", t.path("."), arguments);
            struct stat after {};
            ASSERT_EQ(::stat(t.path("out.dvi").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, f.outputOwner);
            if (!r.inPlace) {
                EXPECT_EQ(o.exitCode, 1) << o.console;
                EXPECT_TRUE(o.console.ends_with(
                    fatalLine("! no new file can be made beside the output, in " + realFolder(t))))
                    << o.console;
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
            } else if (r.complete) {
                EXPECT_EQ(o.exitCode, 0) << o.console;
                EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
                EXPECT_EQ(t.readFile("link.dvi"), t.readFile("out.dvi"));
            } else {
                EXPECT_EQ(o.exitCode, 1) << o.console;
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
            }
            EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "link.dvi", "out.dvi"}));
            ASSERT_EQ(::chmod(t.path(".").c_str(), 0700), 0);
        }
    }
    {
        SCOPED_TRACE("the picture in such a folder");
        TempFolder t;
        fs::create_directory(t.path("open"));
        t.writeFile("in.dvi", textPages(3));
        ASSERT_EQ(::chmod(t.path("in.dvi").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(t.path("open").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(t.path(".").c_str(), 0755), 0);
        const Outcome o =
            runInFolder("/usr/bin/setpriv", t.path("."),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", FOLIMAR_0_8B_PATH,
                         "--preview=p.svg", "1:0", "in.dvi", "open/out.dvi"});
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with(
            fatalLine("! no new file can be made beside the preview, in " + realFolder(t))))
            << o.console;
        EXPECT_EQ(t.names("open"), std::vector<std::string>{});
        ASSERT_EQ(::chmod(t.path(".").c_str(), 0700), 0);
    }
}

// A small file system of its own (tmpfs), mounted in the test's folder; unmounted at the end.
struct SmallDisk {
    SmallDisk(const TempFolder& folder, const char* size) : t(folder) {
        fs::create_directory(t.path("disk"));
        mounted = ::geteuid() == 0 &&
                  runInFolder("/bin/mount", t.path("."),
                              {"-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", "disk"})
                          .exitCode == 0;
    }
    ~SmallDisk() {
        if (mounted) (void)runInFolder("/bin/umount", t.path("."), {"disk"});
    }
    const TempFolder& t;
    bool mounted = false;
};

// Written in place, the output's room is reserved before any byte of the old one changes: on
// a disk too full for it, the old output stays whole.
TEST(OutputCommit, InPlaceOntoAFullDiskChangesNoByte) {
    TempFolder t;
    const SmallDisk disk(t, "64k");
    if (!disk.mounted) GTEST_SKIP() << "needs root to mount a tmpfs";
    t.writeFile("in.dvi", textPages(3000));
    t.writeFile("disk/out.dvi", patternBytes(1000));
    const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."),
                                  {"--in-place", "1:0", "in.dvi", "disk/out.dvi"});
    EXPECT_EQ(o.exitCode, 1) << o.console;
    EXPECT_TRUE(o.console.ends_with(fatalLine("! can't close the output file"))) << o.console;
    EXPECT_EQ(t.readFile("disk/out.dvi"), patternBytes(1000));
}

// Two runs writing over one file in place would mix their bytes: while one holds it, another
// is refused before it writes anything.
TEST(OutputCommit, InPlaceOntoAFileAnotherRunWritesOverIsRefused) {
    const struct {
        const char* held;
        const char* message;
    } cases[] = {{"out.dvi", "! another run is writing over the output file"},
                 {"p.svg", "! another run is writing over the preview file"}};
    for (const auto& [held, message] : cases) {
        SCOPED_TRACE(held);
        TempFolder t;
        t.writeFile("in.dvi", textPages(3));
        t.writeFile("out.dvi", patternBytes(300));
        t.writeFile("p.svg", patternBytes(200));
        const int lock = ::open(t.path(held).c_str(), O_RDONLY);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const Outcome o =
            runInFolder(FOLIMAR_0_8B_PATH, t.path("."),
                        {"--in-place", "--preview=p.svg", "1:0", "in.dvi", "out.dvi"});
        ::close(lock);
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with(fatalLine(message))) << o.console;
        EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
        EXPECT_EQ(t.readFile("p.svg"), patternBytes(200));
    }
}

// A folder whose names cannot be removed (chattr +a) would keep a replaced output or a new
// file under a hidden name: refused before anything is written.
TEST(OutputCommit, AnAppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
    TempFolder t;
    fs::create_directory(t.path("kept"));
    t.writeFile("in.dvi", textPages(3));
    t.writeFile("kept/old.dvi", patternBytes(300));
    if (::geteuid() != 0 ||
        runInFolder("/usr/bin/chattr", t.path("."), {"+a", "kept"}).exitCode != 0)
        GTEST_SKIP() << "needs root and a file system that takes chattr +a";
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"1:0", "in.dvi", "kept/old.dvi"}, "! no name can be removed beside the output, in "},
        {{"1:0", "in.dvi", "kept/new.dvi"}, "! no name can be removed beside the output, in "},
        {{"--preview=kept/p.svg", "1:0", "in.dvi", "out.dvi"},
         "! no name can be removed beside the preview, in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 1]);
        const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."), c.arguments);
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with(fatalLine(c.message + realFolder(t, "kept")))) << o.console;
        EXPECT_FALSE(t.exists("out.dvi"));
        EXPECT_EQ(t.readFile("kept/old.dvi"), patternBytes(300));
        EXPECT_EQ(t.names("kept"), std::vector<std::string>{"old.dvi"});
    }
    (void)runInFolder("/usr/bin/chattr", t.path("."), {"-a", "kept"});
}

// A hidden file that a killed run left goes with the next run in its folder; one a live run
// holds stays: its process lives, or it is locked.
TEST(OutputCommit, LeftFilesOfKilledRunsGoAndThoseOfLiveRunsStay) {
    TempFolder t;
    t.writeFile("in.dvi", textPages(3));
    const std::string live = ".folimar-" + std::to_string(::getpid()) + "-abcdef";
    for (const char* name : {".folimar-999999999-abcdef", ".folimar-abcdef",
                             ".folimar-999999998-locked", live.c_str()})
        t.writeFile(name, patternBytes(10));
    const int held = ::open(t.path(".folimar-999999998-locked").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"1:0", "in.dvi", "out.dvi"});
    ::close(held);
    EXPECT_EQ(o.exitCode, 0) << o.console;
    std::vector<std::string> expected{".folimar-999999998-locked", live, "in.dvi", "out.dvi"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(t.names(), expected);
}

// A FUSE view of a folder (bindfs) shows its files with their inode numbers on another device;
// an overlay mount shows its lower folder's files the same way. Each alias through one of them
// is refused, or undone once the names show it, and the input stays whole: the input and the
// output, either one through the view, and the picture and the output.
TEST(OutputCommit, AliasesThroughAViewLeaveEveryFileAsItWas) {
    if (::geteuid() != 0 || ::access("/usr/bin/bindfs", X_OK) != 0 ||
        ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    const Bytes input = textPages(3);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool oldOutput; // real/out.dvi holds a file before the run
        const char* message;
    } cases[] = {
        {"the output through the view",
         {"2:0", "real/in.dvi", "view/in.dvi"},
         false,
         "! output file is the input file"},
        {"the input through the view",
         {"2:0", "view/in.dvi", "real/in.dvi"},
         false,
         "! output file is the input file"},
        {"the picture through the view, new names",
         {"--preview=view/out.dvi", "2:0", "real/in.dvi", "real/out.dvi"},
         false,
         "! preview file is the output file"},
        {"the picture through the view, over an old output",
         {"--preview=view/out.dvi", "2:0", "real/in.dvi", "real/out.dvi"},
         true,
         "! preview file is the output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        fs::create_directory(t.path("real"));
        fs::create_directory(t.path("view"));
        t.writeFile("real/in.dvi", input);
        if (c.oldOutput) t.writeFile("real/out.dvi", patternBytes(300));
        const std::vector<std::string> before = t.names("real");
        if (runInFolder("/usr/bin/bindfs", t.path("."), {"real", "view"}).exitCode != 0)
            GTEST_SKIP() << "bindfs cannot mount here";
        struct Unmount {
            const TempFolder& t;
            ~Unmount() { (void)runInFolder("/usr/bin/fusermount", t.path("."), {"-u", "view"}); }
        } unmount{t};
        const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."), c.arguments);
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with(fatalLine(c.message))) << o.console;
        EXPECT_EQ(t.readFile("real/in.dvi"), input);
        if (c.oldOutput) {
            EXPECT_EQ(t.readFile("real/out.dvi"), patternBytes(300));
        }
        EXPECT_EQ(t.settledNames("real"), before);
    }
}

TEST(OutputCommit, TheLowerFileOfAnOverlayIsTheInputReadThroughIt) {
    TempFolder t;
    for (const char* folder : {"lower", "upper", "work", "merged"})
        fs::create_directory(t.path(folder));
    const Bytes input = textPages(3);
    t.writeFile("lower/in.dvi", input);
    if (::geteuid() != 0 || runInFolder("/bin/mount", t.path("."),
                                        {"-t", "overlay", "overlay", "-o",
                                         "lowerdir=lower,upperdir=upper,workdir=work", "merged"})
                                    .exitCode != 0)
        GTEST_SKIP() << "needs root and overlayfs";
    const Outcome o =
        runInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"2:0", "merged/in.dvi", "lower/in.dvi"});
    (void)runInFolder("/bin/umount", t.path("."), {"merged"});
    EXPECT_EQ(o.exitCode, 1) << o.console;
    EXPECT_TRUE(o.console.ends_with(fatalLine("! output file is the input file"))) << o.console;
    EXPECT_EQ(t.readFile("lower/in.dvi"), input);
    EXPECT_EQ(t.names("lower"), std::vector<std::string>{"in.dvi"});
}

// The output is standard output's own file, by whatever name leads there: the console goes to
// standard error, and the output holds the DVI file alone.
TEST(OutputCommit, TheConsoleNeverGoesIntoTheOutput) {
    TempFolder t;
    t.writeFile("in.dvi", textPages(3));
    ASSERT_EQ(runInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"2:0", "in.dvi", "alone.dvi"}).exitCode,
              0);
    const Bytes alone = t.readFile("alone.dvi");
    fs::create_symlink("/dev/stdout", t.path("stdout.link"));
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "stdout.link"}) {
        for (const char* into : {"| cat > x.dvi", "> x.dvi"}) {
            SCOPED_TRACE(std::string(name) + " " + into);
            const std::string command = std::string("'") + FOLIMAR_0_8B_PATH + "' 2:0 in.dvi " +
                                        name + " 2>console.txt " + into;
            const Outcome o = runInFolder("/bin/sh", t.path("."), {"-c", command});
            EXPECT_EQ(o.exitCode, 0);
            EXPECT_EQ(t.readFile("x.dvi"), alone);
            const Bytes console = t.readFile("console.txt");
            EXPECT_NE(std::string(console.begin(), console.end()).find("[ 1][ 3]"),
                      std::string::npos);
        }
    }
}

// A pipe reached through a name of one of the process's descriptors is written directly and
// keeps its name, as a plain open would write it.
TEST(OutputCommit, APipeReachedByAPathIsWrittenAsItIs) {
    const char* const names[] = {"/dev/fd/3", "/proc/self/fd/3", "/dev/stderr"};
    TempFolder t;
    t.writeFile("in.dvi", textPages(3));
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
