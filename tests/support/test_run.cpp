#include "tests/support/test_run.hpp"

#include "driver/folimar_main.hpp"
#include "driver/program_exit.hpp"
#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "output/output_stream.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace folimar::test {

std::int64_t TestPlatform::readAt(PlatformFile& file, std::int64_t position, std::uint8_t* into,
                                  std::int64_t count) {
    ++blockReads;
    if (failReads) return -1;
    return Platform::readAt(file, position, into, count);
}

std::int64_t TestPlatform::write(PlatformFile& file, const std::uint8_t* from, std::int64_t count) {
    const int number = writes++;
    if (shortWriteAt && *shortWriteAt == number) {
        if (count <= 1) return -1;
        return Platform::write(file, from, count - 1);
    }
    return Platform::write(file, from, count);
}

bool TestPlatform::close(PlatformFile& file) {
    const bool closed = Platform::close(file);
    return closed && !failClose;
}

std::int64_t TestPlatform::cacheMemoryAvailable(std::uint32_t blockSize, std::int64_t blockCount) {
    if (memoryFigure) return *memoryFigure;
    return Platform::cacheMemoryAvailable(blockSize, blockCount);
}

std::uint16_t TestPlatform::ticks() {
    return tickIndex < tickReadings.size() ? tickReadings[tickIndex++] : 0;
}

TestRun::TestRun(Edition edition) : run(std::make_unique<Run>(edition, platform)) {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("folimar-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

TestRun::~TestRun() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TestRun::writeFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes TestRun::readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int TestRun::runProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> inFolder = arguments;
    for (std::size_t i = 1; i < inFolder.size(); ++i)
        inFolder[i] = path(inFolder[i]).string();
    return runFolimar(*run, inFolder);
}

void TestRun::openBytes(const Bytes& bytes) {
    writeFile("in.dvi", bytes);
    openInput(*run, path("in.dvi").string());
    setupBlockCache(*run);
}

void TestRun::prepare(const Bytes& bytes, const std::string& output) {
    writeFile("in.dvi", bytes);
    openInput(*run, path("in.dvi").string());
    openOutput(*run, path(output).string());
    setupBlockCache(*run);
    readPostamble(*run);
    buildPageTable(*run);
}

namespace {

std::string lastLine(const std::string& console) {
    std::string text = console;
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
    return -1;
}

} // namespace

bool failsWith(TestRun& t, const std::function<void()>& step, const std::string& text) {
    return exitCodeOf(step) == exitFatal &&
           lastLine(t.platform.console) == "FOLIMAR: " + text + " (fatal).";
}

bool showsUsage(TestRun& t, const std::function<void()>& step) {
    return exitCodeOf(step) == exitUsage &&
           t.platform.console.find(
               "Usage: Folimar (num/den)[select]modulo:pagespecs Input Output") !=
               std::string::npos;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ruleLine() {
    std::string line;
    for (int i = 0; i < 79; ++i)
        line += "\xE2\x94\x80"; // U+2500
    return line;
}

Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t p = 0; p < size; ++p)
        bytes[p] = static_cast<std::uint8_t>(p % 251);
    return bytes;
}

} // namespace folimar::test
