/*
 * Builds and recognises names such as .folimar-407-abc123: the prefix, the process number in
 * decimal, a dash and six characters. Both functions take the lengths from the same constants, so
 * a change of the form must suit both.
 */
#include "platform/new_file_name.hpp"

#include <ctime>

namespace folimar {

NewFileName newFileName(unsigned long process) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long calls = 0;
    // The count of calls changes the seed between attempts of one process within the same second.
    unsigned long seed =
        process * 2654435761u ^ static_cast<unsigned long>(std::time(nullptr)) ^ (calls++ << 20);
    NewFileName name{};
    std::size_t i = 0;
    for (std::size_t k = 0; k + 1 < sizeof newFilePrefix; ++k)
        name[i++] = newFilePrefix[k];
    char digits[processDigits];
    std::size_t count = 0;
    // Digits come out last first, 7, 0, 4 for 407, and are written backwards below; process 0
    // still gives one digit.
    do {
        digits[count++] = static_cast<char>('0' + process % 10);
        process /= 10;
    } while (process != 0 && count < processDigits);
    while (count > 0)
        name[i++] = digits[--count];
    name[i++] = '-';
    for (std::size_t k = 0; k < newFileLetters; ++k, seed /= 36)
        name[i++] = letters[seed % 36];
    name[i] = '\0';
    return name;
}

bool isNewFileName(std::string_view name, unsigned long& process) {
    constexpr std::string_view prefix(newFilePrefix, sizeof newFilePrefix - 1);
    process = 0;
    if (!name.starts_with(prefix)) return false;
    // The prefix ends in a dash itself, so it must go before the search for the separating one.
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return name.size() == newFileLetters;
    if (dash == 0 || dash > processDigits || name.size() - dash - 1 != newFileLetters) return false;
    unsigned long number = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        const unsigned long digit = static_cast<unsigned long>(c - '0');
        // Twenty digits can exceed an unsigned long, so the bound is tested before multiplying.
        if (number > (~0ul - digit) / 10) return false;
        number = number * 10 + digit;
    }
    process = number;
    return true;
}

} // namespace folimar
