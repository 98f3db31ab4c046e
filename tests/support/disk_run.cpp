/*
 * Gives a test a folder of its own, moves whole files in and out of it as bytes, and runs the
 * program on names taken inside it. The constructor makes the folder and the destructor removes
 * it, so files last as long as the object. Names are held as UTF-8 in plain strings and turned
 * into paths at the file system calls.
 */
#include "tests/support/disk_run.hpp"

#include "driver/folimar_main.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace folimar::test {

TempFolder::TempFolder() {
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one process.
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("folimar-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left its folder behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TempFolder::writeFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes TempFolder::readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int DiskRun::runProgram(const std::vector<std::string>& arguments) {
    // The last two arguments and a picture's name are files; an empty name stays empty.
    const auto inFolder = [this](const std::string& name) {
        const std::u8string full = path(name).u8string();
        return name.empty() ? name : std::string(full.begin(), full.end());
    };
    static constexpr std::string_view previewOption = "--preview=";
    std::vector<std::string> given = arguments;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Of three or more arguments the last two are files. Of fewer, the first is left as it is,
        // so {"a", "b"} changes only "b".
        if (i + 2 >= given.size() && !(i == 0 && given.size() < 3))
            given[i] = inFolder(given[i]);
        else if (given[i].starts_with(previewOption))
            given[i] = std::string(previewOption) + inFolder(given[i].substr(previewOption.size()));
    }
    return runFolimar(*run, given);
}

} // namespace folimar::test
