/*
 * Holds at most one platform view: a new mapping first gives the old one back, through the
 * platform that made it.
 */
#include "input/input_view.hpp"

namespace folimar {

void InputView::map(Platform& platform, const PlatformFile& file, std::int64_t size) {
    release();
    data_ = platform.mapInput(file, size);
    if (data_ == nullptr) return;
    platform_ = &platform;
    size_ = size;
}

void InputView::release() {
    if (data_ == nullptr) return;
    platform_->unmapInput(data_, size_);
    data_ = nullptr;
    platform_ = nullptr;
    size_ = 0;
}

} // namespace folimar
