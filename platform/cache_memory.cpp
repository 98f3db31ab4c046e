/*
 * Holds at most one area at a time and remembers which platform gave it, since that same platform
 * must take it back.
 */
#include "platform/cache_memory.hpp"

namespace folimar {

bool CacheMemory::allocate(Platform& platform, std::size_t bytes) {
    release();
    data_ = platform.allocateCacheMemory(bytes);
    if (data_ == nullptr) return false;
    platform_ = &platform;
    bytes_ = bytes;
    return true;
}

void CacheMemory::release() {
    if (data_ == nullptr) return;
    platform_->releaseCacheMemory(data_, bytes_);
    data_ = nullptr;
    platform_ = nullptr;
    bytes_ = 0;
}

} // namespace folimar
