// The built programs, started in a folder of their own.

#include "tests/support/disk_run.hpp"
#include "tests/support/dvi_lister.hpp"
#include "tests/support/test_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace folimar::test {
namespace {

struct Outcome {
    std::string console;
    int exitCode = -1;
};

// Starts the program in the folder with its standard output on outFd (-1: closed), and its
// standard input closed when asked; returns its process id, or -1.
pid_t startInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments, int outFd, bool closeInput) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (closeInput) posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    if (outFd < 0) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, outFd);
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program with these arguments in the folder; its standard output is captured.
Outcome runInFolder(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& arguments) {
    Outcome outcome;
    int out[2];
    if (::pipe(out) != 0) return outcome;
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC); // the reading end stays with the test
    const pid_t pid = startInFolder(program, folder, arguments, out[1], false);
    ::close(out[1]);
    if (pid > 0) {
        char chunk[4096];
        for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
            outcome.console.append(chunk, static_cast<std::size_t>(got));
        const int code = exitCodeOf(pid);
        if (code < 128) outcome.exitCode = code;
    }
    ::close(out[0]);
    return outcome;
}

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
        EXPECT_EQ(std::filesystem::status(t.path("out.dvi")).permissions(),
                  std::filesystem::perms(0640));
    }
}

TEST(EndToEnd, TheNullDeviceIsAnOutput) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        TempFolder t;
        t.writeFile("in.dvi", threePages());
        const Outcome o = runInFolder(p.path, t.path("."), {"2:0", "in.dvi", "/dev/null"});
        EXPECT_EQ(o.exitCode, 0) << o.console;
        EXPECT_EQ(t.names(), std::vector<std::string>{"in.dvi"});
    }
}

Bytes manyPages() {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= 3000; ++page)
        b.page(page, fntNum(0) + text("x"));
    return b.finish();
}

// The program is stopped by a signal while it waits on a full progress pipe, its output's
// new file written in part: the name is as it was, and the new file is gone.
TEST(EndToEnd, ASignalMidRunLeavesTheOutputAsItWas) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int signal : signals) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (old ? ", old output" : ""));
            TempFolder t;
            t.writeFile("in.dvi", manyPages());
            if (old) t.writeFile("out.dvi", patternBytes(300));
            const std::vector<std::string> before = t.names();
            int pipeEnds[2];
            ASSERT_EQ(::pipe(pipeEnds), 0);
            // A small pipe, never read: the progress text fills it long before the end.
            if (::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096) < 0) GTEST_SKIP() << "no F_SETPIPE_SZ";
            const pid_t pid = startInFolder(FOLIMAR_0_8B_PATH, t.path("."),
                                            {"1:0", "in.dvi", "out.dvi"}, pipeEnds[1], false);
            ::close(pipeEnds[1]);
            ASSERT_GT(pid, 0);
            bool midRun = false;
            for (int wait = 0; wait < 5000 && !midRun; ++wait) {
                for (const std::string& name : t.names())
                    midRun = midRun || name.starts_with(".folimar-");
                if (!midRun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(midRun) << "no new file seen";
            ::kill(pid, signal);
            EXPECT_EQ(exitCodeOf(pid), 128 + signal);
            ::close(pipeEnds[0]);
            EXPECT_EQ(t.names(), before);
            if (old) {
                EXPECT_EQ(t.readFile("out.dvi"), patternBytes(300));
            }
        }
    }
}

// Closed standard streams and a progress pipe no one reads: the output is complete and valid.
TEST(EndToEnd, ClosedStandardStreamsAndAClosedPipeStillGiveAValidOutput) {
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
}

} // namespace
} // namespace folimar::test
