#pragma once
// The structure layer's parts for its tests: the postamble's figures, the font definitions'
// places and the page table, read from the input.

#include "structure/page_table.hpp"
#include "structure/postamble.hpp"
#include "tests/input/input_parts.hpp"

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct StructureParts : InputParts<SomePlatform> {
    PostambleInfo postamble;
    FontDefIndex fontDefIndex{};
    PageTable pageTable{};
    LogicalOrder logicalOrder{};

    // The input opened on these bytes, its postamble read and its pages found.
    void prepare(const Bytes& bytes) requires std::same_as<SomePlatform, MemoryPlatform> {
        this->openBytes(bytes);
        readStructure();
    }
    void readStructure() {
        readPostamble(this->input, postamble, fontDefIndex, this->messages);
        buildPageTable(this->input, postamble, pageTable, logicalOrder, this->messages);
    }
};

} // namespace folimar::test
