#pragma once
// The input layer's parts for its tests: the input file and its cache on a platform.

#include "input/block_cache.hpp"
#include "input/input_file.hpp"
#include "input/input_reader.hpp"
#include "tests/core/core_parts.hpp"

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform> struct InputParts : CoreParts<SomePlatform> {
    InputReader input{this->platform, this->messages};

    // openInput and setupBlockCache on a file of these bytes, named in.dvi.
    void openBytes(const Bytes& bytes) requires std::same_as<SomePlatform, MemoryPlatform> {
        this->writeFile("in.dvi", bytes);
        openInput(input, "in.dvi");
        setupBlockCache(input);
    }
};

} // namespace folimar::test
