// The built programs, started in a folder of their own.

#include "tests/driver/disk_run.hpp"
#include "tests/driver/program_runner.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folimar::test {
namespace {

std::string lastLine(const std::string& console) {
    if (console.size() < 2) return console;
    const std::size_t cut = console.rfind('\n', console.size() - 2);
    return console.substr(cut == std::string::npos ? 0 : cut + 1);
}

const struct Program {
    const char* name;
    std::string path;
    std::string banner;
} programs[] = {
    {"0.8", FOLIMAR_0_8_PATH,
     "This is Folimar 0.8 \xE2\x88\x99 Fast! Folimar conversion program\n"},
    {"0.8b", FOLIMAR_0_8B_PATH,
     "This is Folimar 0.8b \xE2\x88\x99 Fast! Folimar conversion program\n"},
};

Bytes threePages() {
    return DviBuilder{}
        .pre()
        .fntDef(0, "cmr10")
        .page(1, fntNum(0) + text("One"))
        .page(2, fntNum(0) + text("Two"))
        .page(3)
        .finish();
}

TEST(EndToEnd, AWrongArgumentCountShowsTheUsageAndTouchesNoFile) {
    const std::string usageStart =
        "Usage: Folimar (num/den)[select]modulo:pagespecs Input Output\n";
    const std::vector<std::string> argumentLists[] = {
        {},
        {"2:0", "in.dvi"},
        {"2:0", "in.dvi", "out.dvi", "more.dvi"},
    };
    for (const Program& p : programs) {
        for (const auto& arguments : argumentLists) {
            SCOPED_TRACE(std::string(p.name) + " with " + std::to_string(arguments.size()));
            TempFolder t;
            t.writeFile("in.dvi", threePages());
            const Outcome o = runInFolder(p.path, t.path("."), arguments);
            EXPECT_EQ(o.exitCode, 2);
            EXPECT_TRUE(o.console.starts_with(ruleLine() + "\n" + p.banner)) << o.console;
            const std::size_t usage = o.console.find(usageStart);
            ASSERT_NE(usage, std::string::npos) << o.console;
            // Eleven usage lines, then the rule line ends the text.
            EXPECT_EQ(std::count(o.console.begin() + static_cast<std::ptrdiff_t>(usage),
                                 o.console.end(), '\n'),
                      12);
            EXPECT_TRUE(o.console.ends_with("       (num/den) is optional.\n" + ruleLine() + "\n"));
            EXPECT_EQ(t.names(), std::vector<std::string>{"in.dvi"});
        }
    }
}

TEST(EndToEnd, AMissingInputIsFatalAndCreatesNoOutput) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0", "paper", "out.dvi"});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.console.starts_with(ruleLine() + "\n" + p.banner)) << o.console;
        EXPECT_EQ(lastLine(o.console), "FOLIMAR: ! can't open input file (fatal).\n");
        EXPECT_TRUE(t.names().empty());
    }
}

TEST(EndToEnd, AnInputFoundWithDotDviIsConverted) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        t.writeFile("paper.DVI", threePages());
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0,1", "paper", "out.dvi"});
        EXPECT_EQ(o.exitCode, 0) << o.console;
        EXPECT_TRUE(o.console.ends_with(ruleLine() + "\n")) << o.console;
        const bool statistics = o.console.find("\nStatistics:\n") != std::string::npos;
        EXPECT_EQ(statistics, std::string(p.name) == "0.8") << o.console;
        if (statistics) {
            EXPECT_NE(o.console.find("\nBuffersize: 512 Bytes.\nTime used: "), std::string::npos);
        }

        const Bytes out = t.readFile("out.dvi");
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[0], 247); // pre
        EXPECT_EQ(out[1], 2);
        EXPECT_EQ(out.size() % 4, 0u);
        EXPECT_EQ(out.back(), 223);
    }
}

// A run that does not end complete leaves the output's name as it was: the old file as it
// was, or no file, and no other new file.
TEST(EndToEnd, AFailedRunLeavesTheOutputAsItWas) {
    DviBuilder b;
    Bytes badMagnification = b.pre().page(1).finish();
    patchS32(badMagnification, b.postPosition() + 13, 0);
    const Bytes oldOutput = patternBytes(300);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {"a fatal error in the postamble", {"1:0", "bad.dvi", "out.dvi"}, 1},
        {"a mistyped layout", {"2:x", "in.dvi", "out.dvi"}, 1},
        {"a unit that is not one", {"2:0,1(5.5xx,0in)", "in.dvi", "out.dvi"}, 2},
        {"a page that is not there", {"[#99]1:0", "in.dvi", "out.dvi"}, 1},
        {"a missing input", {"2:0", "missing.dvi", "out.dvi"}, 1},
    };
    for (const Program& p : programs) {
        for (const auto& c : cases) {
            for (const bool old : {false, true}) {
                SCOPED_TRACE(std::string(p.name) + ", " + c.name + (old ? ", old output" : ""));
                TempFolder t;
                t.writeFile("in.dvi", threePages());
                t.writeFile("bad.dvi", badMagnification);
                if (old) t.writeFile("out.dvi", oldOutput);
                const std::vector<std::string> before = t.names();
                const Outcome o = runInFolder(p.path, t.path("."), c.arguments);
                EXPECT_EQ(o.exitCode, c.exitCode) << o.console;
                EXPECT_EQ(t.names(), before);
                if (old) {
                    EXPECT_EQ(t.readFile("out.dvi"), oldOutput);
                }
            }
        }
    }
}

TEST(EndToEnd, ACompleteRunReplacesTheOldOutputKeepingItsPermissionBits) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        t.writeFile("in.dvi", threePages());
        t.writeFile("out.dvi", patternBytes(300));
        std::filesystem::permissions(t.path("out.dvi"), std::filesystem::perms(0640));
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0", "in.dvi", "out.dvi"});
        EXPECT_EQ(o.exitCode, 0) << o.console;
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
        EXPECT_TRUE(listDvi(t.readFile("out.dvi")).ok);
#if !defined(_WIN32) // Windows keeps an access list, not these bits
        EXPECT_EQ(std::filesystem::status(t.path("out.dvi")).permissions(),
                  std::filesystem::perms(0640));
#endif
    }
}

TEST(EndToEnd, TheNullDeviceIsAnOutput) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        t.writeFile("in.dvi", threePages());
#if defined(_WIN32)
        const char* nullDevice = "NUL";
#else
        const char* nullDevice = "/dev/null";
#endif
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0", "in.dvi", nullDevice});
        EXPECT_EQ(o.exitCode, 0) << o.console;
        EXPECT_EQ(t.names(), std::vector<std::string>{"in.dvi"});
    }
}

#if !defined(_WIN32)
Bytes manyPages() {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= 3000; ++page)
        b.page(page, fntNum(0) + text("x"));
    return b.finish();
}
#endif

#if !defined(_WIN32)
// Bytes waiting in a pipe or FIFO.
int bytesWaiting(int d) {
    int n = 0;
    return ::ioctl(d, FIONREAD, &n) == 0 ? n : -1;
}

// Waits until the reading end holds at least count bytes: the program then waits on it.
bool waitForBytes(int d, int count) {
    for (int wait = 0; wait < 10000; ++wait) {
        if (bytesWaiting(d) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
#endif

#if !defined(_WIN32)
// The 0.8b program on in.dvi and out.dvi of the folder, its progress going to a small pipe
// that nobody reads: once the pipe holds 4096 bytes, the run waits on it with its output's new
// file written in part. sized is false where the system sets no pipe's size.
struct PausedRun {
    bool piped = false;
    bool sized = false;
    pid_t pid = -1;
    int progress = -1; // the pipe's reading end
};

PausedRun startPausedRun(const TempFolder& t) {
    PausedRun run;
    int pipeEnds[2];
    run.piped = ::pipe(pipeEnds) == 0;
    if (!run.piped) return run;
    run.sized = ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096) >= 0;
    if (!run.sized) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return run;
    }
    run.pid = startInFolder(FOLIMAR_0_8B_PATH, t.path("."), {"1:0", "in.dvi", "out.dvi"},
                            pipeEnds[1], false);
    ::close(pipeEnds[1]);
    run.progress = pipeEnds[0];
    return run;
}

// The progress text from the pipe until the run ends, the pipe closed after it.
std::string drainProgress(PausedRun& run) {
    std::string console;
    char piece[4096];
    for (ssize_t got; (got = ::read(run.progress, piece, sizeof piece)) > 0;)
        console.append(piece, static_cast<std::size_t>(got));
    ::close(run.progress);
    return console;
}
#endif

// The program is stopped by a signal while it waits on a full progress pipe, its output's
// new file written in part: the name is as it was, and nothing of the run is left, even after
// a kill that no handler sees.
TEST(EndToEnd, ASignalMidRunLeavesTheOutputAsItWas) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX signals; Windows has Ctrl+C events instead";
#else
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGXCPU, SIGALRM,
                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGKILL};
    for (const int signal : signals) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (old ? ", old output" : ""));
            TempFolder t;
            t.writeFile("in.dvi", manyPages());
            if (old) t.writeFile("out.dvi", patternBytes(300));
            const std::vector<std::string> before = t.names();
            // A small pipe, never read: the progress text fills it long before the end.
            PausedRun run = startPausedRun(t);
            ASSERT_TRUE(run.piped);
            if (!run.sized) GTEST_SKIP() << "no F_SETPIPE_SZ";
            ASSERT_GT(run.pid, 0);
            EXPECT_TRUE(waitForBytes(run.progress, 4096)) << "the progress pipe never filled";
            ::kill(run.pid, signal);
            EXPECT_EQ(exitCodeOf(run.pid), 128 + signal);
            ::close(run.progress);
            EXPECT_EQ(t.names(), before);
            if (old) {
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
            }
        }
    }
#endif
}

// A folder put at the output's name while the run writes: the commit refuses to replace it,
// the folder stays as it is, and nothing of the run is left beside it.
TEST(EndToEnd, AFolderPutAtTheNameMidRunStaysAndNothingIsLeft) {
#if defined(_WIN32)
    GTEST_SKIP() << "a pipe of a set size";
#else
    TempFolder t;
    t.writeFile("in.dvi", manyPages());
    t.writeFile("out.dvi", patternBytes(300));
    PausedRun run = startPausedRun(t);
    ASSERT_TRUE(run.piped);
    if (!run.sized) GTEST_SKIP() << "no F_SETPIPE_SZ";
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(waitForBytes(run.progress, 4096)) << "the progress pipe never filled";
    std::filesystem::remove(t.path("out.dvi"));
    std::filesystem::create_directory(t.path("out.dvi"));
    t.writeFile("out.dvi/kept", patternBytes(10));
    const std::string console = drainProgress(run);
    EXPECT_EQ(exitCodeOf(run.pid), 1);
    EXPECT_TRUE(console.ends_with("FOLIMAR: ! can't close the output file (fatal).\n"))
        << console.substr(console.size() > 200 ? console.size() - 200 : 0);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
    EXPECT_TRUE(std::filesystem::is_directory(t.path("out.dvi")));
    EXPECT_EQ(t.readFile("out.dvi/kept"), patternBytes(10));
#endif
}

// Another program changes the input while a run reads it through the system's view: cut, made
// longer or rewritten in place, the run ends with the message for a changed input, never a
// crash, and the old output stays.
TEST(EndToEnd, AnInputChangedUnderTheRunIsReportedNeverACrash) {
#if defined(_WIN32)
    GTEST_SKIP() << "a pipe of a set size";
#else
    const struct {
        const char* name;
        void (*change)(const std::string& path);
    } cases[] = {
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 100); }},
        {"made longer",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) + 5000);
         }},
        {"rewritten in place",
         [](const std::string& path) {
             const int d = ::open(path.c_str(), O_WRONLY);
             const Bytes zeros(std::filesystem::file_size(path) - 1000);
             EXPECT_EQ(::pwrite(d, zeros.data(), zeros.size(), 1000),
                       static_cast<ssize_t>(zeros.size()));
             ::close(d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        t.writeFile("in.dvi", manyPages());
        t.writeFile("out.dvi", patternBytes(300));
        PausedRun run = startPausedRun(t);
        ASSERT_TRUE(run.piped);
        if (!run.sized) GTEST_SKIP() << "no F_SETPIPE_SZ";
        ASSERT_GT(run.pid, 0);
        EXPECT_TRUE(waitForBytes(run.progress, 4096)) << "the progress pipe never filled";
        c.change(t.path("in.dvi"));
        const std::string console = drainProgress(run);
        EXPECT_EQ(exitCodeOf(run.pid), 1);
        EXPECT_TRUE(console.ends_with("FOLIMAR: ! input file changed during the run (fatal).\n"))
            << console.substr(console.size() > 200 ? console.size() - 200 : 0);
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
        EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
    }
#endif
}

// A signal while the program waits on a FIFO output: the console text held for a file still
// reaches it. A file grown past ulimit -f fails its write, with the usual message and clean-up.
TEST(EndToEnd, ASignalOrAFileSizeLimitStillEndsTheRunWithItsConsoleText) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX signals and limits";
#else
    {
        SCOPED_TRACE("SIGTERM, the console to a file");
        TempFolder t;
        t.writeFile("in.dvi", manyPages());
        ASSERT_EQ(::mkfifo(t.path("out.dvi").c_str(), 0600), 0);
        // Held open and never read: the program's writes stop once the FIFO is full.
        const int fifo = ::open(t.path("out.dvi").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        const int console = ::open(t.path("console.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(console, 0);
        const pid_t pid = startInFolder(FOLIMAR_0_8B_PATH, t.path("."),
                                        {"1:0", "in.dvi", "out.dvi"}, console, false);
        ::close(console);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitForBytes(fifo, 16384)) << "nothing reached the FIFO";
        ::kill(pid, SIGTERM);
        EXPECT_EQ(exitCodeOf(pid), 128 + SIGTERM);
        ::close(fifo);
        const Bytes text = t.readFile("console.txt");
        EXPECT_NE(std::string(text.begin(), text.end()).find("This is Folimar 0.8b"),
                  std::string::npos);
    }
    // The limit stops the output in one of the buffers that wait to be written together, or at
    // the start of one: the console ends as it stood when that buffer filled, as the in-memory
    // system's full disk shows it. The shell counts the limit in blocks of 512 bytes.
    for (const int blocks : {16, 64, 80}) {
        SCOPED_TRACE("ulimit -f " + std::to_string(blocks));
        TempFolder t;
        t.writeFile("in.dvi", manyPages());
        t.writeFile("out.dvi", patternBytes(300));
        const std::string command = "ulimit -f " + std::to_string(blocks) + " && exec '" +
                                    FOLIMAR_0_8B_PATH + "' 1:0 in.dvi out.dvi";
        const Outcome o = runInFolder("/bin/sh", t.path("."), {"-c", command});
        EXPECT_EQ(o.exitCode, 1) << o.console;
        EXPECT_TRUE(o.console.ends_with("FOLIMAR: ! error writing output file (fatal).\n"))
            << o.console;
        EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
        EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));

        TestRun modelled(Edition::v0_8b);
        modelled.writeFile("in.dvi", manyPages());
        modelled.platform.diskFullAt = static_cast<std::size_t>(blocks) * 512;
        EXPECT_EQ(modelled.runProgram({"1:0", "in.dvi", "out.dvi"}), 1);
        EXPECT_EQ(o.console, modelled.platform.console);
    }
#endif
}

// Closed standard streams and a progress pipe no one reads: the output is complete and valid.
TEST(EndToEnd, ClosedStandardStreamsAndAClosedPipeStillGiveAValidOutput) {
#if defined(_WIN32)
    GTEST_SKIP() << "closed POSIX descriptors and SIGPIPE";
#else
    const struct {
        const char* name;
        bool closeInput;
        bool closeOutput; // else a pipe whose reading end is closed
    } cases[] = {
        {"standard input and output closed", true, true},
        {"standard output closed", false, true},
        {"a closed progress pipe", false, false},
    };
    for (const Program& p : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ", " + c.name);
            TempFolder t;
            t.writeFile("in.dvi", manyPages());
            int pipeEnds[2] = {-1, -1};
            if (!c.closeOutput) {
                ASSERT_EQ(::pipe(pipeEnds), 0);
                ::close(pipeEnds[0]);
            }
            const pid_t pid = startInFolder(p.path, t.path("."), {"2:0", "in.dvi", "out.dvi"},
                                            pipeEnds[1], c.closeInput);
            if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(exitCodeOf(pid), 0);
            const DviListing listing = listDvi(t.readFile("out.dvi"));
            EXPECT_TRUE(listing.ok) << listing.error;
            EXPECT_EQ(t.names(), (std::vector<std::string>{"in.dvi", "out.dvi"}));
        }
    }
#endif
}

// File names in any script, and the console's lines ending as the system's do.
TEST(EndToEnd, NamesInAnyScriptAndTheSystemsLineEnds) {
    const std::string input = "\xD0\xB6\xD1\x83\xD0\xBA.dvi";  // a Cyrillic name
    const std::string output = "\xE6\x97\xA5\xE6\x9C\xAC.dvi"; // a Japanese name
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        t.writeFile(input, threePages());
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0", input, output});
        EXPECT_EQ(o.exitCode, 0) << o.console;
        EXPECT_TRUE(listDvi(t.readFile(output)).ok);
        EXPECT_EQ(t.names(), (std::vector<std::string>{input, output}));
        const auto lines = std::count(o.raw.begin(), o.raw.end(), '\n');
        const auto carriageReturns = std::count(o.raw.begin(), o.raw.end(), '\r');
        EXPECT_GT(lines, 3);
        // Into a pipe the console is UTF-8 on every system.
        EXPECT_NE(o.raw.find(ruleLine()), std::string::npos);
#if defined(_WIN32)
        EXPECT_EQ(carriageReturns, lines); // CR LF
        EXPECT_EQ(o.raw.find("\n\r"), std::string::npos);
#else
        EXPECT_EQ(carriageReturns, 0);
#endif
    }
}

} // namespace
} // namespace folimar::test
