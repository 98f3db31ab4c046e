#include "platform/posix_output.hpp"

#include "platform/file_identity.hpp"
#include "platform/new_file_name.hpp"
#include "platform/posix_platform.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace folimar {

namespace {

constexpr std::size_t maxOutputs = 4;
constexpr int maxLinkHops = 40; // as the system's own ELOOP limit

// An output open for writing. Process-wide and of fixed size: the signal handler reads it.
struct OutputRecord {
    volatile std::sig_atomic_t active = 0;
    int writeFd = -1;       // where the bytes go: the new file, or the output itself
    int folderFd = -1;      // the output's folder, resolved once
    int placeholderFd = -1; // the name, when the run created it empty; else -1
    bool direct = false;    // written in place: no new file
    NewFileName temp = {};
    char base[NAME_MAX + 1] = {};
};

OutputRecord outputs[maxOutputs];

OutputRecord* recordOf(int writeFd) {
    for (OutputRecord& o : outputs)
        if (o.active && o.writeFd == writeFd) return &o;
    return nullptr;
}

// Removes the name if it still is the file the run created there. Safe in a signal handler.
void removePlaceholder(const OutputRecord& o) {
    struct stat created {};
    struct stat named {};
    if (::fstat(o.placeholderFd, &created) == 0 &&
        ::fstatat(o.folderFd, o.base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        created.st_dev == named.st_dev && created.st_ino == named.st_ino)
        (void)::unlinkat(o.folderFd, o.base, 0);
}

// Only async-signal-safe calls: the run's new files go, then the signal ends the program as
// it would have.
extern "C" void removeNewFilesAndEnd(int signal) {
    for (OutputRecord& o : outputs) {
        if (!o.active) continue;
        if (!o.direct) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
        if (o.placeholderFd >= 0) removePlaceholder(o);
    }
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// Holds SIGINT, SIGTERM and SIGHUP back while the files of an output and its record change
// together: one that comes meanwhile is handled once the record says which files exist.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, s);
        (void)sigprocmask(SIG_BLOCK, &held, &before_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_;
};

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

std::string folderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Follows the links that the last part of path names, once: a link swapped in later is not
// followed. Empty for a loop of links or a link that cannot be read.
std::string resolveLinks(std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (hops == maxLinkHops) return {};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
        const std::string to(target, static_cast<std::size_t>(n));
        path = to.front() == '/' ? to : folderOf(path) + to;
    }
}

FileIdentity identityOf(const struct stat& status, std::string path) {
    return {std::move(path), static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
            modifiedOf(status)};
}

// A new file of mode in the folder, under a short name of its own; -1 when none can be made.
int makeTempFile(int folderFd, mode_t mode, NewFileName& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = newFileName(static_cast<unsigned long>(::getpid()));
        const int d = ::openat(folderFd, name.data(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (d >= 0) {
            (void)::fchmod(d, mode); // the bits the replaced or the new file has
            return d;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool clearNonBlocking(int d) {
    const int flags = ::fcntl(d, F_GETFL);
    return flags >= 0 && ::fcntl(d, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

std::int64_t modifiedOf(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

bool isOutputDescriptor(int d) {
    return recordOf(d) != nullptr;
}

bool abandonOutput(int d) {
    const SignalsHeld signalsHeld;
    OutputRecord& o = *recordOf(d);
    const bool closed = ::close(d) == 0;
    if (!o.direct) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
    if (o.placeholderFd >= 0) {
        removePlaceholder(o);
        if (o.placeholderFd != d) (void)::close(o.placeholderFd);
    }
    o.active = 0;
    (void)::close(o.folderFd);
    o = OutputRecord{};
    return closed;
}

Platform::OutputOpening PosixPlatform::openForOutput(const std::string& name,
                                                     const PlatformFile& input,
                                                     PlatformFile& output) {
    using enum OutputOpening;
    const SignalsHeld signalsHeld;
    OutputRecord* free = nullptr;
    for (OutputRecord& o : outputs)
        if (!o.active && free == nullptr) free = &o;
    const std::string path = resolveLinks(name);
    if (free == nullptr || path.empty()) return refused;
    const std::size_t cut = path.rfind('/');
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    if (folder.empty()) folder = "/";
    if (base.empty() || base == "." || base == ".." || base.size() >= sizeof free->base)
        return refused;

#if defined(O_PATH)
    Descriptor folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    if (folderFd.fd < 0) return refused;
    char realFolder[PATH_MAX];
    const std::string resolved = ::realpath(folder.c_str(), realFolder) != nullptr
                                     ? std::string(realFolder) + "/" + base
                                     : std::string();

    const int inputFd = static_cast<int>(input.handle());
    struct stat inputStatus {};
    if (::fstat(inputFd, &inputStatus) != 0) return refused;
    const auto known = readPaths_.find(inputFd);
    const FileIdentity inputIdentity =
        identityOf(inputStatus, known == readPaths_.end() ? std::string() : known->second);

    OutputRecord record;
    struct stat named {};
    if (::fstatat(folderFd.fd, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link here now was swapped in after the name was resolved: it is not followed.
        if (S_ISLNK(named.st_mode)) return refused;
        if (isOneFile(identityOf(named, resolved), inputIdentity)) return isTheInput;
        // O_NONBLOCK: a FIFO without a reader is refused instead of waited for.
        Descriptor target(
            ::openat(folderFd.fd, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        if (target.fd < 0 || ::fstat(target.fd, &held) != 0 || !clearNonBlocking(target.fd))
            return refused;
        if (isOneFile(identityOf(held, resolved), inputIdentity)) return isTheInput;
        const bool regular = S_ISREG(held.st_mode);
        if (regular) record.writeFd = makeTempFile(folderFd.fd, held.st_mode & 07777, record.temp);
        if (record.writeFd < 0) {
            // A device, a FIFO, or a folder where no new file can be made: in place, as a
            // plain create-or-truncate would write it.
            if (regular && ::ftruncate(target.fd, 0) != 0) return refused;
            record.direct = true;
            record.writeFd = target.release();
        }
    } else if (errno == ENOENT) {
        Descriptor created(::openat(folderFd.fd, base.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        struct stat status {};
        if (created.fd < 0 || ::fstat(created.fd, &status) != 0) return refused;
        record.writeFd = makeTempFile(folderFd.fd, status.st_mode & 07777, record.temp);
        if (record.writeFd < 0) {
            record.direct = true;
            record.writeFd = created.fd;
        }
        record.placeholderFd = created.release();
    } else {
        return refused;
    }
    record.folderFd = folderFd.release();
    for (std::size_t i = 0; i < base.size(); ++i)
        record.base[i] = base[i];
    *free = record;
    free->active = 1;
    output = PlatformFile(*this, static_cast<PlatformFile::Handle>(free->writeFd));
    return opened;
}

bool PosixPlatform::commitOutput(PlatformFile& output) {
    if (!output.isOpen()) return false;
    const int d = static_cast<int>(output.release());
    const SignalsHeld signalsHeld;
    OutputRecord& o = *recordOf(d);
    bool done = ::close(d) == 0;
    if (!o.direct) {
        done = done && ::renameat(o.folderFd, o.temp.data(), o.folderFd, o.base) == 0;
        if (!done) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
    }
    if (o.placeholderFd >= 0) {
        if (!done) removePlaceholder(o);
        if (o.placeholderFd != d) (void)::close(o.placeholderFd);
    }
    o.active = 0;
    (void)::close(o.folderFd);
    o = OutputRecord{};
    return done;
}

void PosixPlatform::prepareProcess() {
    for (int d = STDIN_FILENO; d <= STDERR_FILENO; ++d) {
        if (::fcntl(d, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", d == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != d) {
            (void)::dup2(opened, d);
            (void)::close(opened);
        }
    }
    (void)std::signal(SIGPIPE, SIG_IGN);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored from the start (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeNewFilesAndEnd;
        sigemptyset(&handler.sa_mask);
        (void)::sigaction(s, &handler, nullptr);
    }
}

} // namespace folimar
