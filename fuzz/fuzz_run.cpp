#include "fuzz/fuzz_run.hpp"

#include "driver/folimar_main.hpp"
#include "driver/run.hpp"
#include "tests/support/dvi_lister.hpp"
#include "tests/support/test_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

namespace folimar::fuzz {

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        auto p =
            std::filesystem::temp_directory_path() / ("folimar-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

[[noreturn]] void failCheck(const std::string& what, const std::string& console) {
    std::fprintf(stderr, "fuzz check failed: %s\nconsole:\n%s\n", what.c_str(), console.c_str());
    std::abort();
}

} // namespace

void runChecked(Edition edition, std::string_view layout, std::string_view dvi) {
    const std::filesystem::path input = folder() / "in.dvi";
    const std::filesystem::path output = folder() / "out.dvi";
    std::filesystem::remove(output);
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(dvi.data(), static_cast<std::streamsize>(dvi.size()));
    }

    test::TestPlatform platform;
    const auto run = std::make_unique<Run>(edition, platform);
    const int exitCode = runFolimar(*run, {std::string(layout), input.string(), output.string()});
    if (exitCode < 0 || exitCode > 2)
        failCheck("exit code " + std::to_string(exitCode), platform.console);

    for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path() != input && entry.path() != output)
            failCheck("wrote " + entry.path().string(), platform.console);
    std::ifstream in(input, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kept != dvi) failCheck("the input changed", platform.console);

    if (exitCode != 0) return;
    std::ifstream result(output, std::ios::binary);
    const test::Bytes bytes((std::istreambuf_iterator<char>(result)),
                            std::istreambuf_iterator<char>());
    const test::DviListing listing = test::listDvi(bytes);
    if (!listing.ok) failCheck("malformed output: " + listing.error, platform.console);
}

} // namespace folimar::fuzz
