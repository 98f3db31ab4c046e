// The last line of defence against an alias of the input: after the commit, the input's name
// is checked once more, and the input's bytes written back when the output landed on it.

#if !defined(_WIN32)
#include "platform/posix_output.hpp"
#include "tests/platform/temp_folder.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace folimar::test {
namespace {

TEST(RestoreInput, OnlyTheCommittedFileAtTheInputsNameIsUndone) {
    const Bytes input = patternBytes(70000);
    const Bytes output = patternBytes(300);
    const struct {
        const char* name;
        bool replaced;    // the input's name leads to another file now
        bool byTheOutput; // and it holds the output's bytes
        bool restored;
    } cases[] = {
        {"the name still leads to the input", false, false, false},
        {"the output landed on the input through an alias", true, true, true},
        {"another program put a new input there", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        t.writeFile("in.dvi", input);
        t.writeFile("out.dvi", output);
        t.writeFile("new.dvi", patternBytes(301));
        const std::string in = t.path("in.dvi").string();
        const int inputFd = ::open(in.c_str(), O_RDONLY);
        // What the commit held open: a view of the committed file, as another mount gives.
        const int committedFd = ::open(t.path("out.dvi").c_str(), O_RDONLY);
        ASSERT_GE(inputFd, 0);
        ASSERT_GE(committedFd, 0);
        if (c.replaced) {
            const Bytes now = c.byTheOutput ? output : patternBytes(301);
            t.writeFile("landed.dvi", now);
            ASSERT_EQ(std::rename(t.path("landed.dvi").c_str(), in.c_str()), 0);
        }
        EXPECT_EQ(restoreInputIfReplaced(inputFd, in, committedFd), c.restored);
        if (c.restored || !c.replaced) {
            EXPECT_EQ(t.readFile("in.dvi"), input);
        } else {
            EXPECT_EQ(t.readFile("in.dvi"), patternBytes(301));
        }
        ::close(inputFd);
        ::close(committedFd);
    }
}

} // namespace
} // namespace folimar::test
#endif
