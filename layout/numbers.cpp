#include "layout/numbers.hpp"

#include <limits>

namespace folimar {

namespace {

constexpr std::int32_t largestBeforeDigit = 100000000;
constexpr std::int64_t largestDimension = std::int64_t{1} << 30;
constexpr int decimalsCounted = 3;

// integerPart + fractionDigits / fractionScale units of unitSize sp (0: the current unit),
// rounded to the nearest sp. False above 2^30 sp before the rounding.
bool toScaledPoints(std::int32_t integerPart, std::int32_t fractionDigits,
                    std::int32_t fractionScale, std::int32_t unitSize, UnitState& units,
                    std::int32_t& sp) {
    if (unitSize != 0)
        units.currentUnitFactor = unitSize;
    else
        unitSize = units.currentUnitFactor;
    // Formed exactly: the limit must see the true value, which can exceed 32 bits.
    const std::int64_t whole = std::int64_t{integerPart} * unitSize +
                               std::int64_t{fractionDigits} * (unitSize / fractionScale);
    if (whole > largestDimension) return false;
    const std::int64_t rounding =
        (2 * std::int64_t{fractionDigits} * (unitSize % fractionScale) + fractionScale) /
        (2 * std::int64_t{fractionScale});
    sp = static_cast<std::int32_t>(whole + rounding);
    return true;
}

// Digits at the cursor into value, 0 when there are none; false at a further digit after a
// value above 100000000.
bool readDigits(LayoutText& layout, std::int32_t& value) {
    value = 0;
    while (layout.currentIsDigit()) {
        if (value > largestBeforeDigit) return false;
        value = value * 10 + (layout.current() - '0');
        layout.advance();
    }
    return true;
}

} // namespace

std::int32_t parseNumber(LayoutText& layout, Messages& messages) {
    std::int32_t value = 0;
    if (!readDigits(layout, value)) fatal(messages, "! arithmetic overflow in parameter");
    return value;
}

DimensionRead readDimension(LayoutText& layout, UnitState& units) {
    DimensionRead read;
    const bool negative = layout.current() == '-';
    if (negative) layout.advance();
    if (!layout.textRemains()) return {0, DimensionFault::noText};

    std::int32_t integerPart = 0;
    if (!readDigits(layout, integerPart)) return {0, DimensionFault::overflow};
    std::int32_t fractionDigits = 0;
    std::int32_t fractionScale = 1;
    if (layout.current() == '.') {
        layout.advance();
        for (int counted = 0; layout.currentIsDigit(); layout.advance()) {
            // Decimals beyond the third are consumed and ignored, not rounded.
            if (counted++ < decimalsCounted) {
                fractionScale *= 10;
                fractionDigits = fractionDigits * 10 + (layout.current() - '0');
            }
        }
    }

    std::int32_t unitSize = 0;
    for (std::size_t e = unitTable.size() - 1; e >= 1; --e) {
        const std::string_view name = unitTable[e].name;
        if (layout.at(layout.cursor) == name[0] && layout.at(layout.cursor + 1) == name[1]) {
            unitSize = unitTable[e].size;
            layout.cursor += 2;
            break;
        }
    }

    if (!toScaledPoints(integerPart, fractionDigits, fractionScale, unitSize, units, read.sp))
        return {0, DimensionFault::overflow};
    if (negative) read.sp = -read.sp;
    return read;
}

std::int32_t parseDimension(LayoutText& layout, UnitState& units, Messages& messages) {
    const DimensionRead read = readDimension(layout, units);
    if (read.fault == DimensionFault::noText) showUsage(messages);
    if (read.fault == DimensionFault::overflow)
        fatal(messages, "! arithmetic overflow in parameter");
    return read.sp;
}

namespace {

// |value| × 1000 / magnification, rounded with halves up.
std::int64_t magnifiedSize(std::int32_t value, std::int32_t magnification) {
    const std::int64_t m = magnification;
    const std::int64_t a = value < 0 ? -std::int64_t{value} : value;
    return 1000 * (a / m) + (2000 * (a % m) + m) / (2 * m);
}

} // namespace

bool fitsAtMagnification(std::int32_t value, std::int32_t magnification) {
    // Below 1000 the magnification enlarges the value, which may then leave 32 bits.
    return magnification > 0 &&
           magnifiedSize(value, magnification) <= std::numeric_limits<std::int32_t>::max();
}

std::int32_t correctForMagnification(std::int32_t value, std::int32_t magnification,
                                     Messages& messages) {
    if (!fitsAtMagnification(value, magnification))
        fatal(messages, "! arithmetic overflow in parameter");
    const std::int64_t a = magnifiedSize(value, magnification);
    return static_cast<std::int32_t>(value < 0 ? -a : a);
}

} // namespace folimar
