/*
 * Gives each TempFolder a directory of its own under the system's temporary directory, which the
 * constructor makes empty and the destructor deletes. The reading, writing and listing methods
 * take UTF-8 names and go through path(), so they work relative to that directory. settledNames()
 * repeats names() until the leftovers of a FUSE view are gone or its tries run out.
 */
#include "tests/platform/temp_folder.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace folimar::test {

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter the folders of
    // one process: the first ends in "-0", the next in "-1".
    folder_ = std::filesystem::temp_directory_path() /
              ("folimar-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier process may hold files
    // under this name.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

TempFolder::~TempFolder() {
    // The overload that takes an error code reports a failed removal there; the throwing one would
    // end the program from a destructor.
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

// size must be at least 1, as the last byte is put at size - 1.
void TempFolder::writeSparse(const std::string& name, std::uintmax_t size,
                             std::uint8_t last) const {
    { std::ofstream create(path(name), std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path(name), size);
    // Opened for reading too, because out alone would truncate the file and lose the size just
    // set.
    std::fstream out(path(name), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - 1));
    out.put(static_cast<char>(last));
}

std::vector<std::string> TempFolder::names(const std::string& within) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path(within))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // A directory iterator gives its entries in no specified order, so tests can compare the list
    // only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempFolder::settledNames(const std::string& within) const {
    const auto held = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with(".fuse_hidden"); });
    };
    std::vector<std::string> names = this->names(within);
    // At most 100 waits of 50 ms, about 5 seconds; after that the names are returned as they are,
    // hidden ones included.
    for (int wait = 0; wait < 100 && held(names); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        names = this->names(within);
    }
    return names;
}

} // namespace folimar::test
