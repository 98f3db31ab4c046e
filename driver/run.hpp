#pragma once
// Everything one run of the program knows. The program entry owns one; each step receives it.

#include "driver/edition.hpp"
#include "input/block_cache.hpp"
#include "layout/layout_model.hpp"
#include "output/output_buffer.hpp"
#include "platform/platform.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <array>
#include <cstdint>

namespace folimar {

inline constexpr std::int32_t inchInScaledPoints = 4736286;

struct Run {
    Run(Edition e, Platform& p) : edition(e), traits(traitsOf(e)), platform(p) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Edition edition;
    const EditionTraits& traits;
    Platform& platform;

    std::uint16_t startTicks = 0;

    PlatformFile inputFile;
    std::int32_t inputFileSize = 0;
    BlockCache cache;

    PostambleInfo postamble;
    FontDefIndex fontDefIndex{};
    PageTable pageTable{};
    LogicalOrder logicalOrder{};

    LayoutParameters layout;
    SelectionList selection;
    std::int32_t currentUnitFactor = inchInScaledPoints; // the unit last named

    OutputStream output;
    std::array<bool, 256> fontWritten{}; // definition already in the output pages
    std::uint16_t progressColumn = 0;    // characters on the current progress line
    std::int32_t deepestNesting = 0;     // deepest push nesting inside any copied page
    bool placedAnyPage = false;
};

} // namespace folimar
