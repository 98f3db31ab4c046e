// The whole program on one input. The fuzzer's bytes are cut into an edition (the first
// byte's lowest bit), the input read through a view or block by block (its next bit), the
// command line (up to the first zero byte) and the DVI file (the
// rest). The command line is split at each line feed: the last part is the layout argument,
// the parts before it are options.

#include "fuzz/fuzz_run.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto edition = (data[0] & 1) == 0 ? folimar::Edition::v0_8 : folimar::Edition::v0_8b;
    const std::string_view rest = bytes.substr(1);
    const std::size_t cut = rest.find('\0');
    std::string_view line = rest.substr(0, cut);
    const std::string_view dvi =
        cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    std::vector<std::string> options;
    for (std::size_t feed; (feed = line.find('\n')) != std::string_view::npos;) {
        options.emplace_back(line.substr(0, feed));
        line.remove_prefix(feed + 1);
    }
    folimar::fuzz::runChecked(edition, (data[0] & 2) != 0, options, line, dvi);
    return 0;
}
