#pragma once
// What the program needs of the operating system: files, the console, a clock and a memory
// figure. Everything else in the program reaches the system only through this interface.

#include <cstdint>
#include <string>
#include <string_view>

namespace folimar {

// An open file of the system. Closing in the destructor is all it does: a handle never writes
// data on its own, so what a fatal error leaves behind is exactly what was written before it.
class PlatformFile {
  public:
    PlatformFile() = default;
    explicit PlatformFile(int descriptor) : descriptor_(descriptor) {}
    PlatformFile(PlatformFile&& other) noexcept : descriptor_(other.release()) {}
    PlatformFile& operator=(PlatformFile&& other) noexcept;
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;
    ~PlatformFile();

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release() {
        const int d = descriptor_;
        descriptor_ = -1;
        return d;
    }

  private:
    int descriptor_ = -1;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Opens an existing regular file for reading bytes; anything else (a directory, a FIFO, a
    // device, a missing name) fails. On success size holds the file's length.
    virtual bool openForReading(const std::string& name, PlatformFile& file, std::int64_t& size);
    // Reads up to count bytes at position; returns the number read (short only at the end of
    // the file) or -1 on an error.
    virtual std::int64_t readAt(PlatformFile& file, std::int64_t position, std::uint8_t* into,
                                std::int64_t count);
    // True when name exists and is the very file that file has open, whatever path or link
    // leads there.
    virtual bool namesSameFile(const std::string& name, const PlatformFile& file);
    // Creates the file, or truncates it when it exists, for writing bytes.
    virtual bool createForWriting(const std::string& name, PlatformFile& file);
    // Writes count bytes; returns the number written or -1 on an error.
    virtual std::int64_t write(PlatformFile& file, const std::uint8_t* from, std::int64_t count);
    virtual bool close(PlatformFile& file);

    // Bytes the input cache may take. Nothing is reserved beyond what the input can use: every
    // block that may have a buffer of its own gets one, plus the ring.
    virtual std::int64_t cacheMemoryAvailable(std::uint32_t blockSize, std::int64_t blockCount);

    // Ticks at the PC timer's rate (1193182/65536 per second), low 16 bits.
    virtual std::uint16_t ticks();

    virtual void consoleWrite(std::string_view text);
    // Passes on what the console still holds; called when the program ends, however it ends.
    virtual void consoleFlush();
    virtual std::string_view lineBreak() const;
    // Only a console that itself uses code page 437 gets the raw line and dot characters.
    virtual bool consoleUsesCodePage437() const;

  private:
    std::string consolePending_;
    int consoleIsTerminal_ = -1; // unknown until the first write
};

} // namespace folimar
