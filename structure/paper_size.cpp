#include "structure/paper_size.hpp"

#include "structure/tex_units.hpp"

namespace folimar {

namespace {

// A length of a paper size: digits, an optional '.' with digits, an optional "true" and one
// of TeX's units; above 0 and below 2^30 sp. False for anything else.
bool paperLength(std::string_view text, std::int64_t& sp) {
    std::size_t at = 0;
    std::int64_t whole = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && whole <= 1000000)
        whole = whole * 10 + (text[at++] - '0');
    if (at == 0) return false;
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && scale < 1000000) {
            fraction = fraction * 10 + (text[at++] - '0');
            scale *= 10;
        }
    }
    std::string_view unit = text.substr(at);
    if (unit.starts_with("true")) unit.remove_prefix(4); // paper sizes are true anyway
    for (std::size_t u = 1; u < unitTable.size(); ++u) {
        if (unitTable[u].name != unit) continue;
        sp = whole * unitTable[u].size + fraction * unitTable[u].size / scale;
        return sp > 0 && sp < (std::int64_t{1} << 30);
    }
    return false;
}

} // namespace

bool paperSizeOf(std::string_view special, std::int64_t& width, std::int64_t& height) {
    if (!special.starts_with(paperSizePrefix)) return false;
    const std::string_view size = special.substr(paperSizePrefix.size());
    const std::size_t comma = size.find(',');
    return comma != std::string_view::npos && paperLength(size.substr(0, comma), width) &&
           paperLength(size.substr(comma + 1), height);
}

} // namespace folimar
