#include "platform/posix_console.hpp"

#include "platform/posix_files.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace folimar {

namespace {

constexpr std::size_t heldSize = 8192;

char held[heldSize];
// Counted only after the bytes are in place: a handler that comes in the middle of an append
// writes what was there before it.
volatile std::sig_atomic_t heldLength = 0;
std::uint64_t given = 0; // read and written by the main thread only
// Standard output, or standard error once the output turned out to be standard output's file.
volatile std::sig_atomic_t consoleFd = STDOUT_FILENO;

// What cannot be written is dropped.
void writeAll(const char* from, std::size_t count) {
    (void)transferAll(static_cast<std::int64_t>(count), [&](std::int64_t done) {
        return ::write(consoleFd, from + done, count - static_cast<std::size_t>(done));
    });
}

} // namespace

void sendConsoleToStandardError() {
    consoleFd = STDERR_FILENO;
}

int consoleDescriptor() {
    return consoleFd;
}

void holdConsoleText(std::string_view text) {
    given += text.size();
    if (static_cast<std::size_t>(heldLength) + text.size() > heldSize) writeHeldConsoleText();
    if (text.size() > heldSize) {
        writeAll(text.data(), text.size());
        return;
    }
    const auto at = static_cast<std::size_t>(heldLength);
    for (std::size_t i = 0; i < text.size(); ++i)
        held[at + i] = text[i];
    heldLength = static_cast<std::sig_atomic_t>(at + text.size());
}

std::size_t heldConsoleRoom() {
    return heldSize - static_cast<std::size_t>(heldLength);
}

std::uint64_t consoleTextGiven() {
    return given;
}

void takeBackHeldConsoleText(std::uint64_t mark) {
    const auto waiting = static_cast<std::uint64_t>(heldLength);
    if (mark > given || given - mark > waiting) return;
    heldLength = static_cast<std::sig_atomic_t>(waiting - (given - mark));
    given = mark;
}

void writeHeldConsoleText() {
    const int savedErrno = errno;
    const auto count = static_cast<std::size_t>(heldLength);
    heldLength = 0;
    writeAll(held, count);
    errno = savedErrno;
}

} // namespace folimar
