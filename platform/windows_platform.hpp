#pragma once
// The platform as Windows provides it: files through the wide API, a regular output written
// to a new file beside its name that the system deletes when the process ends, unless the
// publish clears that mark and renames it onto the name; the console through WriteConsoleW on
// a real console and as UTF-8 into a file or a pipe.

#include "platform/platform.hpp"

#include <string>
#include <vector>

namespace folimar {

class WindowsPlatform : public Platform {
  public:
    // Readies the process for a run: Ctrl+C and Ctrl+Break ask the run to stop, and it stops
    // at its next read or write, never in the middle of one; the console's close ends it
    // at once. Either way the new files of an output not yet complete go with the process.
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
    // A console shows the UTF-8 text through its wide output, whatever its code page.
    std::string_view lineBreak() const override { return "\r\n"; }

  private:
    // Ends the run for a stop asked for from outside, on the main thread: its outputs
    // abandoned, the console passed on.
    [[noreturn]] void stopNow();
    // Passes on what the console holds when it is due: at once on a real console, by 8 KiB
    // into a file or a pipe.
    void passOnConsoleTextWhenDue();

    std::string consolePending_;
    int consoleIsReal_ = -1; // unknown until the first write
    bool consoleHeld_ = false;
    std::uint64_t consoleGiven_ = 0;
};

// UTF-8 text as the wide API takes it.
std::wstring widen(std::string_view text);

// The command line's arguments in UTF-8, the program name left out.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);

} // namespace folimar
