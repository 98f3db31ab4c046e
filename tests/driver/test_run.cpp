/*
 * Connects a test to the program: files are looked up in the in-memory platform, and runProgram
 * passes the arguments to the program's own entry function.
 */
#include "tests/driver/test_run.hpp"

#include "driver/folimar_main.hpp"
#include "platform/new_file_name.hpp"

namespace folimar::test {

// The class declares platform before run, so it is already built when Run receives it.
TestRun::TestRun(Edition edition) : run(std::make_unique<Run>(edition, platform)) {}

Bytes TestRun::readFile(const std::string& name) const {
    const Bytes* bytes = platform.file(name);
    return bytes == nullptr ? Bytes{} : *bytes;
}

Bytes TestRun::pendingOutput() const {
    // The first name with the prefix is taken, in the order the platform lists them.
    for (const std::string& name : platform.fileNames())
        if (name.starts_with(newFilePrefix)) return readFile(name);
    return {};
}

int TestRun::runProgram(const std::vector<std::string>& arguments) {
    return runFolimar(*run, arguments);
}

} // namespace folimar::test
