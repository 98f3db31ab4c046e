// The layout argument alone, against one fixed DVI file of ten pages in two numbering runs.
// The first byte's lowest bit chooses the edition, its next bit a view of the input or reads;
// the rest is the argument, whole.

#include "fuzz/fuzz_run.hpp"
#include "fuzz/seed_files.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string dvi = folimar::fuzz::layoutTargetDvi();
    const auto edition = (data[0] & 1) == 0 ? folimar::Edition::v0_8 : folimar::Edition::v0_8b;
    const std::string_view layout(reinterpret_cast<const char*>(data) + 1, size - 1);
    folimar::fuzz::runChecked(edition, (data[0] & 2) != 0, {}, layout, dvi);
    return 0;
}
