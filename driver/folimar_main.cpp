#include "driver/folimar_main.hpp"

#include "driver/console.hpp"
#include "driver/messages.hpp"
#include "driver/program_exit.hpp"
#include "driver/run.hpp"
#include "driver/statistics.hpp"
#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "layout/layout_parser.hpp"
#include "output/output_stream.hpp"
#include "output/sheet_assembly.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <memory>

namespace folimar {

namespace {

void mainSequence(Run& run, const std::vector<std::string>& arguments) {
    // The counters of the cache start at 0 with the run itself.
    run.startTicks = run.platform.ticks();
    writeRuleLine(run);
    writeBanner(run); // its second line ends with the line break that follows the banner
    if (arguments.size() != 3) showUsage(run);

    openInput(run, arguments[1]);
    openOutput(run, arguments[2]);
    setupBlockCache(run);
    readPostamble(run);
    buildPageTable(run);
    parseLayoutArgument(run, arguments[0]);
    writeOutputFile(run);
    consoleLineBreak(run);
    if (run.traits.reportsStatistics) writeStatistics(run, run.platform.ticks());
    writeRuleLine(run);
}

} // namespace

int runFolimar(Run& run, const std::vector<std::string>& arguments) {
    int exitCode = exitComplete;
    try {
        mainSequence(run, arguments);
    } catch (const ProgramExit& exit) {
        exitCode = exit.exitCode;
    }
    run.platform.consoleFlush();
    return exitCode;
}

int folimarMain(Edition edition, int argc, char** argv) {
    Platform platform;
    // The tables are large for a stack; the run lives on the heap.
    const auto run = std::make_unique<Run>(edition, platform);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runFolimar(*run, arguments);
}

} // namespace folimar
