#pragma once
// A platform without a system: files held in memory, the console captured, and the memory
// figure, the clock and failures set by hand. The tests and the fuzz targets run on it.
// Outputs behave as on a real system: a regular output's bytes go to a new file of a name of
// its own, put in place by commitOutput and removed when the output is abandoned.

#include "platform/platform.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace folimar {

class MemoryPlatform : public Platform {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // A regular file of these bytes under name, replacing what the name held.
    void setFile(const std::string& name, Bytes bytes);
    // A second name for the file of name, as a link gives.
    void linkFile(const std::string& name, const std::string& alias);
    // Cuts or lengthens the file of name in place, as another program might while it is open;
    // its modification time changes.
    void resizeFile(const std::string& name, std::size_t size);
    // Changes the file's modification time only.
    void touchFile(const std::string& name);
    // Puts other bytes of the same length in the file in place and its modification time
    // back, as rsync --inplace -t does; only the status change time shows it.
    void rewriteKeepingTime(const std::string& name, Bytes bytes);
    // The bytes of the file of name, or nullptr when there is none.
    const Bytes* file(const std::string& name) const;
    // The names that lead to a file, sorted.
    std::vector<std::string> fileNames() const;
    // Files opened and not yet closed.
    int openFiles() const;
    // The process is stopped dead from now on: nothing it still does changes a file, as
    // after a kill. endProcess then lets go of everything it held, as the system does once
    // the process is gone, and a new run may start.
    void stopDead() { dead_ = true; }
    void endProcess();

    bool openForReading(const std::string& name, PlatformFile& file, std::int64_t& size) override;
    std::int64_t readAt(const PlatformFile& file, std::int64_t position, std::uint8_t* into,
                        std::int64_t count) override;
    const std::uint8_t* mapInput(const PlatformFile& file, std::int64_t size) override;
    void unmapInput(const std::uint8_t* view, std::int64_t size) override;
    bool inputViewFailed() override { return viewFailed_; }
    void releaseInputPages(const std::uint8_t* from, std::int64_t count) override;
    OutputOpening openForOutput(const std::string& name, const PlatformFile& input, bool inPlace,
                                PlatformFile& output, std::string& folder) override;
    bool sameOutput(const PlatformFile& a, const PlatformFile& b) override;
    Publication publishOutputs(PlatformFile* const* outputs, int count,
                               const PlatformFile& input) override;
    bool holdStops() override { return !stopPending; }
    void releaseStops(bool) override {}
    bool namesDevice(const std::string& name) override { return devices.count(name) != 0; }
    std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                       std::int64_t count) override;
    std::int64_t writeGathered(const PlatformFile& file, const Slice* slices,
                               int sliceCount) override;
    bool close(PlatformFile& file) override;
    FileStamp stampOf(const PlatformFile& file) override;

    std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) override;
    std::uint8_t* allocateCacheMemory(std::size_t bytes) override;
    void releaseCacheMemory(std::uint8_t* area, std::size_t bytes) override;

    int processorsAvailable() override { return processors; }
    std::uint16_t ticks() override;

    void consoleWrite(std::string_view text) override;
    void consoleFlush() override {}
    void holdConsole(bool held) override;
    std::size_t consoleRoom() override;
    std::uint64_t consoleMark() override { return console.size(); }
    void takeBackConsoleText(std::uint64_t mark) override;
    std::string_view lineBreak() const override { return "\n"; }

    // Everything written to the console.
    std::string console;
    // While the console is held, the text it may take, as a system's fixed area would; and
    // whether it was given more, or asked to take back text that was not held, which a system
    // could not do.
    std::size_t consoleHoldRoom = 8192;
    bool consoleMisused = false;
    // The bytes the cache may take, instead of all it asks for.
    std::optional<std::int64_t> memoryFigure;
    // What the cache asked for last.
    std::int64_t cacheBytesWanted = 0;
    // The cache's area cannot be had, however small.
    bool failAllocation = false;
    // Handed out in turn by ticks(), then 0.
    std::vector<std::uint16_t> tickReadings;
    std::size_t tickIndex = 0;
    // Reads of files so far, each block of the cache one.
    int blockReads = 0;
    // Files open for reading are given as views, as a system that maps files gives them.
    bool viewInputs = false;
    // The processors the program may use.
    int processors = 1;
    // Bytes of views released so far, and whether a release reached past its view, where a
    // system would wipe whatever memory lies there.
    std::int64_t releasedBytes = 0;
    bool releasedOutsideAView = false;
    bool failReads = false;
    // Names of devices: written to as they are, and not kept.
    std::set<std::string> devices;
    // Names where no file can be created or written, as in a folder without write permission.
    std::set<std::string> unwritable;
    // The write with this number (from 0) writes one byte less than asked, or fails.
    std::optional<int> shortWriteAt;
    // Files written take no byte past this many, as on a full disk: a write puts what fits,
    // and fails when nothing does; or, where such a disk fails a write whole, fails whenever
    // it does not fit.
    std::optional<std::size_t> diskFullAt;
    bool diskFailsWritesWhole = false;
    // Called with each write's number before the write, to change files in the middle of a run.
    std::function<void(int)> beforeWrite;
    int writes = 0;
    bool failClose = false;
    // Where the held console text starts, while it is held.
    std::optional<std::size_t> consoleHeldFrom;
    // The commit of the output of this name fails.
    std::string failCommitOf;
    // A stop has come by the time the outputs are to be put in place.
    bool stopPending = false;

  private:
    struct Stored {
        Bytes bytes;
        std::int64_t changes = 0;       // the modification time
        std::int64_t statusChanges = 0; // the status change time
    };
    using Contents = std::shared_ptr<Stored>;
    // An output not yet complete: its name and the new file its bytes go to; inPlace, the
    // old file's contents are replaced where they stand at the publish.
    struct PendingOutput {
        std::string name;
        std::string newFile;
        bool inPlace = false;
    };
    // Removes the new files that no open output holds: those a stopped run left.
    void removeLeftFiles();

    Stored* openedContents(const PlatformFile& file);
    void abandon(const PendingOutput& pending);

    // The view of an input: a copy of its bytes, which a cut of the file turns to zeros as a
    // system's view of a cut file reads.
    struct View {
        Contents of;
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };
    void cutViews(const Stored& stored);

    std::map<std::string, Contents> names_;
    std::vector<View> views_;
    bool viewFailed_ = false;
    std::vector<Contents> open_;                   // by handle; empty once closed
    std::map<std::size_t, PendingOutput> outputs_; // by handle
    int newFiles_ = 0;
    bool dead_ = false;
};

} // namespace folimar
