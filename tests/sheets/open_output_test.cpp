// The names a whole copy refuses or takes for its output: a device as it is named, every name
// that leads to the input refused before anything is touched.

#include "tests/platform/temp_folder.hpp"
#include "tests/sheets/sheet_parts.hpp"
#include "tests/support/dvi_lister.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace folimar::test {
namespace {

Bytes onePageFile() {
    return DviBuilder{}.pre().fntDef(0, "cmr10").page(1, fntNum(0) + text("A")).finish();
}

// A device keeps its name: /dev/null, not /dev/null.dvi beside it.
TEST(OpenOutput, ADeviceIsWrittenAsItIsNamed) {
    SheetParts<> t;
    t.platform.devices = {"nul"};
    t.writeFile("in.dvi", onePageFile());
    ASSERT_EQ(t.copyFile("1:0", "in.dvi", "nul"), 0) << t.platform.console;
    EXPECT_EQ(t.platform.fileNames(), std::vector<std::string>{"in.dvi"});
    SheetParts<> u;
    u.writeFile("in.dvi", onePageFile());
    ASSERT_EQ(u.copyFile("1:0", "in.dvi", "nul"), 0) << u.platform.console;
    EXPECT_EQ(u.platform.fileNames(), (std::vector<std::string>{"in.dvi", "nul.dvi"}));
}

TEST(OpenOutput, RefusesEveryNameThatLeadsToTheInputBeforeTouchingIt) {
    const struct {
        const char* name;
        const char* input;   // the file holding the input
        const char* given;   // input argument
        const char* output;  // output argument
        const char* written; // the file written; nullptr: refused
    } cases[] = {
        {"the same name", "in.dvi", "in.dvi", "in.dvi", nullptr},
        {"through ./", "in.dvi", "in.dvi", "./in.dvi", nullptr},
        {"through a folder and ..", "in.dvi", "in.dvi", "sub/../in.dvi", nullptr},
#if !defined(_WIN32) // links need rights a Windows user may not have
        {"a symbolic link", "in.dvi", "in.dvi", "link.dvi", nullptr},
        {"a hard link", "in.dvi", "in.dvi", "hard.dvi", nullptr},
#endif
        {"the input found with .dvi, the output given without", "in.dvi", "in", "in", nullptr},
        {"a copy of the input", "in.dvi", "in.dvi", "copy.dvi", "copy.dvi"},
#if defined(_WIN32)
        // Names do not tell case apart: in.dvi is in.DVI.
        {"another letter case", "in.dvi", "in.dvi", "IN.DVI", nullptr},
        // Windows drops a name's trailing dots and spaces.
        {"a trailing dot", "in.dvi", "in.dvi", "in.dvi.", nullptr},
        {"a trailing space", "in.dvi", "in.dvi", "in.dvi ", nullptr},
        {"the input found with .DVI, the output given without", "in.DVI", "in", "in", nullptr},
#else
        {"a link to the copy", "in.dvi", "in.dvi", "copylink.dvi", "copy.dvi"},
        // The output's name gets .dvi in lower case: another file where case counts.
        {"the input found with .DVI, the output given without", "in.DVI", "in", "in", "in.dvi"},
#endif
    };
    const Bytes input = onePageFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTempFolder<SheetParts> t;
        t.writeFile(c.input, input);
        t.writeFile("copy.dvi", input);
        std::filesystem::create_directory(t.path("sub"));
#if !defined(_WIN32)
        std::filesystem::create_symlink(t.path(c.input), t.path("link.dvi"));
        std::filesystem::create_hard_link(t.path(c.input), t.path("hard.dvi"));
        std::filesystem::create_symlink(t.path("copy.dvi"), t.path("copylink.dvi"));
#endif
        const std::vector<std::string> before = t.names();

        const int exitCode = t.copyFile("1:0", t.pathText(c.given), t.pathText(c.output));
        EXPECT_EQ(t.readFile(c.input), input);
        if (c.written == nullptr) {
            EXPECT_EQ(t.names(), before);
            EXPECT_EQ(exitCode, 1);
            EXPECT_TRUE(
                t.platform.console.ends_with("FOLIMAR: ! output file is the input file (fatal).\n"))
                << t.platform.console;
        } else {
            EXPECT_EQ(exitCode, 0) << t.platform.console;
            const Bytes out = t.readFile(c.written);
            EXPECT_NE(out, input);
            const DviListing listing = listDvi(out);
            EXPECT_TRUE(listing.ok) << listing.error;
        }
    }
}

// The 8.3 short name of a long name leads to the same file.
TEST(OpenOutput, TheInputsShortNameIsTheInput) {
#if !defined(_WIN32)
    GTEST_SKIP() << "short names are Windows's";
#else
    InTempFolder<SheetParts> t;
    const Bytes input = onePageFile();
    t.writeFile("a long input name.dvi", input);
    wchar_t shortName[MAX_PATH];
    const std::wstring longName = t.path("a long input name.dvi").wstring();
    const DWORD n = GetShortPathNameW(longName.c_str(), shortName, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || longName == shortName)
        GTEST_SKIP() << "this file system gives no short names";
    const std::u8string shortUtf8 = std::filesystem::path(shortName).u8string();
    const std::string output(shortUtf8.begin(), shortUtf8.end());
    EXPECT_EQ(t.copyFile("1:0", t.pathText("a long input name.dvi"), output), 1);
    EXPECT_TRUE(t.platform.console.ends_with(fatalLine("! output file is the input file")))
        << t.platform.console;
    EXPECT_EQ(t.readFile("a long input name.dvi"), input);
#endif
}

} // namespace
} // namespace folimar::test
