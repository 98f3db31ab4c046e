#include "platform/posix_platform.hpp"

#include "platform/pc_ticks.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_output.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/uio.h>

namespace folimar {

namespace {

int descriptorOf(const PlatformFile& file) {
    return static_cast<int>(file.handle());
}

// Blocks are read into the cache with one system call each. Copying into memory of small
// pages costs a page walk every 4 KB, several times what the copy itself costs; an area that
// starts on a large-page boundary can be backed by large pages instead.
constexpr std::size_t largePage = std::size_t{2} << 20;

// The input's view, process-wide: the handler of SIGBUS reads it.
struct InputViewRecord {
    std::uintptr_t start = 0;
    std::uintptr_t length = 0;
    std::uintptr_t pageSize = 0;
    volatile std::sig_atomic_t failed = 0;
};
InputViewRecord inputView;

// A read of a view's page that the file no longer has (another program cut it) raises SIGBUS.
// The page becomes one of zeros, so the read and the run go on, and the run ends with the
// message for a changed input instead of a crash. Any other bus error ends the program as
// it would have: the handler steps aside and the read faults again.
extern "C" void fillFailedViewPage(int signal, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (inputView.length != 0 && at - inputView.start < inputView.length) {
        void* page = reinterpret_cast<void*>(at & ~(inputView.pageSize - 1));
        if (::mmap(page, inputView.pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            inputView.failed = 1;
            return;
        }
    }
    (void)std::signal(signal, SIG_DFL);
}

} // namespace

bool PosixPlatform::openForReading(const std::string& name, PlatformFile& file,
                                   std::int64_t& size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    const int d = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d < 0) return false;
    PlatformFile opened(*this, static_cast<PlatformFile::Handle>(d));
    struct stat status {};
    if (::fstat(d, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const int flags = ::fcntl(d, F_GETFL);
    if (flags < 0 || ::fcntl(d, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    size = static_cast<std::int64_t>(status.st_size);
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) != nullptr) readPaths_[d] = resolved;
    file = std::move(opened);
    return true;
}

std::int64_t PosixPlatform::readAt(const PlatformFile& file, std::int64_t position,
                                   std::uint8_t* into, std::int64_t count) {
    return transferAll(count, [&](std::int64_t done) {
        return ::pread(descriptorOf(file), into + done, static_cast<size_t>(count - done),
                       static_cast<off_t>(position + done));
    });
}

const std::uint8_t* PosixPlatform::mapInput(const PlatformFile& file, std::int64_t size) {
    if (inputView.length != 0 || size <= 0) return nullptr;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return nullptr;
    struct sigaction handler {};
    handler.sa_sigaction = fillFailedViewPage;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    if (::sigaction(SIGBUS, &handler, nullptr) != 0) return nullptr;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED,
                        descriptorOf(file), 0);
    if (view == MAP_FAILED) return nullptr;
    inputView.pageSize = static_cast<std::uintptr_t>(pageSize);
    inputView.failed = 0;
    inputView.start = reinterpret_cast<std::uintptr_t>(view);
    inputView.length = static_cast<std::uintptr_t>(size);
    return static_cast<const std::uint8_t*>(view);
}

void PosixPlatform::unmapInput(const std::uint8_t* view, std::int64_t size) {
    if (view == nullptr || reinterpret_cast<std::uintptr_t>(view) != inputView.start) return;
    inputView.length = 0;
    inputView.start = 0;
    (void)::munmap(const_cast<std::uint8_t*>(view), static_cast<std::size_t>(size));
}

bool PosixPlatform::inputViewFailed() {
    return inputView.failed != 0;
}

void PosixPlatform::releaseInputPages(const std::uint8_t* from, std::int64_t count) {
    // Only whole pages of the view can go: the partial ones at either end stay. Past the
    // view, the same advice would wipe the memory that lies there.
    const std::uintptr_t page = inputView.pageSize;
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    if (page == 0 || count <= 0 || start < inputView.start ||
        start - inputView.start >= inputView.length ||
        static_cast<std::uintptr_t>(count) > inputView.length - (start - inputView.start))
        return;
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(count)) & ~(page - 1);
    if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

std::int64_t PosixPlatform::writeGathered(const PlatformFile& file, const Slice* slices,
                                          int sliceCount) {
    std::int64_t total = 0;
    for (int i = 0; i < sliceCount; ++i)
        total += slices[i].count;
    int next = 0;          // the first slice not yet written whole
    std::int64_t skip = 0; // of which this many bytes are written
    const std::int64_t done = transferAll(total, [&](std::int64_t) {
        iovec pieces[maxGatheredSlices];
        int n = 0;
        for (int i = next; i < sliceCount && n < maxGatheredSlices; ++i, ++n) {
            const std::int64_t offset = i == next ? skip : 0;
            pieces[n].iov_base = const_cast<std::uint8_t*>(slices[i].from + offset);
            pieces[n].iov_len = static_cast<std::size_t>(slices[i].count - offset);
        }
        const ssize_t moved = ::writev(descriptorOf(file), pieces, n);
        // The only bytes the system cannot read are those of a view whose file was cut.
        if (moved < 0 && errno == EFAULT) inputView.failed = 1;
        for (std::int64_t left = moved; left > 0 && next < sliceCount;) {
            const std::int64_t rest = slices[next].count - skip;
            if (left < rest) {
                skip += left;
                break;
            }
            left -= rest;
            skip = 0;
            ++next;
        }
        return moved;
    });
    return done;
}

std::int64_t PosixPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                  std::int64_t count) {
    return transferAll(count, [&](std::int64_t done) {
        const ssize_t moved =
            ::write(descriptorOf(file), from + done, static_cast<size_t>(count - done));
        // As for a gathered write: a run of the view may be all the write takes.
        if (moved < 0 && errno == EFAULT) inputView.failed = 1;
        return moved;
    });
}

bool PosixPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    const int d = static_cast<int>(file.release());
    readPaths_.erase(d);
    if (isOutputDescriptor(d)) return discardOutput(d);
    return ::close(d) == 0;
}

bool PosixPlatform::namesDevice(const std::string& name) {
    // The process's own descriptors keep their names whatever they lead to.
    if (descriptorNamed(name) >= 0) return true;
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

Platform::FileStamp PosixPlatform::stampOf(const PlatformFile& file) {
    struct stat status {};
    if (::fstat(descriptorOf(file), &status) != 0) return {-1, -1, -1};
    return {static_cast<std::int64_t>(status.st_size), modifiedOf(status), changedOf(status)};
}

std::uint8_t* PosixPlatform::allocateCacheMemory(std::size_t bytes) {
    if (bytes < largePage) return static_cast<std::uint8_t*>(::operator new[](bytes, std::nothrow));
    auto* area = static_cast<std::uint8_t*>(
        ::operator new[](bytes, std::align_val_t{largePage}, std::nothrow));
#if defined(MADV_HUGEPAGE)
    // Only advice: where the system declines it, the area works as it is.
    if (area != nullptr) (void)::madvise(area, bytes, MADV_HUGEPAGE);
#endif
    return area;
}

void PosixPlatform::releaseCacheMemory(std::uint8_t* area, std::size_t bytes) {
    if (bytes < largePage) {
        ::operator delete[](area);
    } else {
        ::operator delete[](area, std::align_val_t{largePage});
    }
}

int PosixPlatform::processorsAvailable() {
#if defined(__linux__)
    // The processors this process may run on, as taskset or a container's limit leaves them.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::uint16_t PosixPlatform::ticks() {
    return pcTicksAt(std::chrono::steady_clock::now().time_since_epoch());
}

void PosixPlatform::consoleWrite(std::string_view text) {
    if (consoleIsTerminal_ < 0) consoleIsTerminal_ = ::isatty(consoleDescriptor()) ? 1 : 0;
    holdConsoleText(text);
    // On a terminal the progress line grows piece by piece; into a file it may be held.
    if (consoleIsTerminal_ == 1 && !consoleHeld_) writeHeldConsoleText();
}

void PosixPlatform::consoleFlush() {
    writeHeldConsoleText();
}

void PosixPlatform::holdConsole(bool held) {
    consoleHeld_ = held;
    if (!held && consoleIsTerminal_ == 1) writeHeldConsoleText();
}

std::size_t PosixPlatform::consoleRoom() {
    return heldConsoleRoom();
}

std::uint64_t PosixPlatform::consoleMark() {
    return consoleTextGiven();
}

void PosixPlatform::takeBackConsoleText(std::uint64_t mark) {
    takeBackHeldConsoleText(mark);
}

} // namespace folimar
