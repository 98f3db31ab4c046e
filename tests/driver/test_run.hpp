#pragma once
// A fresh run of the whole program on the in-memory platform: files held in memory, the console
// captured, and the memory figure, the clock and failures set by the test. DiskRun
// (disk_run.hpp) is the same on the real file system, for what only a real system shows:
// folders, links, FIFOs, huge files.

#include "core/edition.hpp"
#include "driver/run.hpp"
#include "platform/memory_platform.hpp"
#include "tests/core/core_parts.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <memory>
#include <string>
#include <vector>

namespace folimar::test {

class TestRun {
  public:
    explicit TestRun(Edition edition = Edition::v0_8);

    void writeFile(const std::string& name, const Bytes& bytes) { platform.setFile(name, bytes); }
    // The file's bytes; empty when there is none.
    Bytes readFile(const std::string& name) const;
    bool exists(const std::string& name) const { return platform.file(name) != nullptr; }
    // The new file an output not yet complete is written to; empty when there is none.
    Bytes pendingOutput() const;

    // The whole program on these arguments.
    int runProgram(const std::vector<std::string>& arguments);

    MemoryPlatform platform;
    std::unique_ptr<Run> run;
};

} // namespace folimar::test
