#pragma once
// When two names lead to one file. A file system may give each spelling of a name its own
// inode number while the spellings still name one file (a FAT file system through FUSE); such
// files are told apart by their resolved paths, which then differ only in letter case.

#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

struct FileIdentity {
    std::string path; // resolved: no link in it
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    // The folder lists this spelling and the other as entries of their own: two files.
    bool spellingsApart = false;
};

// FAT keeps modification times in steps of two seconds: two spellings of one file there may
// report times that far apart.
inline constexpr std::int64_t coarsestModifiedStep = 2'000'000'000;

// The same device and inode; or paths that differ only in the case of ASCII letters, on the
// same device, with the same size and modification times within the coarsest step, where no
// folder lists the two spellings apart.
bool isOneFile(const FileIdentity& a, const FileIdentity& b);

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace folimar
