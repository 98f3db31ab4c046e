#include "driver/run_steps.hpp"

#include "layout/layout_parser.hpp"
#include "output/page_copier.hpp"
#include "output/sheet_assembly.hpp"

namespace folimar {

void openRunOutputs(Run& run, std::string_view name) {
    openOutput(run.output, name, run.input.file);
    if (!run.options.preview.empty())
        openPreview(run.output, run.options.preview, run.input.file, run.previewFile);
}

void readInputStructure(Run& run) {
    readPostamble(run.input, run.postamble, run.fontDefIndex, run.messages);
    buildPageTable(run.input, run.postamble, run.pageTable, run.logicalOrder, run.messages);
}

void parseRunLayout(Run& run, std::string_view argument) {
    const PageIndex pages{run.pageTable, run.logicalOrder, run.postamble.totalPages};
    parseLayoutArgument(argument, run.traits, pages, run.postamble.magnification,
                        {run.layout, run.selection, run.units}, run.messages);
}

void writeRunSheets(Run& run) {
    const SheetSources sources{
        run.postamble, run.pageTable, run.layout, run.selection, run.traits.outputComment,
        run.options};
    const PageCopier copier{run.input,
                            run.fontDefIndex,
                            run.copier,
                            run.output,
                            run.console,
                            run.messages,
                            run.postamble.trailerId == dvi::id_byte_ptex,
                            !run.options.paperSize.empty()};
    const PreviewRequest preview{run.previewFile, run.layoutArgument};
    writeOutputFile(sources, copier, run.options.preview.empty() ? nullptr : &preview);
}

} // namespace folimar
