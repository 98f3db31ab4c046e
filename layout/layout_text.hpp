#pragma once
// The layout argument and the cursor that every parse step reads at and leaves behind what
// it consumed.

#include <cstddef>
#include <string_view>

namespace folimar {

// What current() gives past the last character: it equals no character a step tests for.
inline constexpr int noCharacter = -1;

struct LayoutText {
    std::string_view text;
    std::size_t cursor = 0; // index of the next unread character

    bool textRemains() const { return cursor < text.size(); }
    int current() const { return at(cursor); }
    int at(std::size_t position) const {
        return position < text.size() ? static_cast<unsigned char>(text[position]) : noCharacter;
    }
    bool currentIsDigit() const { return current() >= '0' && current() <= '9'; }
    void advance() { ++cursor; }
};

} // namespace folimar
