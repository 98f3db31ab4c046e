#include "platform/posix_output.hpp"

#include "platform/commit_steps.hpp"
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
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace folimar {

namespace {

constexpr std::size_t maxOutputs = 4;

// Where an output's bytes wait until the publish.
enum class NewFile {
    none,    // written directly: a device, a FIFO, a socket
    unnamed, // O_TMPFILE in the output's folder: a killed run leaves nothing
    named,   // a hidden name of its own beside the output, held by a lock of this process
    inPlace, // unnamed in the system's temporary folder, written over the old output at the
             // publish: asked for with --in-place
};

// How far the publish has put an output in place, so that it can be undone.
enum class Placed {
    no,
    linkedNew, // linked in at a name that held nothing
    exchanged, // swapped with the old file, which waits under the hidden name
    renamed,   // renamed over the name, an old file there replaced for good
    written,   // written over the old file in place
};

// An output open for writing. Process-wide and of fixed size: the signal handler reads it.
struct OutputRecord {
    volatile std::sig_atomic_t active = 0;
    // The hidden name exists now, holding this run's new file: the handler removes it.
    volatile std::sig_atomic_t hiddenNamed = 0;
    NewFile kind = NewFile::none;
    Placed placed = Placed::no;
    bool hadOld = false; // a file stood at the name when the run began
    int writeFd = -1;    // where the bytes go
    int folderFd = -1;   // the output's folder, resolved once
    int targetFd = -1;   // the old output, open for writing since the start; else -1
    struct stat old {};  // the old output's status when the run began
    struct stat folder {};
    NewFileName hidden = {};
    char base[NAME_MAX + 1] = {};
};

OutputRecord outputs[maxOutputs];

OutputRecord* recordOf(int writeFd) {
    for (OutputRecord& o : outputs)
        if (o.active && o.writeFd == writeFd) return &o;
    return nullptr;
}

// The signals that end the program when nobody handles them, and that a run handles by
// removing its hidden files first.
constexpr int stopSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,   SIGXCPU,
                               SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
#if defined(SIGPWR)
                               SIGPWR,
#endif
#if defined(SIGSTKFLT)
                               SIGSTKFLT,
#endif
                               SIGIO};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : stopSignals)
        sigaddset(&set, s);
    return set;
}

// Every signal that can wait: all but the ones a fault of the program itself raises, which
// would be lost.
sigset_t everyWaitingSignal() {
    sigset_t set;
    sigfillset(&set);
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&set, s);
    return set;
}

// Only async-signal-safe calls: the run's hidden new files go, the console's text is written,
// then the signal ends the program as it would have. Unnamed new files go with the process.
extern "C" void removeNewFilesAndEnd(int signal) {
    for (OutputRecord& o : outputs)
        if (o.active && o.hiddenNamed) (void)::unlinkat(o.folderFd, o.hidden.data(), 0);
    writeHeldConsoleText();
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// Holds signals back while the files of an output and its record change together: one that
// comes meanwhile is acted on once the record says which files exist.
class SignalsHeld {
  public:
    explicit SignalsHeld(const sigset_t& held) { (void)sigprocmask(SIG_BLOCK, &held, &before_); }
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

bool isAlive(unsigned long process) {
    if (process == 0 || process > static_cast<unsigned long>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Removes the hidden files that killed runs left in the folder: those of no live process that
// nobody holds locked. A live run holds its hidden file locked from before it has a name.
void removeLeftFiles(int folderFd) {
    const int d = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    DIR* listing = ::fdopendir(d);
    if (listing == nullptr) {
        (void)::close(d);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        unsigned long process = 0;
        struct stat seen {};
        // Only a regular file is opened: opening a device may act on it.
        if (!isNewFileName(entry->d_name, process) || isAlive(process) ||
            ::fstatat(folderFd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode))
            continue;
        Descriptor left(::openat(folderFd, entry->d_name,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held {};
        struct stat named {};
        if (left.fd < 0 || ::fstat(left.fd, &held) != 0 || !S_ISREG(held.st_mode) ||
            ::flock(left.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was locked: not one that took the name meanwhile.
        if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameInode(held, named)) {
            passCommitStep();
            (void)::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    (void)::closedir(listing);
}

// True where the folder's names, once made, cannot be removed (chattr +a or +i): a replaced
// output and a hidden file would stay there.
bool keepsNames(int folderFd) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    Descriptor folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    return folder.fd >= 0 && ::ioctl(folder.fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)folderFd;
    return false;
#endif
}

// A new file for an output's bytes in the folder: unnamed where the system allows it, else
// under a hidden name of its own, locked before anything else can find it. mode: the bits
// it gets (the system's mask applies). The errno of the last attempt when none can be made.
int makeNewFile(int folderFd, mode_t mode, OutputRecord& record) {
#if defined(O_TMPFILE)
    if (procNamesUsable()) {
        passCommitStep();
        const int d = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (d >= 0) {
            // Locked while it has no name: once named in the publish, no other run takes it for
            // a killed run's file.
            (void)::flock(d, LOCK_EX | LOCK_NB);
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
        record.hidden = newFileName(static_cast<unsigned long>(::getpid()));
        passCommitStep();
        Descriptor d(::openat(folderFd, record.hidden.data(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (d.fd < 0) {
            if (errno != EEXIST) return errno;
            continue;
        }
        record.hiddenNamed = 1;
        struct stat made {};
        struct stat named {};
        // Another run that took it for a killed run's file between the create and the lock
        // holds it or has removed it: this run takes another name.
        if (::flock(d.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(d.fd, &made) == 0 &&
            ::fstatat(folderFd, record.hidden.data(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameInode(made, named)) {
            record.kind = NewFile::named;
            record.writeFd = d.release();
            return 0;
        }
        record.hiddenNamed = 0;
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
    if (scratch.kind == NewFile::named) {
        passCommitStep();
        (void)::unlinkat(folderFd.fd, scratch.hidden.data(), 0);
    }
    return scratch.writeFd;
}

// The sticky bit lets only the owners of a file and of the folder, and root, replace it.
bool stickyKeepsOut(const struct stat& folder, const struct stat& file) {
    const uid_t user = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
           folder.st_uid != user;
}

// The status of the file name leads to in the folder now, past any cache of a FUSE view.
bool freshStatus(int folderFd, const char* name, struct stat& status) {
#if defined(STATX_BASIC_STATS) && defined(AT_STATX_FORCE_SYNC)
    struct statx fresh {};
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS,
                &fresh) != 0)
        return false;
    status = {};
    status.st_dev = static_cast<dev_t>(makedev(fresh.stx_dev_major, fresh.stx_dev_minor));
    status.st_ino = static_cast<ino_t>(fresh.stx_ino);
    status.st_mode = fresh.stx_mode;
    status.st_size = static_cast<off_t>(fresh.stx_size);
    status.st_mtim = {static_cast<time_t>(fresh.stx_mtime.tv_sec),
                      static_cast<long>(fresh.stx_mtime.tv_nsec)};
    status.st_ctim = {static_cast<time_t>(fresh.stx_ctime.tv_sec),
                      static_cast<long>(fresh.stx_ctime.tv_nsec)};
    return true;
#else
    return ::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

bool seenAs(int d, const struct stat& status) {
    struct stat held {};
    return ::fstat(d, &held) == 0 && sameFileSeen(held, status);
}

// Links the new file in under a hidden name of its own, to be exchanged with or renamed onto
// the output.
bool linkUnderHiddenName(OutputRecord& o) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        o.hidden = newFileName(static_cast<unsigned long>(::getpid()));
        passCommitStep();
        if (::linkat(AT_FDCWD, procNameOf(o.writeFd).c_str(), o.folderFd, o.hidden.data(),
                     AT_SYMLINK_FOLLOW) == 0) {
            o.hiddenNamed = 1;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool exchange(OutputRecord& o) {
#if defined(RENAME_EXCHANGE)
    passCommitStep();
    return ::renameat2(o.folderFd, o.hidden.data(), o.folderFd, o.base, RENAME_EXCHANGE) == 0;
#else
    (void)o;
    return false;
#endif
}

// Puts one new file at its output's name, in a way the undo below can take back where the
// system allows it. False leaves the name as it was.
bool place(OutputRecord& o) {
    if (o.kind == NewFile::none || o.kind == NewFile::inPlace) return true;
    if (o.targetFd >= 0) keepMetadata(o.targetFd, o.old, o.writeFd);
    if (o.kind == NewFile::unnamed) {
        // A new name takes the file at once; where another run's file came meanwhile, it is
        // replaced below, as the later of two runs wins.
        passCommitStep();
        if (!o.hadOld && ::linkat(AT_FDCWD, procNameOf(o.writeFd).c_str(), o.folderFd, o.base,
                                  AT_SYMLINK_FOLLOW) == 0) {
            o.placed = Placed::linkedNew;
            return true;
        }
        if (!linkUnderHiddenName(o)) return false;
    }
    struct stat there {};
    // An exchange with the old file keeps it under the hidden name until every output is in
    // place. It also spares ext4 the writing of the new file's blocks that a rename over an
    // old file starts.
    if (::fstatat(o.folderFd, o.base, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(there.st_mode) && exchange(o)) {
        o.placed = Placed::exchanged;
        return true;
    }
    // The old file is let go before it is replaced: a FUSE file system hides a file replaced
    // while open under a name of its own, and some never manage to remove it.
    if (o.targetFd >= 0) {
        (void)::close(o.targetFd);
        o.targetFd = -1;
    }
    passCommitStep();
    if (::renameat(o.folderFd, o.hidden.data(), o.folderFd, o.base) != 0) return false;
    o.hiddenNamed = 0;
    o.placed = Placed::renamed;
    return true;
}

// Writes the bytes of the file from over the file to from its start, without cutting it
// first, then cuts it to their length. Its room is reserved first, so that a full disk
// refuses before any byte changes.
bool writeOver(int from, int to) {
    struct stat source {};
    if (::fstat(from, &source) != 0) return false;
#if defined(__linux__)
    if (source.st_size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, source.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    passCommitStep();
    char chunk[65536];
    for (off_t at = 0; at < source.st_size;) {
        const std::int64_t n = transferAll(sizeof chunk, [&](std::int64_t done) {
            return ::pread(from, chunk + done, sizeof chunk - static_cast<std::size_t>(done),
                           at + done);
        });
        if (n <= 0) return false;
        const std::int64_t put = transferAll(n, [&](std::int64_t done) {
            return ::pwrite(to, chunk + done, static_cast<std::size_t>(n - done), at + done);
        });
        if (put != n) return false;
        at += n;
    }
    passCommitStep();
    return ::ftruncate(to, source.st_size) == 0;
}

// Takes back what place did, as far as it can be taken back.
void undo(OutputRecord& o) {
    struct stat there {};
    switch (o.placed) {
    case Placed::no:
    case Placed::written: break;
    case Placed::linkedNew:
        // Only this run's own file goes, not one another run put there since.
        if (::fstatat(o.folderFd, o.base, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            seenAs(o.writeFd, there)) {
            passCommitStep();
            (void)::unlinkat(o.folderFd, o.base, 0);
        }
        break;
    case Placed::exchanged:
        // Where the exchange back fails, the old file stays under the hidden name for the
        // next run to clear, as a kill here would leave it: it is not removed now.
        if (exchange(o)) {
            o.hiddenNamed = 1;
        } else {
            o.hiddenNamed = 0;
            o.hidden[0] = '\0';
        }
        break;
    case Placed::renamed:
        // The old file is gone for good; a name that held none is cleared again.
        if (!o.hadOld && ::fstatat(o.folderFd, o.base, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            seenAs(o.writeFd, there)) {
            passCommitStep();
            (void)::unlinkat(o.folderFd, o.base, 0);
        }
        break;
    }
    o.placed = Placed::no;
}

// Removes the hidden name: after a complete publish it holds an old file, else the new one.
void dropHiddenName(OutputRecord& o) {
    if (o.hidden[0] == '\0' || (!o.hiddenNamed && o.placed != Placed::exchanged)) return;
    passCommitStep();
    (void)::unlinkat(o.folderFd, o.hidden.data(), 0);
    o.hiddenNamed = 0;
}

// Closes everything of the record, drops its hidden name and frees it; true when the output's
// own close succeeded. The files close before the name goes: a FUSE view keeps a removed
// file that is still open under a name of its own until its daemon sees the close.
bool closeRecord(OutputRecord& o) {
    const bool closed = ::close(o.writeFd) == 0;
    if (o.targetFd >= 0) (void)::close(o.targetFd);
    dropHiddenName(o);
    o.active = 0;
    (void)::close(o.folderFd);
    o = OutputRecord{};
    return closed;
}

// The index of the output, other than skip, whose new file status is of; -1 for none.
int outputSeenAs(OutputRecord* const* records, int count, const struct stat& status,
                 int skip = -1) {
    for (int k = 0; k < count; ++k)
        if (k != skip && records[k]->kind != NewFile::none && seenAs(records[k]->writeFd, status))
            return k;
    return -1;
}

// The index of the output whose new file the input's name leads to now, in place of the
// input; -1 for none.
int outputAtInputsName(OutputRecord* const* records, int count, int inputFd,
                       const std::string& inputPath) {
    struct stat named {};
    if (inputPath.empty() || !freshStatus(AT_FDCWD, inputPath.c_str(), named) ||
        seenAs(inputFd, named))
        return -1;
    return outputSeenAs(records, count, named);
}

// What the names show once every output is in place: the index of an output whose name or
// whose displaced old file turned out to be another file of the run, with what it is.
Platform::Publication checkNames(OutputRecord* const* records, int count, int inputFd,
                                 const std::string& inputPath) {
    using enum Platform::Commit;
    for (int i = 0; i < count; ++i) {
        const OutputRecord& o = *records[i];
        struct stat status {};
        if (o.placed == Placed::exchanged && freshStatus(o.folderFd, o.hidden.data(), status)) {
            if (seenAs(inputFd, status)) return {wasTheInput, i};
            if (outputSeenAs(records, count, status, i) >= 0) return {sameAsAnother, i};
        }
        if (o.placed != Placed::no && o.placed != Placed::written &&
            freshStatus(o.folderFd, o.base, status) && outputSeenAs(records, count, status, i) >= 0)
            return {sameAsAnother, i};
    }
    const int atInputsName = outputAtInputsName(records, count, inputFd, inputPath);
    if (atInputsName >= 0) return {wasTheInput, atInputsName};
    return {done, 0};
}

// Opens a regular output, or one that is not yet there: the new file that gets its bytes, and
// the old file, open to keep what it is. inputPath: the input's resolved path, or empty.
Platform::OutputOpening openRegular(const std::string& name, int inputFd,
                                    const std::string& inputPath, bool inPlace,
                                    OutputRecord& record, std::string& folderName) {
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
    const bool resolvedFolder = ::realpath(folder.c_str(), realFolder) != nullptr;
    folderName = resolvedFolder ? std::string(realFolder) : folder;
    const std::string resolved = resolvedFolder ? folderName + "/" + base : std::string();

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
    // Spellings that differ only in letter case are one file unless the folder lists both;
    // a view of another device shows the input with all of its status.
    const auto isInput = [&](const struct stat& status) {
        if (sameFileSeen(status, inputStatus)) return true;
        FileIdentity candidate = identityOf(status, spelled);
        if (!isOneFile(candidate, inputIdentity)) return false;
        if (candidate.inode == inputIdentity.inode) return true;
        candidate.spellingsApart = listsBoth(folderFd.fd, base.c_str(), inputBase.c_str());
        return isOneFile(candidate, inputIdentity);
    };
    const auto newFileRefusal = [&](int failure) {
        if (failure == EACCES || failure == EPERM || failure == EROFS) return folderTakesNoNewFile;
        return refused;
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
        } else if (inPlace) {
            // Two runs writing over one file would mix their bytes: the second stops here.
            if (::flock(target.fd, LOCK_EX | LOCK_NB) != 0) return heldByAnotherRun;
            record.writeFd = makeFileElsewhere();
            if (record.writeFd < 0) return refused;
            record.kind = NewFile::inPlace;
            record.hadOld = true;
            record.targetFd = target.release();
        } else {
            if (keepsNames(folderFd.fd)) return folderKeepsNames;
            removeLeftFiles(folderFd.fd);
            // Replaced: the new file starts private and takes the old one's bits at the publish.
            const int failure = stickyKeepsOut(record.folder, record.old)
                                    ? EPERM
                                    : makeNewFile(folderFd.fd, 0600, record);
            if (failure != 0) return newFileRefusal(failure);
            record.hadOld = true;
            record.targetFd = target.release();
        }
    } else if (errno == ENOENT) {
        if (keepsNames(folderFd.fd)) return folderKeepsNames;
        removeLeftFiles(folderFd.fd);
        const int failure = makeNewFile(folderFd.fd, 0666, record);
        if (failure != 0) return newFileRefusal(failure);
    } else {
        return refused;
    }
    record.folderFd = folderFd.release();
    for (std::size_t i = 0; i < base.size(); ++i)
        record.base[i] = base[i];
    return opened;
}

// The output is standard output's own file (/dev/stdout, a link to it, the file it was
// redirected to): the console goes to standard error instead, or its text would land in the
// output.
bool isStandardOutput(const OutputRecord& record) {
    struct stat console {};
    struct stat written {};
    const int d = record.targetFd >= 0 ? record.targetFd : record.writeFd;
    return ::fstat(STDOUT_FILENO, &console) == 0 && ::fstat(d, &written) == 0 &&
           sameInode(console, written) && (record.kind == NewFile::none || record.hadOld);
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

bool sameFileSeen(const struct stat& a, const struct stat& b) {
    if (a.st_dev == b.st_dev) return a.st_ino == b.st_ino;
    // A view of another device (FUSE, overlayfs) passes the inode number on with the rest;
    // the times to the nanosecond tell one file from any other.
    return a.st_ino == b.st_ino && a.st_size == b.st_size && modifiedOf(a) == modifiedOf(b) &&
           changedOf(a) == changedOf(b);
}

bool isOutputDescriptor(int d) {
    return recordOf(d) != nullptr;
}

bool discardOutput(int d) {
    const SignalsHeld signalsHeld(stopSignalSet());
    OutputRecord& o = *recordOf(d);
    return closeRecord(o);
}

Platform::OutputOpening PosixPlatform::openForOutput(const std::string& name,
                                                     const PlatformFile& input, bool inPlace,
                                                     PlatformFile& output, std::string& folder) {
    using enum OutputOpening;
    const SignalsHeld signalsHeld(stopSignalSet());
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
        const OutputOpening opening =
            openRegular(name, inputFd, known == readPaths_.end() ? std::string() : known->second,
                        inPlace, record, folder);
        if (opening != opened) {
            // The record is not kept: what it opened goes, and a hidden name made goes too.
            if (record.writeFd >= 0) (void)::close(record.writeFd);
            if (record.targetFd >= 0) (void)::close(record.targetFd);
            if (record.hiddenNamed) (void)::unlinkat(record.folderFd, record.hidden.data(), 0);
            return opening;
        }
    }
    if (isStandardOutput(record)) {
        sendConsoleToStandardError();
        consoleIsTerminal_ = -1;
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
    if (first->hadOld && second->hadOld && sameFileSeen(first->old, second->old)) return true;
    if (!sameFileSeen(first->folder, second->folder)) return false;
    // A name given to the new file of the other is the other's file too.
    const auto namesNewFileOf = [](const OutputRecord* named, const OutputRecord* other) {
        return other->kind == NewFile::named && std::strcmp(named->base, other->hidden.data()) == 0;
    };
    if (namesNewFileOf(first, second) || namesNewFileOf(second, first)) return true;
    return std::strcmp(first->base, second->base) == 0 ||
           (equalIgnoringAsciiCase(first->base, second->base) &&
            !listsBoth(first->folderFd, first->base, second->base));
}

Platform::Publication PosixPlatform::publishOutputs(PlatformFile* const* files, int count,
                                                    const PlatformFile& input) {
    using enum Commit;
    // Nothing but a fault of the program itself acts before the names are settled.
    const SignalsHeld signalsHeld(everyWaitingSignal());
    OutputRecord* records[maxOutputs] = {};
    int held = 0;
    for (int i = 0; i < count && held < static_cast<int>(maxOutputs); ++i) {
        OutputRecord* record =
            files[i]->isOpen() ? recordOf(static_cast<int>(files[i]->handle())) : nullptr;
        if (record == nullptr) break;
        (void)files[i]->release();
        records[held++] = record;
    }
    const int inputFd = static_cast<int>(input.handle());
    const auto known = readPaths_.find(inputFd);
    const std::string inputPath =
        input.isOpen() && known != readPaths_.end() ? known->second : std::string();

    Publication outcome{held == count ? done : failed, 0};
    int placed = 0;
    for (; outcome.result == done && placed < held; ++placed)
        if (!place(*records[placed])) outcome = {failed, placed};
    if (outcome.result == done) outcome = checkNames(records, held, inputFd, inputPath);
    // Written over in place last: that cannot be taken back.
    for (int i = 0; outcome.result == done && i < held; ++i) {
        OutputRecord& o = *records[i];
        if (o.kind != NewFile::inPlace) continue;
        if (!writeOver(o.writeFd, o.targetFd)) outcome = {failed, i};
        o.placed = Placed::written;
    }
    if (outcome.result != done) {
        for (int i = placed - 1; i >= 0; --i)
            undo(*records[i]);
        // Where a rename replaced the input for good, a view having hidden it, the input's
        // bytes, still whole behind its descriptor, go back under its name.
        const int atInputsName = outcome.result == wasTheInput
                                     ? outputAtInputsName(records, held, inputFd, inputPath)
                                     : -1;
        if (atInputsName >= 0) (void)writeOver(inputFd, records[atInputsName]->writeFd);
    }
    bool closed = true;
    for (int i = 0; i < held; ++i) {
        closed = closeRecord(*records[i]) && closed;
    }
    if (outcome.result == done && !closed) outcome = {failed, 0};
    return outcome;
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
    const auto handle = [](int s) {
        struct sigaction old {};
        // A signal ignored from the start (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        struct sigaction handler {};
        handler.sa_handler = removeNewFilesAndEnd;
        sigemptyset(&handler.sa_mask);
        (void)::sigaction(s, &handler, nullptr);
    };
    for (const int s : stopSignals)
        handle(s);
}

} // namespace folimar
