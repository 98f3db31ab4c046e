#pragma once
// A fresh run on the system's platform in a temporary folder of its own, with the console
// captured and the memory figure settable: for what only a real file system shows.

#include "core/edition.hpp"
#include "driver/run.hpp"
#include "tests/platform/temp_folder.hpp"
#include "tests/support/pattern_bytes.hpp"

#include <memory>
#include <string>
#include <vector>

namespace folimar::test {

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
