#pragma once
// The sheets layer's parts for its tests: the sheets written, and a whole copy of a file.

#include "core/program_exit.hpp"
#include "sheets/sheet_assembly.hpp"
#include "tests/copy/copy_parts.hpp"

#include <string>
#include <string_view>

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct SheetParts : CopyParts<SomePlatform> {
    using CopyParts<SomePlatform>::CopyParts;

    // The sheets of the parsed layout written and the output put in place.
    void writeSheets() {
        const SheetSources sources{this->postamble,
                                   this->pageTable,
                                   this->layout,
                                   this->selection,
                                   this->traits.outputComment,
                                   this->options};
        writeOutputFile(sources, this->pageCopier());
    }

    // A whole copy through these parts, in the program's order: the input opened, the output
    // opened, the input read, the layout parsed and the sheets written. The exit code that
    // ended it, 0 when it is complete; an output not complete is abandoned.
    int copyFile(std::string_view layoutArgument, const std::string& inputName,
                 const std::string& outputName) {
        try {
            openInput(this->input, inputName);
            openOutput(this->output, outputName, this->input.file);
            setupBlockCache(this->input);
            this->readStructure();
            this->parseLayout(layoutArgument);
            writeSheets();
        } catch (const ProgramExit& exit) {
            (void)this->platform.close(this->output.outputFile);
            return exit.exitCode;
        }
        return exitComplete;
    }
};

} // namespace folimar::test
