#include "driver/run_steps.hpp"

#include "copy/header_specials.hpp"
#include "copy/page_copier.hpp"
#include "core/console.hpp"
#include "layout/layout_parser.hpp"
#include "layout/layout_text.hpp"
#include "layout/print_job.hpp"
#include "sheets/sheet_assembly.hpp"
#include "structure/paper_size.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace folimar {

void openRunOutputs(Run& run, std::string_view name) {
    openOutput(run.output, name, run.input.file, run.options.inPlace);
    if (!run.options.preview.empty())
        openPreview(run.output, run.options.preview, run.input.file, run.previewFile,
                    run.options.inPlace);
}

void readInputStructure(Run& run) {
    // The page table is built from the postamble, so this order is fixed.
    readPostamble(run.input, run.postamble, run.fontDefIndex, run.messages);
    buildPageTable(run.input, run.postamble, run.pageTable, run.logicalOrder, run.messages);
}

void resolvePageSize(Run& run) {
    // As a driver takes it: the first papersize special of the first page.
    if (run.options.pageSize.empty())
        run.options.pageSize = paperSizeOfPage(run.input, run.pageTable[0],
                                               run.postamble.trailerId == dvi::id_byte_ptex);
    Paper page;
    // Parsed here only to refuse an unusable size early. planRunJob parses the same text again,
    // which is why it can ignore the result.
    if (!paperOf(run.options.pageSize, true, page))
        refuseArgument(run.messages, "the document's first page states no paper size: give "
                                     "its pages' size with --page-size=SIZE (a4, letter, "
                                     "210mm,297mm, ...)");
}

namespace {

// A layout or selection as the system's shell takes it back whole: in single quotes for a POSIX
// shell; in double quotes for cmd.exe (and PowerShell), which pass single quotes on to the
// program. A layout holds no '"', '%' or '^', the characters cmd.exe reads inside them.
std::string quotedForShell(std::string_view text) {
#if defined(_WIN32)
    constexpr char quote = '"';
#else
    constexpr char quote = '\'';
#endif
    return quote + std::string(text) + quote;
}

// The paper the job's cells are made for: the largest width and height that the selected pages
// state, each page's own papersize special or else the document's size. --page-size gives
// every page's size. Where the pages differ, each one's paper is noted, and the pages not of
// the largest size are named.
Paper jobPagePaper(Run& run, std::span<const std::int16_t> entries, const Paper& document) {
    JobPages& pages = run.options.jobPages;
    pages = JobPages{};
    if (run.options.pageSizeGiven) return document;
    Paper largest;
    bool any = false;
    for (const std::int16_t entry : entries) {
        if (entry == blankPage) continue;
        const auto i = static_cast<std::size_t>(entry);
        Paper own;
        if (!paperOf(paperSizeOfPage(run.input, run.pageTable[i],
                                     run.postamble.trailerId == dvi::id_byte_ptex),
                     true, own))
            own = document;
        pages.width[i] = own.width;
        pages.height[i] = own.height;
        if (!any) largest = own;
        any = true;
        if (own.width > largest.width || own.height > largest.height)
            largest = {
                {}, std::max(own.width, largest.width), std::max(own.height, largest.height), true};
    }
    if (!any) return document;
    std::array<bool, maxPages> named{};
    std::string others;
    for (const std::int16_t entry : entries) {
        if (entry == blankPage) continue;
        const auto i = static_cast<std::size_t>(entry);
        if ((pages.width[i] == largest.width && pages.height[i] == largest.height) || named[i])
            continue;
        named[i] = true;
        others += (others.empty() ? "" : ", ") + pageLabel(run.pageTable[i]);
    }
    if (others.empty()) return largest;
    pages.differ = true;
    pages.boxWidth = largest.width;
    pages.boxHeight = largest.height;
    largest.text = millimetres(largest.width) + "," + millimetres(largest.height);
    reportMessage(run.messages, "the pages are not all one size: the cells are made for " +
                                    largest.text + ", and pages " + others +
                                    " are each centred in theirs");
    return largest;
}

} // namespace

void planRunJob(Run& run, std::string_view selection) {
    const PageIndex pages{run.pageTable, run.logicalOrder, run.postamble.totalPages};
    LayoutText text{selection};
    parseSelection(text, pages, run.selection, run.messages);

    Paper document;
    (void)paperOf(run.options.pageSize, true, document);
    Paper sheet = document;
    if (!run.options.paperSize.empty())
        (void)paperOf(run.options.paperSize, run.options.paperTurns, sheet);

    const std::span<const std::int16_t> entries(run.selection.entries.data(),
                                                static_cast<std::size_t>(run.selection.entryCount));
    const Paper page = jobPagePaper(run, entries, document);
    const JobPlan plan =
        planJob(run.options.job, entries, page, sheet, run.postamble.magnification);
    if (!plan.refusal.empty()) refuseArgument(run.messages, plan.refusal);
    // The job as a layout with the options it needs, which make the same file when given by
    // hand; where the layout cannot make it, as with a creep that differs from sheet to sheet,
    // pages centred each by its own size or marks, the job's own options.
    std::string line;
    if (run.options.job.creep > 0 || run.options.jobPages.differ || run.options.job.marks) {
        line = run.options.jobOptions;
        if (!selection.empty()) line += " " + quotedForShell(selection);
    } else {
        line = "--mag=" + std::to_string(plan.magnification) + " --paper=" + plan.sheetPaper +
               " --headers";
        if (run.options.frame) line += " --frame --page-size=" + page.text;
        line += " " + quotedForShell(plan.layout);
    }
    run.options.magnification = plan.magnification;
    run.options.paperSize = std::string(paperSizePrefix) + plan.sheetPaper;
    run.options.headers = true;
    run.options.creepSheets = plan.creepSheets;
    run.options.creepSides = plan.creepSides;
    run.options.marks = plan.marks;
    if (plan.marks.leftOut)
        reportMessage(run.messages, "some marks are left out: the pages leave no room for them "
                                    "there (--margin or --gap gives room)");
    run.layoutArgument = plan.layout;
    if (!run.console.quiet) {
        consoleWrite(run.console, "Job: " + line);
        consoleLineBreak(run.console);
    }
}

void parseRunLayout(Run& run, std::string_view argument) {
    const PageIndex pages{run.pageTable, run.logicalOrder, run.postamble.totalPages};
    // The magnification is taken from the options, so planRunJob must already have stored the
    // plan's value.
    parseLayoutArgument(argument, run.traits, pages,
                        outputMagnification(run.options, run.postamble.magnification),
                        {run.layout, run.selection, run.units}, run.messages);
}

void writeRunSheets(Run& run) {
    const SheetSources sources{
        run.postamble, run.pageTable, run.layout, run.selection, run.traits.outputComment,
        run.options};
    // The last two values say whether the postamble's trailer id is pTeX's and whether a paper
    // size is set, be it by option or by planRunJob.
    const PageCopier copier{run.input,
                            run.fontDefIndex,
                            run.copier,
                            run.output,
                            run.console,
                            run.messages,
                            run.postamble.trailerId == dvi::id_byte_ptex,
                            !run.options.paperSize.empty()};
    const PreviewRequest preview{run.previewFile, run.layoutArgument};
    // A null pointer stands for no preview. The request is a local, so the pointer holds only
    // during this call.
    writeOutputFile(sources, copier, run.options.preview.empty() ? nullptr : &preview);
}

} // namespace folimar
