#pragma once
// The output layer's parts for its tests: the output stream and the picture's file.

#include "output/output_stream.hpp"
#include "platform/new_file_name.hpp"
#include "tests/layout/layout_parts.hpp"

#include <string>

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct OutputParts : LayoutParts<SomePlatform> {
    using LayoutParts<SomePlatform>::LayoutParts;

    OutputStream output{this->platform, this->messages};
    PlatformFile previewFile;

    // The input opened on these bytes and read, and the output opened.
    void prepare(const Bytes& bytes, const std::string& outputName = "out.dvi") requires
        std::same_as<SomePlatform, MemoryPlatform> {
        this->openBytes(bytes);
        openOutput(output, outputName, this->input.file);
        this->readStructure();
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
