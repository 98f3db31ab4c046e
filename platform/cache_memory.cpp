#include "platform/cache_memory.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace folimar {

namespace {

// Blocks are read into the cache with one system call each. Copying into memory of small
// pages costs a page walk every 4 KB, several times what the copy itself costs; an area that
// starts on a large-page boundary can be backed by large pages instead.
constexpr std::size_t largePage = std::size_t{2} << 20;

} // namespace

bool CacheMemory::allocate(std::size_t bytes) {
    release();
    if (bytes >= largePage) {
        data_ = static_cast<std::uint8_t*>(
            ::operator new[](bytes, std::align_val_t{largePage}, std::nothrow));
        aligned_ = true;
#if defined(MADV_HUGEPAGE)
        // Only advice: where the system declines it, the area works as it is.
        if (data_ != nullptr) (void)::madvise(data_, bytes, MADV_HUGEPAGE);
#endif
    } else {
        data_ = static_cast<std::uint8_t*>(::operator new[](bytes, std::nothrow));
        aligned_ = false;
    }
    return data_ != nullptr;
}

void CacheMemory::release() {
    if (data_ == nullptr) return;
    if (aligned_) {
        ::operator delete[](data_, std::align_val_t{largePage});
    } else {
        ::operator delete[](data_);
    }
    data_ = nullptr;
}

} // namespace folimar
