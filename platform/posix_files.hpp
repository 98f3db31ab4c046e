#pragma once
// Open descriptors, and the names that lead to files, as the POSIX outputs and the checks of
// the input use them.

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace folimar {

// Closes a descriptor at the end of its scope unless it was handed on.
struct Descriptor {
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) (void)::close(fd);
    }
    int release() {
        const int d = fd;
        fd = -1;
        return d;
    }
    int fd;
};

// Repeats a read or write step until count bytes are through, the file ends (a step of 0) or
// the system fails; an interrupted step is tried again. Returns the bytes through, fewer than
// count where the system failed after some, or -1 where it failed before any.
template <typename Step> std::int64_t transferAll(std::int64_t count, Step step) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t moved = step(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (moved == 0) break;
        done += moved;
    }
    return done;
}

// The descriptor a name of the process's own descriptors leads to (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), or -1 for any other name.
int descriptorNamed(const std::string& name);

// The folder part of path with its last '/', or empty; and the part after it.
std::string folderOf(const std::string& path);
std::string lastPart(const std::string& path);

// Follows the links that the last part of path names, once: a link swapped in later is not
// followed. Empty for a loop of links or a link that cannot be read.
std::string resolveLinks(std::string path);

bool clearNonBlocking(int d);
bool sameInode(const struct stat& a, const struct stat& b);

// A device, pipe or socket that name leads to, open for writing directly; -1 when name
// leads to something else, or to a stream that cannot be written (a FIFO without a reader).
// notStream says which.
int openStream(const std::string& name, bool& notStream);

// True when the folder lists both spellings as entries of their own: then they are two
// files, whatever their status says. A folder that takes letter case as it is lists only the
// spelling it holds.
bool listsBoth(int folderFd, const char* a, const char* b);

// The owner, group, permission bits and extended attributes (ACLs among them) of the file
// from, whose status was old, on the file to, as far as the process may set them.
void keepMetadata(int from, const struct stat& old, int to);

} // namespace folimar
