#include "fuzz/fuzz_run.hpp"

#include "driver/folimar_main.hpp"
#include "driver/run.hpp"
#include "platform/memory_platform.hpp"
#include "tests/support/dvi_lister.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace folimar::fuzz {

namespace {

constexpr std::string_view previewOption = "--preview=";

[[noreturn]] void failCheck(const std::string& what, const std::string& console) {
    std::fprintf(stderr, "fuzz check failed: %s\nconsole:\n%s\n", what.c_str(), console.c_str());
    std::abort();
}

} // namespace

void runChecked(Edition edition, bool viewed, const std::vector<std::string>& options,
                std::string_view layout, std::string_view dvi) {
    const MemoryPlatform::Bytes input(dvi.begin(), dvi.end());
    MemoryPlatform platform;
    platform.viewInputs = viewed;
    platform.setFile("in.dvi", input);
    // The picture's name, as the last --preview= names it.
    std::string preview;
    for (const std::string& option : options)
        if (option.starts_with(previewOption)) preview = option.substr(previewOption.size());
    int exitCode = -1;
    {
        // On the stack: memory the next run reuses, where a fresh allocation would cost the
        // sanitizer's page faults every time.
        Run run(edition, platform);
        // "--" after the options: a layout that begins with "--" is a layout, not an option.
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--", std::string(layout), "in.dvi", "out.dvi"});
        exitCode = runFolimar(run, arguments);
    }
    if (exitCode < 0 || exitCode > 2)
        failCheck("exit code " + std::to_string(exitCode), platform.console);

    for (const std::string& name : platform.fileNames())
        if (name != "in.dvi" && name != "out.dvi" && name != preview)
            failCheck("wrote " + name, platform.console);
    if (*platform.file("in.dvi") != input) failCheck("the input changed", platform.console);
    if (platform.openFiles() != 0) failCheck("a file left open", platform.console);
    if (platform.releasedOutsideAView)
        failCheck("memory released past the input's view", platform.console);

    if (exitCode != 0) return;
    // --help and --version end a run at once, with exit code 0 and nothing written.
    if (std::find_if(options.begin(), options.end(), [](const std::string& o) {
            return o == "--help" || o == "--version";
        }) != options.end()) {
        if (platform.fileNames().size() != 1)
            failCheck("wrote a file for --help", platform.console);
        return;
    }
    const MemoryPlatform::Bytes* output = platform.file("out.dvi");
    if (output == nullptr) failCheck("no output after a complete run", platform.console);
    const test::DviListing listing = test::checkDvi(*output);
    if (!listing.ok) failCheck("malformed output: " + listing.error, platform.console);
    if (preview.empty()) return;
    const MemoryPlatform::Bytes* picture = platform.file(preview);
    static constexpr std::string_view svgEnd = "</svg>\n";
    if (picture == nullptr || picture->size() < svgEnd.size() ||
        !std::equal(svgEnd.begin(), svgEnd.end(), picture->end() - svgEnd.size()))
        failCheck("no picture after a complete run", platform.console);
}

} // namespace folimar::fuzz
