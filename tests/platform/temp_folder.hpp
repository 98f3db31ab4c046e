#pragma once
// A temporary folder of the test's own, and the system's platform with its console captured:
// for what only a real file system shows, such as folders, links, FIFOs and huge files.

#include "platform/system_platform.hpp"
#include "tests/support/dvi_builder.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // The path of name as a program takes it, in UTF-8; an empty name stays empty.
    std::string pathText(const std::string& name) const {
        if (name.empty()) return name;
        const std::u8string full = path(name).u8string();
        return std::string(full.begin(), full.end());
    }
    void writeFile(const std::string& name, const Bytes& bytes) const;
    Bytes readFile(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // A file of the given size that holds zeros but for its last byte.
    void writeSparse(const std::string& name, std::uintmax_t size, std::uint8_t last) const;
    // The names of the files in the folder, or in a folder within it, in UTF-8, sorted.
    std::vector<std::string> names(const std::string& within = ".") const;
    // The same once a FUSE view of the folder has seen the closes of a run that has ended: a
    // file removed through the view while open keeps a ".fuse_hidden" name until its daemon
    // gets the close, and that can come after the run.
    std::vector<std::string> settledNames(const std::string& within = ".") const;

  private:
    std::filesystem::path folder_;
};

// A layer's parts on the system's platform, with a folder for their files.
template <template <typename> class Parts>
struct InTempFolder : TempFolder, Parts<CapturingSystemPlatform> {
    using TempFolder::exists;
    using TempFolder::readFile;
    using TempFolder::writeFile;
};

} // namespace folimar::test
