#pragma once
// A fresh run on the in-memory platform: files held in memory, the console captured, and the
// memory figure, the clock and failures set by the test. DiskRun (disk_run.hpp) is the same on
// the real file system, for what only a real system shows: folders, links, FIFOs, huge files.

#include "core/edition.hpp"
#include "driver/run.hpp"
#include "driver/run_steps.hpp"
#include "output/output_stream.hpp"
#include "platform/memory_platform.hpp"
#include "tests/support/dvi_builder.hpp"

#include <functional>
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
    // openInput and setupBlockCache on a file of these bytes.
    void openBytes(const Bytes& bytes);
    // openInput, openOutput, the cache, the postamble and the page table.
    void prepare(const Bytes& bytes, const std::string& output = "out.dvi");

    MemoryPlatform platform;
    std::unique_ptr<Run> run;
};

// Runs the step; true when it ended the run with exit code 1 and the console's last line is
// the fatal message for text.
bool failsWith(const std::string& console, const std::function<void()>& step,
               const std::string& text);
template <typename AnyRun>
requires requires(AnyRun& t) {
    t.platform.console;
}
bool failsWith(AnyRun& t, const std::function<void()>& step, const std::string& text) {
    return failsWith(t.platform.console, step, text);
}

// True when the step ended the run with the usage text and exit code 2.
bool showsUsage(const std::string& console, const std::function<void()>& step);
template <typename AnyRun>
requires requires(AnyRun& t) {
    t.platform.console;
}
bool showsUsage(AnyRun& t, const std::function<void()>& step) {
    return showsUsage(t.platform.console, step);
}

// The end of a run's output: the last part written, the file put in place.
inline void closeOutput(OutputStream& out, const PlatformFile& input = PlatformFile()) {
    writeLastPart(out);
    commitOutput(out, nullptr, input);
}

// The console's line for a fatal message of this text, line break included.
inline std::string fatalLine(const std::string& text) {
    return "FOLIMAR: " + text + " (fatal).\n";
}

// The console's rule line on a UTF-8 console, without its line break.
std::string ruleLine();

// Bytes whose value differs between blocks at the same offset: byte(p) = p % 251.
Bytes patternBytes(std::size_t size);

} // namespace folimar::test
