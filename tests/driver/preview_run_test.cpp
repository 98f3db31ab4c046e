// The picture that --preview writes, as a whole run puts it in place: only a complete run
// writes it, under the name given, and its own failures leave both files as they were.

#include "tests/driver/test_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

// Pages of "x", the first with the papersize special of A4.
Bytes a4Pages(int count) {
    DviBuilder b;
    b.pre().fntDef(0, "cmr10");
    for (int page = 1; page <= count; ++page)
        b.page(page,
               (page == 1 ? special("papersize=210mm,297mm") : Bytes{}) + fntNum(0) + text("x"));
    return b.finish();
}

TEST(Preview, OnlyACompleteRunWritesThePicture) {
    const Bytes old = patternBytes(40);
    const struct {
        const char* name;
        std::string layout;
        int exitCode;
    } cases[] = {
        {"a complete run", "2:0,1(210mm,0mm)", 0},
        {"a page not found", "[#9]1:0", 1},
        {"a unit that is not one", "2:0,1(5.5xx,0in)", 2},
    };
    for (const auto& c : cases) {
        for (const bool hadOne : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hadOne ? ", an old picture" : ""));
            TestRun t;
            t.writeFile("in.dvi", a4Pages(2));
            if (hadOne) t.writeFile("p.svg", old);
            const std::vector<std::string> before = t.platform.fileNames();
            EXPECT_EQ(t.runProgram({"--preview=p.svg", c.layout, "in.dvi", "out.dvi"}), c.exitCode)
                << t.platform.console;
            if (c.exitCode != 0) {
                EXPECT_EQ(t.platform.fileNames(), before);
                if (hadOne) {
                    EXPECT_EQ(t.readFile("p.svg"), old);
                }
                continue;
            }
            const Bytes svg = t.readFile("p.svg");
            EXPECT_TRUE(std::string(svg.begin(), svg.end()).ends_with("</svg>\n"));
            EXPECT_EQ(t.platform.fileNames(),
                      (std::vector<std::string>{"in.dvi", "out.dvi", "p.svg"}));
        }
    }
}

// A picture named as the test system would name its own new file, which the fuzzer found: the
// picture is written under that name like any other.
TEST(Preview, ANameLikeANewFileOfItsOwnIsWritten) {
    TestRun t;
    t.writeFile("in.dvi", a4Pages(2));
    EXPECT_EQ(t.runProgram({"--preview=.folimar-1", "1:0", "in.dvi", "out.dvi"}), 0)
        << t.platform.console;
    const Bytes svg = t.readFile(".folimar-1");
    EXPECT_TRUE(std::string(svg.begin(), svg.end()).ends_with("</svg>\n"));
    EXPECT_EQ(t.platform.fileNames(),
              (std::vector<std::string>{".folimar-1", "in.dvi", "out.dvi"}));
}

// The picture's own failures name it, and leave both files as they were: the picture and the
// output are put in place together or not at all, so a fatal message always means that both
// are as they were.
TEST(Preview, ItsFailuresNameItAndLeaveTheOutputAsItWas) {
    const Bytes oldOutput = patternBytes(40);
    const Bytes oldPicture = patternBytes(30);
    const struct {
        const char* name;
        std::string preview;
        std::optional<int> shortWriteAt; // the output's one write is 0, the picture's 1
        const char* failCommitOf;
        bool stopPending;
        const char* message; // nullptr: ends with exit code 130 and no message
    } cases[] = {
        {"a folder that is not there", "none/p.svg", std::nullopt, "", false,
         "! can't open preview file"},
        {"written short", "p.svg", 1, "", false, "! error writing preview file"},
        // The output is in place by then, and goes back.
        {"its commit fails", "p.svg", std::nullopt, "p.svg", false,
         "! can't close the preview file"},
        {"the output's commit fails", "p.svg", std::nullopt, "out.dvi", false,
         "! can't close the output file"},
        {"a stop before the commit", "p.svg", std::nullopt, "", true, nullptr},
        // The name of the output's new file, which the fuzzer found.
        {"the output's new file", ".folimar-0", std::nullopt, "", false,
         "! preview file is the output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun t;
        t.writeFile("in.dvi", a4Pages(2));
        t.writeFile("out.dvi", oldOutput);
        t.writeFile("p.svg", oldPicture);
        t.platform.unwritable = {"none/p.svg"};
        t.platform.shortWriteAt = c.shortWriteAt;
        t.platform.failCommitOf = c.failCommitOf;
        t.platform.stopPending = c.stopPending;
        const std::vector<std::string> before = t.platform.fileNames();
        const int exitCode = t.runProgram({"--preview=" + c.preview, "1:0", "in.dvi", "out.dvi"});
        if (c.message != nullptr) {
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(t.platform.console.ends_with(fatalLine(c.message))) << t.platform.console;
        } else {
            EXPECT_EQ(exitCode, 130);
            EXPECT_EQ(t.platform.console.find("(fatal)"), std::string::npos);
        }
        EXPECT_EQ(t.platform.fileNames(), before);
        EXPECT_EQ(t.readFile("out.dvi"), oldOutput);
        EXPECT_EQ(t.readFile("p.svg"), oldPicture);
    }
}

} // namespace
} // namespace folimar::test
