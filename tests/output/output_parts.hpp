#pragma once
// The output layer's parts for its tests: the output stream, the copier's state and the
// picture's file, and the copy of pages and sheets through them.

#include "core/program_exit.hpp"
#include "output/copier_state.hpp"
#include "output/output_stream.hpp"
#include "output/page_copier.hpp"
#include "output/sheet_assembly.hpp"
#include "platform/new_file_name.hpp"
#include "tests/layout/layout_parts.hpp"

#include <string>
#include <string_view>

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct OutputParts : LayoutParts<SomePlatform> {
    using LayoutParts<SomePlatform>::LayoutParts;

    OutputStream output{this->platform, this->messages};
    CopierState copier;
    PlatformFile previewFile;

    // The input opened on these bytes and read, and the output opened.
    void prepare(const Bytes& bytes, const std::string& outputName = "out.dvi") requires
        std::same_as<SomePlatform, MemoryPlatform> {
        this->openBytes(bytes);
        openOutput(output, outputName, this->input.file);
        this->readStructure();
    }

    // The copy of pages as a run with these options does it.
    PageCopier pageCopier() {
        return {this->input,
                this->fontDefIndex,
                copier,
                output,
                this->console,
                this->messages,
                this->postamble.trailerId == dvi::id_byte_ptex,
                !this->options.paperSize.empty()};
    }

    // The sheets of the parsed layout written and the output put in place.
    void writeSheets() {
        const SheetSources sources{this->postamble,
                                   this->pageTable,
                                   this->layout,
                                   this->selection,
                                   this->traits.outputComment,
                                   this->options};
        writeOutputFile(sources, pageCopier());
    }

    // A whole copy through this layer's parts, in the program's order: the input opened, the
    // output opened, the input read, the layout parsed and the sheets written. The exit code
    // that ended it, 0 when it is complete; an output not complete is abandoned.
    int copyFile(std::string_view layoutArgument, const std::string& inputName,
                 const std::string& outputName) {
        try {
            openInput(this->input, inputName);
            openOutput(output, outputName, this->input.file);
            setupBlockCache(this->input);
            this->readStructure();
            this->parseLayout(layoutArgument);
            writeSheets();
        } catch (const ProgramExit& exit) {
            (void)this->platform.close(output.outputFile);
            return exit.exitCode;
        }
        return exitComplete;
    }

    // The new file an output not yet complete is written to; empty when there is none.
    Bytes pendingOutput() const requires std::same_as<SomePlatform, MemoryPlatform> {
        for (const std::string& name : this->platform.fileNames())
            if (name.starts_with(newFilePrefix)) return this->readFile(name);
        return {};
    }
};

// The end of a run's output: the last part written, the file put in place.
inline void closeOutput(OutputStream& out, const PlatformFile& input = PlatformFile()) {
    writeLastPart(out);
    commitOutput(out, nullptr, input);
}

} // namespace folimar::test
