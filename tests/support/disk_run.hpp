#pragma once
// A fresh run on the system's platform in a temporary folder of its own, with the console
// captured and the memory figure settable: for what only a real file system shows.

#include "core/edition.hpp"
#include "driver/run.hpp"
#include "platform/system_platform.hpp"
#include "tests/support/dvi_builder.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace folimar::test {

class CapturingSystemPlatform : public SystemPlatform {
  public:
    void consoleWrite(std::string_view text) override { console += text; }
    void consoleFlush() override {}
    // In-process tests compare console text in one form; the programs' own line ends are
    // tested end to end.
    std::string_view lineBreak() const override { return "\n"; }
    std::int64_t cacheMemoryAvailable(std::int64_t bytesWanted) override {
        return memoryFigure ? *memoryFigure : bytesWanted;
    }

    // Called once, before the first write of the run's files, to change files mid-run.
    std::int64_t write(const PlatformFile& file, const std::uint8_t* from,
                       std::int64_t count) override {
        if (beforeFirstWrite) std::exchange(beforeFirstWrite, nullptr)();
        return SystemPlatform::write(file, from, count);
    }

    std::string console;
    std::optional<std::int64_t> memoryFigure;
    std::function<void()> beforeFirstWrite;
};

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // name in UTF-8, on every system.
    std::filesystem::path path(const std::string& name) const {
        return folder_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
    }
    void writeFile(const std::string& name, const Bytes& bytes) const;
    Bytes readFile(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // The names of the files in the folder, in UTF-8, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path folder_;
};

class DiskRun : public TempFolder {
  public:
    explicit DiskRun(Edition edition = Edition::v0_8)
        : run(std::make_unique<Run>(edition, platform)) {}

    // A new run in place of the last, the console cleared.
    void freshRun(Edition edition = Edition::v0_8) {
        run = std::make_unique<Run>(edition, platform);
        platform.console.clear();
    }
    // The whole program on these arguments, file names (the last two, and --preview's) taken in
    // the folder.
    int runProgram(const std::vector<std::string>& arguments);

    CapturingSystemPlatform platform;
    std::unique_ptr<Run> run;
};

} // namespace folimar::test
