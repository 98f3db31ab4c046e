// A run stopped dead at each step of its outputs' preparing, publishing and discarding, in
// turn: each name then holds its old file or its new one, never a part of either, and no
// hidden file outlives the next run in the folder. On the real system through the program
// itself, stopped from inside as a kill would stop it, and on the in-memory platform.

#include "platform/commit_steps.hpp"
#include "tests/driver/program_runner.hpp"
#include "tests/driver/test_run.hpp"
#include "tests/platform/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace folimar::test {
namespace {

namespace fs = std::filesystem;

const Bytes oldOutput = patternBytes(1000);
const Bytes oldPicture = patternBytes(700);

struct Scenario {
    const char* name;
    bool oldFiles;  // an old output and an old picture stand at the names
    bool preview;   // the run also draws a picture
    bool completes; // else it fails after its outputs are prepared, and discards them
    bool inPlace;   // --in-place: a kill in the copy leaves the old output incomplete
};

constexpr Scenario scenarios[] = {
    {"onto new names", false, false, true, false},
    {"over an old output", true, false, true, false},
    {"onto new names, with a picture", false, true, true, false},
    {"over an old output and picture", true, true, true, false},
    {"a failed run over old files", true, true, false, false},
    {"a failed run onto new names", false, true, false, false},
    {"in place over an old output and picture", true, true, true, true},
};

std::vector<std::string> argumentsOf(const Scenario& s, bool completes) {
    std::vector<std::string> arguments;
    if (s.inPlace) arguments.push_back("--in-place");
    if (s.preview) arguments.push_back("--preview=pic.svg");
    arguments.insert(arguments.end(), {completes ? "2:0" : "[#999]2:0", "in.dvi", "out.dvi"});
    return arguments;
}

std::vector<std::string> expectedNames(const Scenario& s, bool published) {
    std::vector<std::string> names{"in.dvi"};
    if (s.oldFiles || published) names.push_back("out.dvi");
    if (s.preview && (s.oldFiles || published)) names.push_back("pic.svg");
    return names;
}

// A folder for one stopped run: a plain one, or a FUSE view of one (bindfs), where files have
// no unnamed form and the run's new files have a name of their own from the start.
class CrashFolder {
  public:
    explicit CrashFolder(bool view) {
        if (!view) return;
        fs::create_directory(t_.path("real"));
        fs::create_directory(t_.path("view"));
        mounted_ = runInFolder("/usr/bin/bindfs", t_.path("."), {"real", "view"}).exitCode == 0;
    }
    ~CrashFolder() {
        if (mounted_) (void)runInFolder("/usr/bin/fusermount", t_.path("."), {"-u", "view"});
    }
    CrashFolder(const CrashFolder&) = delete;
    CrashFolder& operator=(const CrashFolder&) = delete;

    bool usable(bool view) const { return !view || mounted_; }
    fs::path folder() const { return mounted_ ? t_.path("view") : t_.path("."); }
    void writeFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream(folder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const std::string& name) const { return fs::exists(folder() / name); }
    Bytes readFile(const std::string& name) const {
        std::ifstream in(folder() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> names() const { return t_.settledNames(mounted_ ? "view" : "."); }

  private:
    TempFolder t_;
    bool mounted_ = false;
};

// The files a complete run of the scenario makes, as the program makes them.
struct Made {
    Bytes output;
    Bytes picture;
};

Made madeBy(const Scenario& s) {
    TempFolder t;
    t.writeFile("in.dvi", textPages(6));
    const Outcome o = runInFolder(FOLIMAR_0_8B_PATH, t.path("."), argumentsOf(s, true));
    EXPECT_EQ(o.exitCode, 0) << o.console;
    return {t.readFile("out.dvi"), s.preview ? t.readFile("pic.svg") : Bytes{}};
}

// Files: a CrashFolder on the real system, a TestRun on the in-memory platform.
template <typename Files>
void expectOldOrNew(const Files& t, const std::string& name, const Bytes& old, const Bytes& made,
                    bool hadOld) {
    if (!t.exists(name)) {
        EXPECT_FALSE(hadOld) << name << " is gone";
        return;
    }
    const Bytes now = t.readFile(name);
    EXPECT_TRUE(now == made || (hadOld && now == old))
        << name << " holds " << now.size() << " bytes of neither file";
}

void stopAtEveryStep(bool view) {
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const Made made = madeBy(s);
        int stopped = 0;
        for (int step = 1; step < 200; ++step) {
            SCOPED_TRACE("stopped at step " + std::to_string(step));
            const CrashFolder t(view);
            if (!t.usable(view)) GTEST_SKIP() << "bindfs cannot mount here";
            t.writeFile("in.dvi", textPages(6));
            if (s.oldFiles) {
                t.writeFile("out.dvi", oldOutput);
                if (s.preview) t.writeFile("pic.svg", oldPicture);
            }
            std::vector<std::string> arguments{std::to_string(step)};
            for (const std::string& a : argumentsOf(s, s.completes))
                arguments.push_back(a);
            const Outcome o = runInFolder(FOLIMAR_CRASH_RUN_PATH, t.folder(), arguments);
            // Killed: no exit of its own on POSIX, the status of the kill on Windows.
            if (o.exitCode != -1 && o.exitCode != 137) {
                // Fewer steps than this: the run ended as the program ends.
                EXPECT_EQ(o.exitCode, s.completes ? 0 : 1) << o.console;
                break;
            }
            ++stopped;
            if (!s.inPlace) {
                expectOldOrNew(t, "out.dvi", oldOutput, made.output, s.oldFiles);
                if (s.preview) expectOldOrNew(t, "pic.svg", oldPicture, made.picture, s.oldFiles);
            }
            if (!s.completes) {
                EXPECT_EQ(t.readFile("out.dvi"), s.oldFiles ? oldOutput : Bytes{});
            }
            // The next run in the folder clears what the stopped one left.
            const Outcome next = runInFolder(FOLIMAR_0_8B_PATH, t.folder(), argumentsOf(s, true));
            EXPECT_EQ(next.exitCode, 0) << next.console;
            EXPECT_EQ(t.names(), expectedNames(s, true));
            EXPECT_EQ(t.readFile("out.dvi"), made.output);
        }
        EXPECT_GT(stopped, 0) << "no step was passed";
    }
}

TEST(CrashTest, AKillAtAnyStepOfTheCommitLeavesOldOrNewAndNothingElse) {
    stopAtEveryStep(false);
}

TEST(CrashTest, AKillAtAnyStepInAFuseViewLeavesOldOrNewAndNothingElse) {
#if defined(_WIN32)
    GTEST_SKIP() << "FUSE is a POSIX file system";
#else
    if (::geteuid() != 0 || ::access("/usr/bin/bindfs", X_OK) != 0 ||
        ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    stopAtEveryStep(true);
#endif
}

// The same on the in-memory platform, whose outputs have a name of their own for the whole
// run as on a file system without unnamed files.
MemoryPlatform* stoppedPlatform = nullptr;
int stopStep = 0;
struct StoppedDead {};

void stopDeadAt(int step) {
    if (step != stopStep) return;
    stoppedPlatform->stopDead();
    throw StoppedDead{};
}

TEST(CrashTest, TheMemoryPlatformStoppedAtAnyStepLeavesOldOrNew) {
    for (const Scenario& s : scenarios) {
        if (s.inPlace) continue;
        SCOPED_TRACE(s.name);
        Bytes madeOutput;
        Bytes madePicture;
        {
            TestRun t(Edition::v0_8b);
            t.writeFile("in.dvi", textPages(6));
            ASSERT_EQ(t.runProgram(argumentsOf(s, true)), 0) << t.platform.console;
            madeOutput = t.readFile("out.dvi");
            madePicture = t.readFile("pic.svg");
        }
        int stopped = 0;
        for (int step = 1; step < 200; ++step) {
            SCOPED_TRACE("stopped at step " + std::to_string(step));
            TestRun t(Edition::v0_8b);
            t.writeFile("in.dvi", textPages(6));
            if (s.oldFiles) {
                t.writeFile("out.dvi", oldOutput);
                if (s.preview) t.writeFile("pic.svg", oldPicture);
            }
            stoppedPlatform = &t.platform;
            stopStep = step;
            commitSteps = {stopDeadAt, 0};
            bool dead = false;
            int exitCode = -1;
            try {
                exitCode = t.runProgram(argumentsOf(s, s.completes));
            } catch (const StoppedDead&) {
                dead = true;
            }
            commitSteps = {};
            if (!dead) {
                EXPECT_EQ(exitCode, s.completes ? 0 : 1) << t.platform.console;
                break;
            }
            ++stopped;
            t.platform.endProcess();
            expectOldOrNew(t, "out.dvi", oldOutput, madeOutput, s.oldFiles);
            if (s.preview) expectOldOrNew(t, "pic.svg", oldPicture, madePicture, s.oldFiles);
            // The next run, a process of its own, on what the stopped one left.
            t.run = std::make_unique<folimar::Run>(Edition::v0_8b, t.platform);
            ASSERT_EQ(t.runProgram(argumentsOf(s, true)), 0) << t.platform.console;
            EXPECT_EQ(t.platform.fileNames(), expectedNames(s, true));
            EXPECT_EQ(t.readFile("out.dvi"), madeOutput);
        }
        EXPECT_GT(stopped, 0);
    }
}

} // namespace
} // namespace folimar::test
