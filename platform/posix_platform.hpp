#pragma once
// The platform as a POSIX system provides it: files by descriptor, the console on standard
// output, the monotonic clock.

#include "platform/platform.hpp"

#include <string>

namespace folimar {

class PosixPlatform : public Platform {
  public:
    bool openForReading(const std::string& name, PlatformFile& file, std::int64_t& size) override;
    std::int64_t readAt(const PlatformFile& file, std::int64_t position, std::uint8_t* into,
                        std::int64_t count) override;
    bool namesSameFile(const std::string& name, const PlatformFile& file) override;
    bool createForWriting(const std::string& name, PlatformFile& file) override;
    std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                       std::int64_t count) override;
    bool close(PlatformFile& file) override;

    // A POSIX system gives what is asked; the cache asks only for what the input can use.
    std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) override { return bytesWanted; }
    std::uint8_t* allocateCacheMemory(std::size_t bytes) override;
    void releaseCacheMemory(std::uint8_t* area, std::size_t bytes) override;

    std::uint16_t ticks() override;

    void consoleWrite(std::string_view text) override;
    void consoleFlush() override;
    std::string_view lineBreak() const override { return "\n"; }
    bool consoleUsesCodePage437() const override { return false; }

  private:
    std::string consolePending_;
    int consoleIsTerminal_ = -1; // unknown until the first write
};

} // namespace folimar
