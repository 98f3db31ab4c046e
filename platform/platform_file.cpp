#include "platform/platform.hpp"

namespace folimar {

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
    if (this != &other) {
        if (owner_ != nullptr) (void)owner_->close(*this);
        owner_ = other.owner_;
        handle_ = other.handle_;
        other.owner_ = nullptr;
    }
    return *this;
}

PlatformFile::~PlatformFile() {
    // Nobody can act on a failed close here; the run that needed its result closed the file
    // itself.
    if (owner_ != nullptr) (void)owner_->close(*this);
}

} // namespace folimar
