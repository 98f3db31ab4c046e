#include "structure/paper_size.hpp"

#include <array>

namespace folimar {

namespace {

// TeX's units as exact fractions of a point, so that a size fits where its units say it does:
// 700bp is 504/720 of 14in/2 exactly, where sizes rounded to whole sp each would miss.
struct ExactUnit {
    std::string_view name;
    std::int64_t points; // numerator
    std::int64_t per;    // denominator
};
constexpr std::array<ExactUnit, 9> exactUnits{{
    {"pt", 1, 1},
    {"pc", 12, 1},
    {"in", 7227, 100},
    {"bp", 7227, 7200},
    {"cm", 7227, 254},
    {"mm", 7227, 2540},
    {"dd", 1238, 1157},
    {"cc", 14856, 1157},
    {"sp", 1, 65536},
}};

constexpr std::int64_t scaledPerPoint = 65536;
constexpr int decimalsCounted = 9;
constexpr std::int64_t paperLimit = std::int64_t{1} << 30;

__extension__ typedef unsigned __int128 Wide;

} // namespace

bool paperLength(std::string_view text, std::int64_t& sp) {
    std::size_t at = 0;
    std::int64_t whole = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        whole = whole * 10 + (text[at++] - '0');
        if (whole >= paperLimit) return false; // no unit brings it back under the limit
    }
    const std::size_t digits = at;
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (int counted = 0; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            if (counted++ < decimalsCounted) {
                fraction = fraction * 10 + (text[at] - '0');
                scale *= 10;
            }
    }
    if (digits == 0 && scale == 1) return false;
    std::string_view unit = text.substr(at);
    if (unit.starts_with("true")) unit.remove_prefix(4); // paper sizes are true anyway
    for (const ExactUnit& u : exactUnits) {
        if (u.name != unit) continue;
        // (whole + fraction / scale) * points / per * 65536, rounded to the nearest sp.
        const Wide top =
            (Wide(whole) * Wide(scale) + Wide(fraction)) * Wide(u.points) * Wide(scaledPerPoint);
        const Wide bottom = Wide(u.per) * Wide(scale);
        const Wide rounded = (2 * top + bottom) / (2 * bottom);
        if (rounded == 0 || rounded >= Wide(paperLimit)) return false;
        sp = static_cast<std::int64_t>(rounded);
        return true;
    }
    return false;
}

bool paperSizeOf(std::string_view special, std::int64_t& width, std::int64_t& height) {
    if (!special.starts_with(paperSizePrefix)) return false;
    const std::string_view size = special.substr(paperSizePrefix.size());
    const std::size_t comma = size.find(',');
    if (comma == std::string_view::npos) return false;
    std::string_view second = size.substr(comma + 1);
    // dvips reads "210mm, 297mm" as A4, and LaTeX packages write it so.
    while (second.starts_with(' '))
        second.remove_prefix(1);
    return paperLength(size.substr(0, comma), width) && paperLength(second, height);
}

} // namespace folimar
