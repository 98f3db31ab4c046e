#include "platform/posix_platform.hpp"

#include "platform/pc_ticks.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_output.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace folimar {

namespace {

int descriptorOf(const PlatformFile& file) {
    return static_cast<int>(file.handle());
}

// Blocks are read into the cache with one system call each. Copying into memory of small
// pages costs a page walk every 4 KB, several times what the copy itself costs; an area that
// starts on a large-page boundary can be backed by large pages instead.
constexpr std::size_t largePage = std::size_t{2} << 20;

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

std::int64_t PosixPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                  std::int64_t count) {
    return transferAll(count, [&](std::int64_t done) {
        return ::write(descriptorOf(file), from + done, static_cast<size_t>(count - done));
    });
}

bool PosixPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    const int d = static_cast<int>(file.release());
    readPaths_.erase(d);
    if (isOutputDescriptor(d)) return abandonOutput(d);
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

std::uint16_t PosixPlatform::ticks() {
    return pcTicksAt(std::chrono::steady_clock::now().time_since_epoch());
}

void PosixPlatform::consoleWrite(std::string_view text) {
    if (consoleIsTerminal_ < 0) consoleIsTerminal_ = ::isatty(STDOUT_FILENO) ? 1 : 0;
    holdConsoleText(text);
    // On a terminal the progress line grows piece by piece; into a file it may be held.
    if (consoleIsTerminal_ == 1) writeHeldConsoleText();
}

void PosixPlatform::consoleFlush() {
    writeHeldConsoleText();
}

} // namespace folimar
