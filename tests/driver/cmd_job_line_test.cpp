// The Windows programs in cmd.exe: the job's line, pasted into cmd /c, makes the same file byte
// for byte, and a layout in single quotes, which cmd.exe passes on, is named as the cause.
// Under a POSIX shell the line's single quotes are tested by the print job tests.

#include "tests/driver/program_runner.hpp"
#include "tests/driver/sheet_render.hpp"
#include "tests/platform/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

#if defined(_WIN32)
// The line after "Job: ", as shown.
std::string jobLineOf(const std::string& console) {
    const std::size_t start = console.find("Job: ");
    if (start == std::string::npos) return {};
    return console.substr(start + 5, console.find('\n', start) - start - 5);
}
#endif

TEST(CmdJobLine, PastedIntoCmdItMakesTheSameFile) {
#if !defined(_WIN32)
    GTEST_SKIP() << "cmd.exe is Windows's shell";
#else
    const struct {
        std::vector<std::string> options;
    } jobs[] = {
        {{"--booklet"}},
        {{"--nup=2", "--frame"}},
        {{"--nup=4", "--binding=right", "--margin=5mm", "[2..7]"}},
        {{"--nup=2", "[!-1..!-4,*,1]"}}, // '!' and '*' stay as they are
        {{"--booklet=4", "--creep=0.5mm", "--side=back"}},
        {{"--nup=3x2", "--gap=2mm", "--marks", "--margin=1cm", "[1__5]"}},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.options.front());
        TempFolder t;
        t.writeFile("in.dvi", ruledDocument(8, 210, 297, "papersize=210mm,297mm"));
        // The program by its own name, as a user who has its folder on PATH calls it.
        std::filesystem::copy_file(FOLIMAR_0_8B_PATH, t.path("folimar-0.8b.exe"));
        std::vector<std::string> arguments = job.options;
        arguments.insert(arguments.end(), {"in.dvi", "job.dvi"});
        const Outcome made = runInFolder(FOLIMAR_0_8B_PATH, t.path("."), arguments);
        ASSERT_EQ(made.exitCode, 0) << made.console;
        const std::string line = jobLineOf(made.console);
        ASSERT_FALSE(line.empty()) << made.console;
        EXPECT_EQ(line.find('\''), std::string::npos) << line;

        const Outcome pasted =
            runThroughCmd("folimar-0.8b " + line + " in.dvi pasted.dvi", t.path("."));
        ASSERT_EQ(pasted.exitCode, 0) << line << "\n" << pasted.console;
        EXPECT_EQ(t.readFile("pasted.dvi"), t.readFile("job.dvi")) << line;
    }
#endif
}

TEST(CmdJobLine, ALayoutInSingleQuotesIsNamedAsTheCause) {
#if !defined(_WIN32)
    GTEST_SKIP() << "a POSIX shell strips the quotes";
#else
    TempFolder t;
    t.writeFile("in.dvi", ruledDocument(2, 210, 297, "papersize=210mm,297mm"));
    std::filesystem::copy_file(FOLIMAR_0_8B_PATH, t.path("folimar-0.8b.exe"));
    const Outcome o = runThroughCmd("folimar-0.8b '2:0,1(210mm,0mm)' in.dvi out.dvi", t.path("."));
    EXPECT_EQ(o.exitCode, 1) << o.console;
    EXPECT_NE(o.console.find("! the layout starts with a single quote, which cmd.exe does not "
                             "strip: quote it with double quotes"),
              std::string::npos)
        << o.console;
    EXPECT_FALSE(t.exists("out.dvi"));
#endif
}

} // namespace
} // namespace folimar::test
