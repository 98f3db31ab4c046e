#include "platform/posix_output.hpp"

#include "platform/file_identity.hpp"
#include "platform/new_file_name.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_platform.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace folimar {

namespace {

constexpr std::size_t maxOutputs = 4;

// Where an output's bytes wait until the commit.
enum class NewFile {
    none,      // written directly: a device, a FIFO, a socket
    unnamed,   // O_TMPFILE in the output's folder, linked in at the commit: a killed run
               // leaves nothing
    named,     // a short name of its own beside the output, renamed onto it at the commit
    elsewhere, // unnamed in the system's temporary folder, copied over the old output at the
               // commit: for a folder that takes no new file from this user
};

// An output open for writing. Process-wide and of fixed size: the signal handler reads it.
struct OutputRecord {
    volatile std::sig_atomic_t active = 0;
    NewFile kind = NewFile::none;
    int writeFd = -1;   // where the bytes go
    int folderFd = -1;  // the output's folder, resolved once
    int targetFd = -1;  // the old output, open for writing since the start; else -1
    struct stat old {}; // the old output's status when the run began
    struct stat folder {};
    NewFileName temp = {};
    char base[NAME_MAX + 1] = {};
};

OutputRecord outputs[maxOutputs];

OutputRecord* recordOf(int writeFd) {
    for (OutputRecord& o : outputs)
        if (o.active && o.writeFd == writeFd) return &o;
    return nullptr;
}

// The signals that end the program when nobody handles them, and that a run handles by
// removing its new files first.
constexpr int stopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGXCPU,
                               SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : stopSignals)
        sigaddset(&set, s);
    return set;
}

// Only async-signal-safe calls: the run's named new files go, the console's text is written,
// then the signal ends the program as it would have. Unnamed new files go with the process.
extern "C" void removeNewFilesAndEnd(int signal) {
    for (OutputRecord& o : outputs)
        if (o.active && o.kind == NewFile::named) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
    writeHeldConsoleText();
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// Holds the stop signals back while the files of an output and its record change together:
// one that comes meanwhile is handled once the record says which files exist.
class SignalsHeld {
  public:
    SignalsHeld() {
        const sigset_t held = stopSignalSet();
        (void)sigprocmask(SIG_BLOCK, &held, &before_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_;
};

FileIdentity identityOf(const struct stat& status, std::string path) {
    return {std::move(path),
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            modifiedOf(status),
            false};
}

// The /proc name of an open descriptor, through which linkat gives an unnamed file a name.
std::string procNameOf(int d) {
    return "/proc/self/fd/" + std::to_string(d);
}

bool procNamesUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// A new file for an output's bytes in the folder: unnamed where the system allows it, else
// under a short name of its own. mode: the bits it gets (the system's mask applies). The
// errno of the last attempt when none can be made.
int makeNewFile(int folderFd, mode_t mode, OutputRecord& record) {
#if defined(O_TMPFILE)
    if (procNamesUsable()) {
        const int d = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (d >= 0) {
            record.kind = NewFile::unnamed;
            record.writeFd = d;
            return 0;
        }
        // Only a file system without unnamed files tries names; any other error is final.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return errno;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        record.temp = newFileName(static_cast<unsigned long>(::getpid()));
        const int d = ::openat(folderFd, record.temp.data(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (d >= 0) {
            record.kind = NewFile::named;
            record.writeFd = d;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// An unnamed file in the system's temporary folder; -1 when none can be made.
int makeFileElsewhere() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    const std::string folder =
        fromEnvironment != nullptr && fromEnvironment[0] == '/' ? fromEnvironment : "/tmp";
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.fd < 0) return -1;
    OutputRecord scratch;
    if (makeNewFile(folderFd.fd, 0600, scratch) != 0) return -1;
    // A name it got goes at once: the descriptor is all the run needs.
    if (scratch.kind == NewFile::named) (void)::unlinkat(folderFd.fd, scratch.temp.data(), 0);
    return scratch.writeFd;
}

// The sticky bit lets only the owners of a file and of the folder, and root, replace it.
bool stickyKeepsOut(const struct stat& folder, const struct stat& file) {
    const uid_t user = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
           folder.st_uid != user;
}

// Links the new file in under a short name of its own, to be renamed onto the output.
bool linkUnderTempName(OutputRecord& o) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        o.temp = newFileName(static_cast<unsigned long>(::getpid()));
        if (::linkat(AT_FDCWD, procNameOf(o.writeFd).c_str(), o.folderFd, o.temp.data(),
                     AT_SYMLINK_FOLLOW) == 0) {
            o.kind = NewFile::named;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Swaps the new file, under its short name, with the old one at the output's name, then
// removes the old one under the short name. A rename over an old file makes ext4 allocate and
// start writing the new file's blocks inside the rename; an exchange does not, so the commit
// costs what truncating the old file would. False, with nothing changed, where the system
// has no exchange or the name holds nothing to exchange with: the rename then does it.
bool exchangeWithOld(OutputRecord& o) {
#if defined(RENAME_EXCHANGE)
    if (::renameat2(o.folderFd, o.temp.data(), o.folderFd, o.base, RENAME_EXCHANGE) != 0)
        return false;
    if (::unlinkat(o.folderFd, o.temp.data(), 0) == 0) return true;
    // A folder swapped in at the name is no old output to drop: it goes back, and the rename
    // refuses it as it refuses any folder.
    (void)::renameat2(o.folderFd, o.temp.data(), o.folderFd, o.base, RENAME_EXCHANGE);
    return false;
#else
    (void)o;
    return false;
#endif
}

// Puts the new file at the output's name; false leaves the name as it was.
bool putInPlace(OutputRecord& o) {
    bool hadOld = false;
    switch (o.kind) {
    case NewFile::none: return true;
    case NewFile::elsewhere: return copyFile(o.writeFd, o.targetFd);
    case NewFile::unnamed:
        // A new name takes the file at once; where another run's file came meanwhile, the
        // rename below replaces it, as the later of two runs wins.
        if (o.targetFd < 0 && ::linkat(AT_FDCWD, procNameOf(o.writeFd).c_str(), o.folderFd, o.base,
                                       AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (!linkUnderTempName(o)) return false;
        [[fallthrough]];
    case NewFile::named:
        if (o.targetFd >= 0) keepMetadata(o.targetFd, o.old, o.writeFd);
        hadOld = o.targetFd >= 0;
        // The old file is let go before it is replaced: a FUSE file system hides a file
        // replaced while open under a name of its own, and some never manage to remove it.
        if (o.targetFd >= 0) {
            (void)::close(o.targetFd);
            o.targetFd = -1;
        }
        if (hadOld && exchangeWithOld(o)) return true;
        if (::renameat(o.folderFd, o.temp.data(), o.folderFd, o.base) == 0) return true;
        (void)::unlinkat(o.folderFd, o.temp.data(), 0);
        return false;
    }
    return false;
}

// Closes everything of the record and frees it; true when the output's own close succeeded.
bool closeRecord(OutputRecord& o) {
    const bool closed = ::close(o.writeFd) == 0;
    if (o.targetFd >= 0) (void)::close(o.targetFd);
    o.active = 0;
    (void)::close(o.folderFd);
    o = OutputRecord{};
    return closed;
}

// Opens a regular output, or one that is not yet there: the new file that gets its bytes, and
// the old file, open to keep what it is. inputPath: the input's resolved path, or empty.
Platform::OutputOpening openRegular(const std::string& name, int inputFd,
                                    const std::string& inputPath, OutputRecord& record) {
    using enum Platform::OutputOpening;
    const std::string path = resolveLinks(name);
    if (path.empty()) return refused;
    const std::size_t cut = path.rfind('/');
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    if (folder.empty()) folder = "/";
    if (base.empty() || base == "." || base == ".." || base.size() >= sizeof record.base)
        return refused;

#if defined(O_PATH)
    Descriptor folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    if (folderFd.fd < 0 || ::fstat(folderFd.fd, &record.folder) != 0) return refused;
    char realFolder[PATH_MAX];
    const std::string resolved = ::realpath(folder.c_str(), realFolder) != nullptr
                                     ? std::string(realFolder) + "/" + base
                                     : std::string();

    struct stat inputStatus {};
    if (::fstat(inputFd, &inputStatus) != 0) return refused;
    const FileIdentity inputIdentity = identityOf(inputStatus, inputPath);
    const std::string inputBase = lastPart(inputPath);
    // The output's folder may be the input's under another path (a bind mount, another
    // spelling of a folder): then only the last parts of the names are to be compared.
    const std::string inputFolder = folderOf(inputPath);
    struct stat inputFolderStatus {};
    const bool inputsFolder = !inputFolder.empty() &&
                              ::stat(inputFolder.c_str(), &inputFolderStatus) == 0 &&
                              sameInode(inputFolderStatus, record.folder);
    const std::string spelled = inputsFolder ? inputFolder + base : resolved;
    // Spellings that differ only in letter case are one file unless the folder lists both.
    const auto isInput = [&](const struct stat& status) {
        FileIdentity candidate = identityOf(status, spelled);
        if (!isOneFile(candidate, inputIdentity)) return false;
        if (candidate.inode == inputIdentity.inode) return true;
        candidate.spellingsApart = listsBoth(folderFd.fd, base.c_str(), inputBase.c_str());
        return isOneFile(candidate, inputIdentity);
    };

    struct stat named {};
    if (::fstatat(folderFd.fd, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link here now was swapped in after the name was resolved: it is not followed.
        if (S_ISLNK(named.st_mode)) return refused;
        if (isInput(named)) return isTheInput;
        // Opened without truncating: only to learn that it may be written, and to keep what
        // it is.
        Descriptor target(::openat(folderFd.fd, base.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (target.fd < 0 || ::fstat(target.fd, &record.old) != 0 || !clearNonBlocking(target.fd))
            return refused;
        if (isInput(record.old)) return isTheInput;
        if (!S_ISREG(record.old.st_mode)) {
            // A device or FIFO swapped in after the first look: written directly.
            record.kind = NewFile::none;
            record.writeFd = target.release();
        } else {
            // Replaced: the new file starts private and takes the old one's bits at the commit.
            const int failure = stickyKeepsOut(record.folder, record.old)
                                    ? EPERM
                                    : makeNewFile(folderFd.fd, 0600, record);
            if (failure == EACCES || failure == EPERM || failure == EROFS) {
                // The folder takes no new file from this user, but the old one may be
                // written: the run writes elsewhere and copies over it once complete.
                if (record.writeFd >= 0) (void)::close(record.writeFd);
                record.writeFd = makeFileElsewhere();
                record.kind = NewFile::elsewhere;
                if (record.writeFd < 0) return refused;
            } else if (failure != 0) {
                return refused;
            }
            record.targetFd = target.release();
        }
    } else if (errno == ENOENT) {
        if (makeNewFile(folderFd.fd, 0666, record) != 0) return refused;
    } else {
        return refused;
    }
    record.folderFd = folderFd.release();
    for (std::size_t i = 0; i < base.size(); ++i)
        record.base[i] = base[i];
    return opened;
}

} // namespace

std::int64_t modifiedOf(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

std::int64_t changedOf(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(status.st_ctim.tv_nsec);
}

bool isOutputDescriptor(int d) {
    return recordOf(d) != nullptr;
}

bool abandonOutput(int d) {
    const SignalsHeld signalsHeld;
    OutputRecord& o = *recordOf(d);
    if (o.kind == NewFile::named) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
    return closeRecord(o);
}

bool restoreInputIfReplaced(int inputFd, const std::string& inputPath, int committedFd) {
    struct stat input {};
    struct stat named {};
    if (inputPath.empty() || ::fstat(inputFd, &input) != 0 ||
        ::stat(inputPath.c_str(), &named) != 0 || sameInode(input, named))
        return false;
    Descriptor now(::open(inputPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat committed {};
    if (now.fd < 0 || ::fstat(now.fd, &named) != 0 || !S_ISREG(named.st_mode) ||
        ::fstat(committedFd, &committed) != 0)
        return false;
    // Another program may have put a new input there: only the file just committed, seen
    // through whatever view, is the output landing on the input.
    if (!sameInode(named, committed) && !sameBytes(now.fd, committedFd)) return false;
    (void)clearNonBlocking(now.fd);
    (void)copyFile(inputFd, now.fd);
    return true;
}

Platform::OutputOpening PosixPlatform::openForOutput(const std::string& name,
                                                     const PlatformFile& input,
                                                     PlatformFile& output) {
    using enum OutputOpening;
    const SignalsHeld signalsHeld;
    OutputRecord* free = nullptr;
    for (OutputRecord& o : outputs)
        if (!o.active && free == nullptr) free = &o;
    if (free == nullptr || name.empty()) return refused;

    OutputRecord record;
    bool notStream = true;
    record.writeFd = openStream(name, notStream);
    if (!notStream && record.writeFd < 0) return refused;
    if (record.writeFd < 0) {
        const int inputFd = static_cast<int>(input.handle());
        const auto known = readPaths_.find(inputFd);
        const OutputOpening opening = openRegular(
            name, inputFd, known == readPaths_.end() ? std::string() : known->second, record);
        if (opening != opened) return opening;
    }
    *free = record;
    free->active = 1;
    output = PlatformFile(*this, static_cast<PlatformFile::Handle>(free->writeFd));
    return opened;
}

bool PosixPlatform::sameOutput(const PlatformFile& a, const PlatformFile& b) {
    const OutputRecord* first = recordOf(static_cast<int>(a.handle()));
    const OutputRecord* second = recordOf(static_cast<int>(b.handle()));
    if (first == nullptr || second == nullptr || first->kind == NewFile::none ||
        second->kind == NewFile::none)
        return false;
    if (first->targetFd >= 0 && second->targetFd >= 0 && sameInode(first->old, second->old))
        return true;
    if (!sameInode(first->folder, second->folder)) return false;
    // A name given to the new file of the other is the other's file too.
    const auto namesNewFileOf = [](const OutputRecord* named, const OutputRecord* other) {
        return other->kind == NewFile::named && std::strcmp(named->base, other->temp.data()) == 0;
    };
    if (namesNewFileOf(first, second) || namesNewFileOf(second, first)) return true;
    return std::strcmp(first->base, second->base) == 0 ||
           (equalIgnoringAsciiCase(first->base, second->base) &&
            !listsBoth(first->folderFd, first->base, second->base));
}

Platform::Commit PosixPlatform::commitOutput(PlatformFile& output, const PlatformFile& input) {
    if (!output.isOpen()) return Commit::failed;
    const int d = static_cast<int>(output.release());
    const SignalsHeld signalsHeld;
    OutputRecord& o = *recordOf(d);
    if (!putInPlace(o)) {
        if (o.kind == NewFile::named) (void)::unlinkat(o.folderFd, o.temp.data(), 0);
        (void)closeRecord(o);
        return Commit::failed;
    }
    const int inputFd = static_cast<int>(input.handle());
    const auto known = readPaths_.find(inputFd);
    const bool wasTheInput = input.isOpen() && o.kind != NewFile::none &&
                             known != readPaths_.end() &&
                             restoreInputIfReplaced(inputFd, known->second, o.writeFd);
    const bool closed = closeRecord(o);
    if (wasTheInput) return Commit::wasTheInput;
    return closed ? Commit::done : Commit::failed;
}

bool PosixPlatform::holdStops() {
    const sigset_t held = stopSignalSet();
    (void)sigprocmask(SIG_BLOCK, &held, &stopsBefore_);
    sigset_t pending;
    sigemptyset(&pending);
    (void)sigpending(&pending);
    for (const int s : stopSignals)
        if (sigismember(&pending, s) == 1) return false;
    return true;
}

void PosixPlatform::releaseStops(bool complete) {
    if (complete) {
        // Taken from the pending set without being handled: the run ended before them.
        const sigset_t held = stopSignalSet();
        const timespec now{0, 0};
        while (sigtimedwait(&held, nullptr, &now) > 0) {
        }
    }
    (void)sigprocmask(SIG_SETMASK, &stopsBefore_, nullptr);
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
    // A file grown past the limit of ulimit -f fails its write instead, and the run ends as
    // any failed write ends it.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    for (const int s : stopSignals) {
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
