#include "driver/run_steps.hpp"

#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "layout/layout_parser.hpp"
#include "output/sheet_assembly.hpp"

namespace folimar {

void openInput(Run& run, const std::string& name) {
    openInput(run.input, name);
}

void openOutput(Run& run, std::string_view name) {
    openOutput(run.output, name, run.input.file);
    if (!run.options.preview.empty())
        openPreview(run.output, run.options.preview, run.input.file, run.previewFile);
}

void setupBlockCache(Run& run) {
    setupBlockCache(run.input);
}

void readPostamble(Run& run) {
    readPostamble(run.input, run.postamble, run.fontDefIndex, run.messages);
}

void buildPageTable(Run& run) {
    buildPageTable(run.input, run.postamble, run.pageTable, run.logicalOrder, run.messages);
}

void parseLayoutArgument(Run& run, std::string_view argument) {
    const PageIndex pages{run.pageTable, run.logicalOrder, run.postamble.totalPages};
    parseLayoutArgument(argument, run.traits, pages, run.postamble.magnification,
                        {run.layout, run.selection, run.units}, run.messages);
}

PageCopier pageCopierOf(Run& run) {
    return {run.input,
            run.fontDefIndex,
            run.copier,
            run.output,
            run.console,
            run.messages,
            run.postamble.trailerId == dvi::id_byte_ptex,
            !run.options.paperSize.empty()};
}

void writeOutputFile(Run& run) {
    const SheetSources sources{
        run.postamble, run.pageTable, run.layout, run.selection, run.traits.outputComment,
        run.options};
    const PreviewRequest preview{run.previewFile, run.layoutArgument};
    writeOutputFile(sources, pageCopierOf(run), run.options.preview.empty() ? nullptr : &preview);
}

} // namespace folimar
