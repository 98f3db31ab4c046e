#pragma once
// Everything one run of the program knows, assembled from the parts each layer owns. The
// program entry owns one; each step of the main sequence receives the parts it works on.

#include "copy/copier_state.hpp"
#include "core/console.hpp"
#include "core/edition.hpp"
#include "core/messages.hpp"
#include "input/input_reader.hpp"
#include "layout/layout_model.hpp"
#include "layout/numbers.hpp"
#include "layout/run_options.hpp"
#include "output/output_stream.hpp"
#include "platform/platform.hpp"
#include "structure/page_table.hpp"
#include "structure/postamble.hpp"

#include <cstdint>

namespace folimar {

struct Run {
    Run(Edition e, Platform& p)
        : edition(e), traits(traitsOf(e)), platform(p), console(p), messages{console},
          input(p, messages), output(p, messages) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Edition edition;
    const EditionTraits& traits;
    Platform& platform;
    Console console;
    Messages messages;

    std::uint16_t startTicks = 0;

    InputReader input;

    PostambleInfo postamble;
    FontDefIndex fontDefIndex{};
    PageTable pageTable{};
    LogicalOrder logicalOrder{};

    RunOptions options;
    LayoutParameters layout;
    SelectionList selection;
    UnitState units;

    OutputStream output;
    PlatformFile previewFile;
    std::string layoutArgument;
    CopierState copier;
};

} // namespace folimar
