// When two statuses are of one file: a FUSE view or an overlay shows a file of another device
// under a device of its own, and the checks of the outputs against the input must see
// through it.

#if !defined(_WIN32)
#include "platform/posix_output.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace folimar::test {
namespace {

TEST(SameFileSeen, ThroughAViewOnlyTheWholeStatusTellsOneFile) {
    struct stat file {};
    file.st_dev = 1;
    file.st_ino = 77;
    file.st_size = 1000;
    file.st_mtim = {100, 5};
    file.st_ctim = {200, 7};
    const auto changed = [&](auto change) {
        struct stat other = file;
        change(other);
        return other;
    };
    const struct {
        const char* name;
        struct stat other;
        bool same;
    } cases[] = {
        {"itself", file, true},
        {"the same inode, its status since changed", changed([](struct stat& s) {
             s.st_size = 5;
             s.st_ctim.tv_nsec = 8;
         }),
         true},
        {"another inode of the device", changed([](struct stat& s) { s.st_ino = 78; }), false},
        {"a view: another device, the whole status the same",
         changed([](struct stat& s) { s.st_dev = 2; }), true},
        {"another device, another size", changed([](struct stat& s) {
             s.st_dev = 2;
             s.st_size = 999;
         }),
         false},
        {"another device, changed a nanosecond apart", changed([](struct stat& s) {
             s.st_dev = 2;
             s.st_ctim.tv_nsec = 8;
         }),
         false},
        {"another device, modified a nanosecond apart", changed([](struct stat& s) {
             s.st_dev = 2;
             s.st_mtim.tv_nsec = 6;
         }),
         false},
        {"another device, another inode number", changed([](struct stat& s) {
             s.st_dev = 2;
             s.st_ino = 78;
         }),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameFileSeen(file, c.other), c.same);
        EXPECT_EQ(sameFileSeen(c.other, file), c.same);
    }
}

} // namespace
} // namespace folimar::test
#endif
