#include "tests/driver/disk_run.hpp"

#include "driver/folimar_main.hpp"

namespace folimar::test {

int DiskRun::runProgram(const std::vector<std::string>& arguments) {
    // The last two arguments and a picture's name are files; an empty name stays empty.
    static constexpr std::string_view previewOption = "--preview=";
    std::vector<std::string> given = arguments;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i + 2 >= given.size() && !(i == 0 && given.size() < 3))
            given[i] = pathText(given[i]);
        else if (given[i].starts_with(previewOption))
            given[i] = std::string(previewOption) + pathText(given[i].substr(previewOption.size()));
    }
    return runFolimar(*run, given);
}

} // namespace folimar::test
