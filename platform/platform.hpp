#pragma once
// What the program needs of the operating system: files, the console, a clock and memory.
// Everything else in the program reaches the system only through this interface; each system
// implements it in files of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

class Platform;

// The most slices one gathered write takes.
inline constexpr int maxGatheredSlices = 1024;

// An open file of a platform. The handle is opaque: a descriptor, a system handle or an index,
// read only by the platform that opened it. The destructor closes the file and does nothing
// else: a handle never writes data on its own, so what a fatal error leaves behind is exactly
// what was written before it.
class PlatformFile {
  public:
    using Handle = std::uintptr_t;

    PlatformFile() = default;
    PlatformFile(Platform& owner, Handle handle) : owner_(&owner), handle_(handle) {}
    PlatformFile(PlatformFile&& other) noexcept : owner_(other.owner_), handle_(other.handle_) {
        other.owner_ = nullptr;
    }
    PlatformFile& operator=(PlatformFile&& other) noexcept;
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;
    ~PlatformFile();

    bool isOpen() const { return owner_ != nullptr; }
    Handle handle() const { return handle_; }
    // Gives the handle up, open: the caller closes it.
    Handle release() {
        owner_ = nullptr;
        return handle_;
    }

  private:
    Platform* owner_ = nullptr; // none: nothing to close
    Handle handle_ = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Opens an existing regular file for reading bytes; anything else (a directory, a FIFO, a
    // device, a missing name) fails. On success size holds the file's length.
    virtual bool openForReading(const std::string& name, PlatformFile& file,
                                std::int64_t& size) = 0;
    // Reads up to count bytes at position; returns the number read (short only at the end of
    // the file) or -1 on an error.
    virtual std::int64_t readAt(const PlatformFile& file, std::int64_t position, std::uint8_t* into,
                                std::int64_t count) = 0;
    // A view of the first size bytes of a file open for reading, in place of reads, or
    // nullptr where the system reads this file only through readAt. It lasts until
    // unmapInput. A part of the view the system can no longer fill (the file was cut
    // meanwhile) reads as zeros from then on, and inputViewFailed says so.
    virtual const std::uint8_t* mapInput(const PlatformFile& file, std::int64_t size) = 0;
    virtual void unmapInput(const std::uint8_t* view, std::int64_t size) = 0;
    virtual bool inputViewFailed() = 0;
    // The count bytes of a view from from on are not needed soon: the system may drop them
    // from memory, and they come from the file again when they are read.
    virtual void releaseInputPages(const std::uint8_t* from, std::int64_t count) = 0;
    // Prepares an output under name without changing what it names yet. A regular file's
    // bytes go to a new file beside the name that has no name of its own where the system
    // allows it (else a hidden one, held by the running process), and publishOutputs puts it
    // in place; a device, a pipe or a socket, however it is reached, is written directly.
    // inPlace: an old regular file at the name is written over where it is at the publish,
    // instead of being replaced, and the bytes wait in the system's temporary folder.
    // isTheInput, with nothing created or changed, when name leads to the file input has
    // open. The other refusals are decided here, not at the end: folder then holds the
    // folder's name for the ones about it.
    enum class OutputOpening {
        opened,
        isTheInput,
        refused,
        folderTakesNoNewFile, // no new file can be made beside the name (permissions, sticky)
        folderKeepsNames,     // a name once made cannot be removed there (append-only)
        heldByAnotherRun,     // --in-place onto a file that another run writes over now
    };
    virtual OutputOpening openForOutput(const std::string& name, const PlatformFile& input,
                                        bool inPlace, PlatformFile& output,
                                        std::string& folder) = 0;
    // True when two open outputs would end up as one file: the same name in any spelling
    // the folder takes for it, or two names of one existing file. Devices never clash.
    virtual bool sameOutput(const PlatformFile& a, const PlatformFile& b) = 0;
    // True when name is an existing device, FIFO or socket, or a name of one of the
    // process's descriptors (on Windows also a name such as NUL): an output of such a name
    // is written to it as it is, without a suffix.
    virtual bool namesDevice(const std::string& name) = 0;
    // The outputs are complete: puts all of them in place under their names, or none, and
    // closes them. done: every name leads to its new file, and the input's name still to the
    // input. Otherwise every name is left as it was (where the system can undo each step;
    // the input's bytes are written back from its open file where a view hid that a step
    // replaced it), and which is the index of the output concerned: failed, it could not be
    // put in place; wasTheInput, its name turned out to lead to the input after all;
    // sameAsAnother, it landed on another output of the run. Closing an output without this
    // call discards it: the name is left as it was before the run, and its new files go.
    enum class Commit { done, failed, wasTheInput, sameAsAnother };
    struct Publication {
        Commit result = Commit::done;
        int which = 0;
    };
    virtual Publication publishOutputs(PlatformFile* const* outputs, int count,
                                       const PlatformFile& input) = 0;
    // Stops from outside (signals, Ctrl+C) wait while the outputs are put in place, so that
    // a run ends either with every output in place or with none. False when a stop came
    // before the hold: nothing may be published then. releaseStops(true) after a complete
    // publish drops the stops that came meanwhile, since the run was complete before them;
    // releaseStops(false) lets them end the run as they would have.
    virtual bool holdStops() = 0;
    virtual void releaseStops(bool complete) = 0;
    // Writes count bytes; returns the number written, fewer where an error came after some of
    // them (which a failed buffer among several written at once is told by), or -1 on an
    // error before any.
    virtual std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                               std::int64_t count) = 0;
    // Writes the slices one after the other, as one write of their bytes; returns the number
    // written as write does. A slice may lie in a view of the input.
    struct Slice {
        const std::uint8_t* from = nullptr;
        std::int64_t count = 0;
    };
    virtual std::int64_t writeGathered(const PlatformFile& file, const Slice* slices,
                                       int sliceCount) = 0;
    // Closes an open file; false when the system reports that the close failed. Closing a
    // file that is not open succeeds.
    virtual bool close(PlatformFile& file) = 0;

    // The size and the times of the last change of an open file, as they are now. changed is
    // the status change time, which no user can set: a file rewritten with its modification
    // time put back still shows a new one.
    // The times are in the system's own units, compared only with each other.
    struct FileStamp {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    virtual FileStamp stampOf(const PlatformFile& file) = 0;

    // How many of the bytes wanted the input cache may take. The cache asks for no more than
    // the input can use.
    virtual std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) = 0;
    // An area of bytes for the cache, or nullptr when the system cannot give that much.
    virtual std::uint8_t* allocateCacheMemory(std::size_t bytes) = 0;
    virtual void releaseCacheMemory(std::uint8_t* area, std::size_t bytes) = 0;

    // How many processors the program may run on at once.
    virtual int processorsAvailable() = 0;

    // Ticks at the PC timer's rate (1193182/65536 per second), low 16 bits.
    virtual std::uint16_t ticks() = 0;

    virtual void consoleWrite(std::string_view text) = 0;
    // Passes on what the console still holds; called when the program ends, however it ends.
    virtual void consoleFlush() = 0;
    // While held, console text waits, even where it would go out at once, so that what came
    // after a mark can be taken back; the program never gives it more than consoleRoom then.
    // Released, it goes out as it would have.
    virtual void holdConsole(bool held) = 0;
    virtual std::size_t consoleRoom() = 0;
    // How much text the console has been given.
    virtual std::uint64_t consoleMark() = 0;
    // Drops the text given after the mark, which must still wait.
    virtual void takeBackConsoleText(std::uint64_t mark) = 0;
    virtual std::string_view lineBreak() const = 0;
};

} // namespace folimar
