#pragma once
// The layout layer's parts for its tests: an edition's rules, and the layout, selection and
// units that a layout argument fills.

#include "core/edition.hpp"
#include "layout/layout_model.hpp"
#include "layout/layout_parser.hpp"
#include "layout/numbers.hpp"
#include "layout/run_options.hpp"
#include "tests/structure/structure_parts.hpp"

#include <string_view>

namespace folimar::test {

template <typename SomePlatform = MemoryPlatform>
struct LayoutParts : StructureParts<SomePlatform> {
    explicit LayoutParts(Edition edition = Edition::v0_8) : traits(traitsOf(edition)) {}

    const EditionTraits& traits;
    RunOptions options;
    LayoutParameters layout;
    SelectionList selection;
    UnitState units;

    // The argument parsed against the pages read, for an output of this magnification (0: the
    // input's).
    void parseLayout(std::string_view argument, std::int32_t magnification = 0) {
        const PageIndex pages{this->pageTable, this->logicalOrder, this->postamble.totalPages};
        parseLayoutArgument(argument, traits, pages,
                            magnification > 0 ? magnification : this->postamble.magnification,
                            {layout, selection, units}, this->messages);
    }
};

} // namespace folimar::test
