// The 0.8b program, stopped dead at one step of its outputs' preparing, publishing or
// discarding: crash_run STEP ARGUMENTS... runs the program on the arguments and, at the STEP-th
// such step, ends the process at once, as a kill from outside would, with status 137. A run
// with fewer steps ends as the program does.

#include "driver/folimar_main.hpp"
#include "platform/commit_steps.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

int stopStep = 0;

void stopDeadAt(int step) {
    if (step != stopStep) return;
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 137);
#else
    (void)std::raise(SIGKILL);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    stopStep = std::atoi(argv[1]);
    folimar::commitSteps.stopAt = stopDeadAt;
    return folimar::folimarMain(folimar::Edition::v0_8b,
                                std::vector<std::string>(argv + 2, argv + argc));
}
