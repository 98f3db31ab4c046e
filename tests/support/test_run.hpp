#pragma once
// A fresh run in a temporary folder, with a platform that captures the console, can be given
// a memory figure, a clock and failing writes, and counts the block reads.

#include "driver/edition.hpp"
#include "driver/run.hpp"
#include "platform/platform.hpp"
#include "tests/support/dvi_builder.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folimar::test {

class TestPlatform : public Platform {
  public:
    std::int64_t readAt(PlatformFile& file, std::int64_t position, std::uint8_t* into,
                        std::int64_t count) override;
    std::int64_t write(PlatformFile& file, const std::uint8_t* from, std::int64_t count) override;
    bool close(PlatformFile& file) override;
    std::int64_t cacheMemoryAvailable(std::uint32_t blockSize, std::int64_t blockCount) override;
    std::uint16_t ticks() override;
    void consoleWrite(std::string_view text) override { console += text; }
    void consoleFlush() override {}

    std::string console;
    std::optional<std::int64_t> memoryFigure;
    std::vector<std::uint16_t> tickReadings; // handed out in turn, then 0
    std::size_t tickIndex = 0;
    int blockReads = 0;
    bool failReads = false;
    // The write with this number (from 0) writes one byte less than asked, or fails.
    std::optional<int> shortWriteAt;
    int writes = 0;
    bool failClose = false;
};

class TestRun {
  public:
    explicit TestRun(Edition edition = Edition::v0_8);
    ~TestRun();

    std::filesystem::path path(const std::string& name) const { return folder_ / name; }
    void writeFile(const std::string& name, const Bytes& bytes) const;
    Bytes readFile(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // The whole program on these arguments (file names relative to the folder).
    int runProgram(const std::vector<std::string>& arguments);
    // openInput and setupBlockCache on a file of these bytes.
    void openBytes(const Bytes& bytes);
    // openInput, openOutput, the cache, the postamble and the page table.
    void prepare(const Bytes& bytes, const std::string& output = "out.dvi");

    TestPlatform platform;
    std::unique_ptr<Run> run;

  private:
    std::filesystem::path folder_;
};

// Runs the step; true when it ended the run with exit code 1 and the console's last line is
// the fatal message for text.
bool failsWith(TestRun& t, const std::function<void()>& step, const std::string& text);

// True when the step ended the run with the usage text and exit code 2.
bool showsUsage(TestRun& t, const std::function<void()>& step);

// The names of the files in the folder, sorted.
std::vector<std::string> filesIn(const std::filesystem::path& folder);

// The console's rule line on a UTF-8 console, without its line break.
std::string ruleLine();

// Bytes whose value differs between blocks at the same offset: byte(p) = p % 251.
Bytes patternBytes(std::size_t size);

} // namespace folimar::test
