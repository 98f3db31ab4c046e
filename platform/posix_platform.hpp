#pragma once
// The platform as a POSIX system provides it: files by descriptor, the console on standard
// output, the monotonic clock.

#include "platform/platform.hpp"

#include <csignal>
#include <map>
#include <string>

namespace folimar {

class PosixPlatform : public Platform {
  public:
    // Readies the process for a run, once, before anything else: standard input, output and
    // error that are closed are opened on the null device, so that no file of the run takes
    // their numbers; a closed progress pipe no longer ends the program (SIGPIPE is ignored,
    // and the console drops what it cannot write); SIGINT, SIGTERM and SIGHUP remove the
    // new files of an output not yet complete before they end the program, as do the other
    // signals that would end it; SIGXFSZ is ignored, so a file too large fails its write.
    static void prepareProcess();

    bool openForReading(const std::string& name, PlatformFile& file, std::int64_t& size) override;
    std::int64_t readAt(const PlatformFile& file, std::int64_t position, std::uint8_t* into,
                        std::int64_t count) override;
    const std::uint8_t* mapInput(const PlatformFile& file, std::int64_t size) override;
    void unmapInput(const std::uint8_t* view, std::int64_t size) override;
    bool inputViewFailed() override;
    void releaseInputPages(const std::uint8_t* from, std::int64_t count) override;
    OutputOpening openForOutput(const std::string& name, const PlatformFile& input, bool inPlace,
                                PlatformFile& output, std::string& folder) override;
    bool sameOutput(const PlatformFile& a, const PlatformFile& b) override;
    Publication publishOutputs(PlatformFile* const* outputs, int count,
                               const PlatformFile& input) override;
    bool holdStops() override;
    void releaseStops(bool complete) override;
    bool namesDevice(const std::string& name) override;
    std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                       std::int64_t count) override;
    std::int64_t writeGathered(const PlatformFile& file, const Slice* slices,
                               int sliceCount) override;
    bool close(PlatformFile& file) override;
    FileStamp stampOf(const PlatformFile& file) override;

    // A POSIX system gives what is asked; the cache asks only for what the input can use.
    std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) override { return bytesWanted; }
    std::uint8_t* allocateCacheMemory(std::size_t bytes) override;
    void releaseCacheMemory(std::uint8_t* area, std::size_t bytes) override;

    int processorsAvailable() override;
    std::uint16_t ticks() override;

    void consoleWrite(std::string_view text) override;
    void consoleFlush() override;
    void holdConsole(bool held) override;
    std::size_t consoleRoom() override;
    std::uint64_t consoleMark() override;
    void takeBackConsoleText(std::uint64_t mark) override;
    std::string_view lineBreak() const override { return "\n"; }

  private:
    // The resolved paths of the files open for reading, by descriptor.
    std::map<int, std::string> readPaths_;
    sigset_t stopsBefore_{};
    int consoleIsTerminal_ = -1; // unknown until the first write
    bool consoleHeld_ = false;
};

} // namespace folimar
