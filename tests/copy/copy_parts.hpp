#pragma once
// The copy layer's parts for its tests: the copier's state, and the copy of pages through it.

#include "copy/copier_state.hpp"
#include "copy/page_copier.hpp"
#include "tests/output/output_parts.hpp"

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct CopyParts : OutputParts<SomePlatform> {
    using OutputParts<SomePlatform>::OutputParts;

    CopierState copier;

    // The copy of pages as a run with these options does it.
    PageCopier pageCopier() {
        return {this->input,
                this->fontDefIndex,
                copier,
                this->output,
                this->console,
                this->messages,
                this->postamble.trailerId == dvi::id_byte_ptex,
                !this->options.paperSize.empty()};
    }
};

} // namespace folimar::test
