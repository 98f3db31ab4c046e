#include "platform/file_identity.hpp"

namespace folimar {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

} // namespace

bool isOneFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.device != b.device) return false;
    if (a.inode == b.inode) return true;
    return !a.path.empty() && equalIgnoringAsciiCase(a.path, b.path) && a.size == b.size &&
           a.modified == b.modified;
}

} // namespace folimar
