/*
 * Decides from identities already gathered whether two names are one file: device and inode first,
 * then a fallback on path, size and time.
 */
#include "platform/file_identity.hpp"

namespace folimar {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isOneFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.device != b.device) return false;
    if (a.inode == b.inode) return true;
    if (a.spellingsApart || b.spellingsApart) return false;
    // The distance in unsigned arithmetic: exact for any two times, with no overflow.
    const auto later =
        static_cast<std::uint64_t>(a.modified >= b.modified ? a.modified : b.modified);
    const auto earlier =
        static_cast<std::uint64_t>(a.modified >= b.modified ? b.modified : a.modified);
    // Times of 5 s and 7 s are close, as the step itself is allowed; one nanosecond more tells the
    // files apart.
    const bool closeInTime = later - earlier <= static_cast<std::uint64_t>(coarsestModifiedStep);
    // Two empty paths would compare equal, so they prove nothing.
    return !a.path.empty() && equalIgnoringAsciiCase(a.path, b.path) && a.size == b.size &&
           closeInTime;
}

} // namespace folimar
