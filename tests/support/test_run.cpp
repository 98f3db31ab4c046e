/*
 * Puts test bytes into an in-memory platform, takes a run through its opening steps on them, and
 * judges how a step ended. The checks catch the ProgramExit a step throws, then compare its exit
 * code and the console text with what the test expects.
 */
#include "tests/support/test_run.hpp"

#include "core/program_exit.hpp"
#include "driver/folimar_main.hpp"

namespace folimar::test {

TestRun::TestRun(Edition edition) : run(std::make_unique<Run>(edition, platform)) {}

// A missing file and an empty one give the same result here; exists tells them apart.
Bytes TestRun::readFile(const std::string& name) const {
    const Bytes* bytes = platform.file(name);
    return bytes == nullptr ? Bytes{} : *bytes;
}

Bytes TestRun::pendingOutput() const {
    for (const std::string& name : platform.fileNames())
        if (name.starts_with(".folimar-")) return readFile(name);
    return {};
}

int TestRun::runProgram(const std::vector<std::string>& arguments) {
    return runFolimar(*run, arguments);
}

void TestRun::openBytes(const Bytes& bytes) {
    writeFile("in.dvi", bytes);
    openInput(*run, "in.dvi");
    setupBlockCache(*run);
}

void TestRun::prepare(const Bytes& bytes, const std::string& output) {
    writeFile("in.dvi", bytes);
    openInput(*run, "in.dvi");
    openOutput(*run, output);
    setupBlockCache(*run);
    readPostamble(*run);
    buildPageTable(*run);
}

namespace {

std::string lastLine(const std::string& console) {
    std::string text = console;
    // Without this, "a\nb\n" would give an empty last line instead of "b".
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

int exitCodeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    // The step returned normally; exceptions of other types pass through to the test.
    return -1;
}

} // namespace

bool failsWith(const std::string& console, const std::function<void()>& step,
               const std::string& text) {
    // The step must run first: console is a reference, so lastLine then sees what the step
    // printed.
    return exitCodeOf(step) == exitFatal && lastLine(console) == "FOLIMAR: " + text + " (fatal).";
}

bool showsUsage(const std::string& console, const std::function<void()>& step) {
    return exitCodeOf(step) == exitUsage &&
           console.find("Usage: Folimar (num/den)[select]modulo:pagespecs Input Output") !=
               std::string::npos;
}

std::string ruleLine() {
    std::string line;
    for (int i = 0; i < 79; ++i)
        line += "\xE2\x94\x80"; // U+2500
    return line;
}

Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    // 251 shares no factor with a power of two: byte 0 is 0, byte 256 is 5.
    for (std::size_t p = 0; p < size; ++p)
        bytes[p] = static_cast<std::uint8_t>(p % 251);
    return bytes;
}

} // namespace folimar::test
