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
    // Opens name for a run's output without changing what it names yet. A regular file (the
    // one there, or a new one created empty at once) gets its bytes in a new file beside it,
    // which commitOutput puts in its place; anything else (a device, a FIFO with a reader) is
    // written directly. isTheInput, with nothing created or changed, when name leads to the
    // file input has open; refused where creating or truncating the name would fail.
    enum class OutputOpening { opened, isTheInput, refused };
    virtual OutputOpening openForOutput(const std::string& name, const PlatformFile& input,
                                        PlatformFile& output) = 0;
    // True when name is an existing device or FIFO (on Windows also a name such as NUL):
    // an output of such a name is written to it as it is, without a suffix.
    virtual bool namesDevice(const std::string& name) = 0;
    // The output is complete: closes it and puts it in place under its name. False when that
    // fails; the name is then as it was. Closing an output without this call abandons it:
    // the name is left as it was before the run, and the new files are removed.
    virtual bool commitOutput(PlatformFile& output) = 0;
    // Writes count bytes; returns the number written or -1 on an error.
    virtual std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                               std::int64_t count) = 0;
    // Closes an open file; false when the system reports that the close failed. Closing a
    // file that is not open succeeds.
    virtual bool close(PlatformFile& file) = 0;

    // The size and the time of the last change of an open file, as they are now.
    struct FileStamp {
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };
    virtual FileStamp stampOf(const PlatformFile& file) = 0;

    // How many of the bytes wanted the input cache may take. The cache asks for no more than
    // the input can use.
    virtual std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) = 0;
    // An area of bytes for the cache, or nullptr when the system cannot give that much.
    virtual std::uint8_t* allocateCacheMemory(std::size_t bytes) = 0;
    virtual void releaseCacheMemory(std::uint8_t* area, std::size_t bytes) = 0;

    // Ticks at the PC timer's rate (1193182/65536 per second), low 16 bits.
    virtual std::uint16_t ticks() = 0;

    virtual void consoleWrite(std::string_view text) = 0;
    // Passes on what the console still holds; called when the program ends, however it ends.
    virtual void consoleFlush() = 0;
    virtual std::string_view lineBreak() const = 0;
    // Only a console that itself uses code page 437 gets the raw line and dot characters.
    virtual bool consoleUsesCodePage437() const = 0;
};

} // namespace folimar
