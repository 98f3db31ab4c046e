/*
 * Spells a seed as base-36 digits after a fixed prefix.
 */
#include "platform/new_file_name.hpp"

#include <ctime>

namespace folimar {

NewFileName newFileName(unsigned long process) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long calls = 0;
    unsigned long seed =
        process * 2654435761u ^ static_cast<unsigned long>(std::time(nullptr)) ^ (calls++ << 20);
    NewFileName name{};
    std::size_t i = 0;
    // Stops before the prefix's own NUL.
    for (std::size_t k = 0; k + 1 < sizeof newFilePrefix; ++k)
        name[i++] = newFilePrefix[k];
    // Least digit first: a seed of 37 gives b, b, then four times a.
    for (std::size_t k = 0; k < newFileLetters; ++k, seed /= 36)
        name[i++] = letters[seed % 36];
    name[i] = '\0';
    return name;
}

} // namespace folimar
