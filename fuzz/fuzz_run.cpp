#include "fuzz/fuzz_run.hpp"

#include "driver/folimar_main.hpp"
#include "driver/run.hpp"
#include "platform/memory_platform.hpp"
#include "tests/support/dvi_lister.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace folimar::fuzz {

namespace {

[[noreturn]] void failCheck(const std::string& what, const std::string& console) {
    std::fprintf(stderr, "fuzz check failed: %s\nconsole:\n%s\n", what.c_str(), console.c_str());
    std::abort();
}

} // namespace

void runChecked(Edition edition, std::string_view layout, std::string_view dvi) {
    const MemoryPlatform::Bytes input(dvi.begin(), dvi.end());
    MemoryPlatform platform;
    platform.setFile("in.dvi", input);
    int exitCode = -1;
    {
        // On the stack: memory the next run reuses, where a fresh allocation would cost the
        // sanitizer's page faults every time.
        Run run(edition, platform);
        // "--" first: a layout that begins with "--" is a layout, not an option.
        exitCode = runFolimar(run, {"--", std::string(layout), "in.dvi", "out.dvi"});
    }
    if (exitCode < 0 || exitCode > 2)
        failCheck("exit code " + std::to_string(exitCode), platform.console);

    for (const std::string& name : platform.fileNames())
        if (name != "in.dvi" && name != "out.dvi") failCheck("wrote " + name, platform.console);
    if (*platform.file("in.dvi") != input) failCheck("the input changed", platform.console);
    if (platform.openFiles() != 0) failCheck("a file left open", platform.console);

    if (exitCode != 0) return;
    const MemoryPlatform::Bytes* output = platform.file("out.dvi");
    if (output == nullptr) failCheck("no output after a complete run", platform.console);
    const test::DviListing listing = test::checkDvi(*output);
    if (!listing.ok) failCheck("malformed output: " + listing.error, platform.console);
}

} // namespace folimar::fuzz
