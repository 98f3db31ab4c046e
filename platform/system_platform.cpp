// The platform as a POSIX system provides it.

#include "platform/platform.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folimar {

namespace {

// Repeats a read or write step until count bytes are through, the file ends (a step of 0) or
// the system fails; an interrupted step is tried again. Returns the bytes through, or -1.
template <typename Step> std::int64_t transferAll(std::int64_t count, Step step) {
    std::int64_t done = 0;
    // A count of zero or less returns 0 without a single step.
    while (done < count) {
        const ssize_t moved = step(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            // Bytes moved by earlier steps are not reported: a failure after a partial transfer
            // still gives -1.
            return -1;
        }
        // With 60 bytes left in the file and 100 asked for, the first step moves 60, the next 0,
        // and the caller gets the short count 60.
        if (moved == 0) break;
        done += moved;
    }
    return done;
}

} // namespace

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

PlatformFile::~PlatformFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool Platform::openForReading(const std::string& name, PlatformFile& file, std::int64_t& size) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    const int d = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d < 0) return false;
    // From here the descriptor has an owner, so each early return below closes it; the caller's
    // file is replaced only on success.
    PlatformFile opened(d);
    struct stat status {};
    if (::fstat(d, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const int flags = ::fcntl(d, F_GETFL);
    if (flags < 0 || ::fcntl(d, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    size = static_cast<std::int64_t>(status.st_size);
    file = std::move(opened);
    return true;
}

std::int64_t Platform::readAt(PlatformFile& file, std::int64_t position, std::uint8_t* into,
                              std::int64_t count) {
    // pread takes its own offset and leaves the descriptor's position alone, so reads may come in
    // any order.
    return transferAll(count, [&](std::int64_t done) {
        return ::pread(file.descriptor(), into + done, static_cast<size_t>(count - done),
                       static_cast<off_t>(position + done));
    });
}

bool Platform::namesSameFile(const std::string& name, const PlatformFile& file) {
    struct stat named {};
    struct stat opened {};
    if (::stat(name.c_str(), &named) != 0 || ::fstat(file.descriptor(), &opened) != 0) return false;
    // Inode numbers are unique only within one device, so both must match. stat follows symbolic
    // links, so a link to the file counts as the file.
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool Platform::createForWriting(const std::string& name, PlatformFile& file) {
    // O_TRUNC empties an existing file at once, so a comparison with namesSameFile has to come
    // before this call.
    const int d = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (d < 0) return false;
    file = PlatformFile(d);
    return true;
}

std::int64_t Platform::write(PlatformFile& file, const std::uint8_t* from, std::int64_t count) {
    return transferAll(count, [&](std::int64_t done) {
        return ::write(file.descriptor(), from + done, static_cast<size_t>(count - done));
    });
}

bool Platform::close(PlatformFile& file) {
    // Released first, so the destructor cannot close the same number again; a file that is not
    // open counts as closed.
    const int d = file.release();
    return d < 0 || ::close(d) == 0;
}

std::int64_t Platform::cacheMemoryAvailable(std::uint32_t blockSize, std::int64_t blockCount) {
    constexpr std::int64_t ringBuffers = 10;
    constexpr std::int64_t directBlocks = 2001;
    // With blocks of 4096 bytes, 100 blocks give (10 + 100) × 4096 = 450560; from 2001 blocks on,
    // the result stays at 2011 × 4096 = 8237056.
    return (ringBuffers + (blockCount < directBlocks ? blockCount : directBlocks)) * blockSize;
}

std::uint16_t Platform::ticks() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // ticks = seconds × 1193182 / 65536, split so that no product leaves 64 bits.
    const std::int64_t seconds = ns / 1000000000;
    const std::int64_t rest = ns % 1000000000;
    const std::int64_t timerCounts = seconds * 1193182 + rest * 1193182 / 1000000000;
    // The cast keeps the low 16 bits, so the count wraps: 3600 seconds make 65543 ticks, returned
    // as 7.
    return static_cast<std::uint16_t>(timerCounts / 65536);
}

void Platform::consoleWrite(std::string_view text) {
    if (consoleIsTerminal_ < 0) consoleIsTerminal_ = ::isatty(STDOUT_FILENO) ? 1 : 0;
    consolePending_.append(text);
    // On a terminal the progress line grows piece by piece; into a file it may be buffered.
    if (consoleIsTerminal_ == 1 || consolePending_.size() >= 8192) consoleFlush();
}

void Platform::consoleFlush() {
    std::size_t done = 0;
    while (done < consolePending_.size()) {
        const ssize_t put =
            ::write(STDOUT_FILENO, consolePending_.data() + done, consolePending_.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // Output that fails ends the loop, and the clear below drops the rest, so the pending text
        // cannot pile up.
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    consolePending_.clear();
}

std::string_view Platform::lineBreak() const {
    return "\n";
}

bool Platform::consoleUsesCodePage437() const {
    return false;
}

} // namespace folimar
