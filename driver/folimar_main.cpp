#include "driver/folimar_main.hpp"

#include "core/console.hpp"
#include "core/messages.hpp"
#include "core/program_exit.hpp"
#include "driver/run.hpp"
#include "driver/run_steps.hpp"
#include "driver/statistics.hpp"
#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "platform/system_platform.hpp"

#include <memory>

namespace folimar {

namespace {

void mainSequence(Run& run, const std::vector<std::string>& arguments) {
    // The time used is counted from here, before the options are read.
    run.startTicks = run.platform.ticks();
    const OptionsRead read = readOptions(arguments, run.options);
    if (read.refusal.empty() && run.options.version) {
        writeVersion(run.console, run.traits);
        throw ProgramExit{exitComplete};
    }
    run.console.quiet = run.options.quiet;
    writeRuleLine(run.console);
    writeBanner(run.console, run.traits); // its second line ends with the banner's line break
    if (!read.refusal.empty()) refuseArgument(run.messages, read.refusal);
    if (run.options.help) showHelp(run.messages);
    const auto first = arguments.begin() + static_cast<std::ptrdiff_t>(read.firstArgument);
    const std::vector<std::string> rest(first, arguments.end());
    // A print job makes the layout: the argument may be left out, or pick the pages alone.
    const bool job = run.options.job.kind != JobKind::none;
    // The options end at the first argument that is not one: an option after the layout is
    // taken for a file name. Three arguments without a job may name a file so.
    if (job || rest.size() != 3)
        for (const std::string& argument : rest)
            if (argument.starts_with("--"))
                refuseArgument(run.messages, argument + " stands after the layout or a file "
                                                        "name: give every option before them");
    if (rest.size() != 3 && !(job && rest.size() == 2)) showUsage(run.messages);
    const std::string given = rest.size() == 3 ? rest[0] : std::string();
#if defined(_WIN32)
    // No layout starts with a quote: this one was quoted as for a POSIX shell.
    if (given.starts_with('\''))
        fatal(run.messages, "! the layout starts with a single quote, which cmd.exe does not "
                            "strip: quote it with double quotes");
#endif
    if (job && !given.empty() && !(given.front() == '[' && given.find(']') == given.size() - 1))
        refuseArgument(run.messages, "a print job makes its own layout: give --nup or "
                                     "--booklet with a selection alone ([5..20]), or a layout "
                                     "without them");

    openInput(run.input, rest[rest.size() - 2]);
    openRunOutputs(run, rest.back());
    setupBlockCache(run.input);
    readInputStructure(run);
    run.layoutArgument = given;
    if (job || run.options.frame) resolvePageSize(run);
    if (job) planRunJob(run, given);
    parseRunLayout(run, run.layoutArgument);
    if (run.options.pad > 0) padSelection(run.selection, run.options.pad, run.messages);
    writeRunSheets(run);
    if (!run.console.quiet) consoleLineBreak(run.console); // the end of the progress line
    if (run.traits.reportsStatistics && !run.console.quiet)
        writeStatistics(run.console, run.input.cache, run.startTicks, run.platform.ticks());
    writeRuleLine(run.console);
}

} // namespace

int runFolimar(Run& run, const std::vector<std::string>& arguments) {
    int exitCode = exitComplete;
    try {
        mainSequence(run, arguments);
    } catch (const ProgramExit& exit) {
        exitCode = exit.exitCode;
        // An output not complete is abandoned now: its name is as it was before the run.
        (void)run.platform.close(run.output.outputFile);
        (void)run.platform.close(run.previewFile);
    }
    run.platform.consoleFlush();
    return exitCode;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#if defined(_WIN32)
std::vector<std::string> programArguments(int argc, wchar_t** argv) {
    return utf8Arguments(argc, argv);
}
#endif

int folimarMain(Edition edition, const std::vector<std::string>& arguments) {
    SystemPlatform::prepareProcess();
    SystemPlatform platform;
    // The tables are large for a stack; the run lives on the heap.
    const auto run = std::make_unique<Run>(edition, platform);
    return runFolimar(*run, arguments);
}

} // namespace folimar
