/*
 * Turns the name of an output into a descriptor or a resolved path, and carries an old file's
 * attributes over to its replacement. A name is tried as a stream first; when notStream comes back
 * true, the caller resolves its links and takes the regular way. No state is kept between calls:
 * the system is asked afresh, and a stream just opened is checked again through its descriptor, as
 * the name may have changed hands.
 */
#include "platform/posix_files.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace folimar {

namespace {

constexpr int maxLinkHops = 40; // as the system's own ELOOP limit

bool isStream(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode);
}

} // namespace

int descriptorNamed(const std::string& name) {
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        int d = 0;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) {
            // The cap is tested before a digit is added, so d ends at 1000009 at most and cannot
            // overflow. "/dev/fd/12" gives 1, then 12; "/dev/fd/1x" gives -1.
            if (name[i] < '0' || name[i] > '9' || d > 100000) return -1;
            d = d * 10 + (name[i] - '0');
        }
        return d;
    }
    return -1;
}

std::string folderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string resolveLinks(std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat status {};
        // A name that holds nothing comes back as it stands, so a link to a file not yet made
        // yields the path to make it at.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (hops == maxLinkHops) return {};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
        const std::string to(target, static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: out/cur pointing to v2/a becomes
        // out/v2/a.
        path = to.front() == '/' ? to : folderOf(path) + to;
    }
}

bool clearNonBlocking(int d) {
    const int flags = ::fcntl(d, F_GETFL);
    return flags >= 0 && ::fcntl(d, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openStream(const std::string& name, bool& notStream) {
    notStream = true;
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0 || !isStream(named.st_mode)) return -1;
    notStream = false;
    // A pipe or socket behind one of the process's own descriptors cannot always be opened
    // again by its name: it is taken as it is.
    const int own = descriptorNamed(name);
    struct stat held {};
    // The duplicate is numbered above 2, so it never fills a standard descriptor's place, and
    // closing it leaves the process's own one open.
    if (own >= 0 && ::fstat(own, &held) == 0 && sameInode(held, named))
        return ::fcntl(own, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // O_NONBLOCK: a FIFO without a reader is refused instead of waited for.
    Descriptor d(::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (d.fd < 0 || ::fstat(d.fd, &held) != 0) return -1;
    // Swapped for a regular file since the look: that goes the regular way.
    if (!isStream(held.st_mode)) {
        notStream = true;
        return -1;
    }
    // Non-blocking mode served the open alone: left on, it would make a write to a full pipe fail
    // with EAGAIN instead of waiting.
    return clearNonBlocking(d.fd) ? d.release() : -1;
}

bool listsBoth(int folderFd, const char* a, const char* b) {
    // One spelling cannot be two entries. False also covers a folder that cannot be read, so the
    // caller then takes the spellings as one file.
    if (std::strcmp(a, b) == 0) return false;
    const int d = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return false;
    DIR* listing = ::fdopendir(d);
    if (listing == nullptr) {
        (void)::close(d);
        return false;
    }
    bool sawA = false;
    bool sawB = false;
    while (const dirent* entry = ::readdir(listing)) {
        sawA = sawA || std::strcmp(entry->d_name, a) == 0;
        sawB = sawB || std::strcmp(entry->d_name, b) == 0;
    }
    (void)::closedir(listing);
    return sawA && sawB;
}

std::string lastPart(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void keepMetadata(int from, const struct stat& old, int to) {
    // An unprivileged process may not give a file to another owner, but may set a group it belongs
    // to, so the group is tried alone.
    if (::fchown(to, old.st_uid, old.st_gid) != 0)
        (void)::fchown(to, static_cast<uid_t>(-1), old.st_gid);
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    (void)::fchmod(to, old.st_mode & 07777);
#if defined(__linux__)
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    // A list that has grown since it was measured gives -1 here, and the loop then copies nothing.
    // The names lie end to end, each closed by a zero byte.
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);
         at += std::strlen(names.data() + at) + 1) {
        const char* attribute = names.data() + at;
        const ssize_t size = ::fgetxattr(from, attribute, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = ::fgetxattr(from, attribute, value.data(), value.size());
        if (read >= 0)
            (void)::fsetxattr(to, attribute, value.data(), static_cast<std::size_t>(read), 0);
    }
#endif
}

} // namespace folimar
