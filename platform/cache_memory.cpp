#include "platform/cache_memory.hpp"

#include <new>
#include <system_error>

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

// One large page at a time, so that a run that ends early waits for one page at most.
// Making a page present leaves what it holds as it is, so the two threads never disagree on
// the bytes.
void makePresent(std::uint8_t* area, std::size_t bytes, const std::atomic<bool>& stop) {
#if defined(MADV_POPULATE_WRITE)
    for (std::size_t done = 0; done < bytes && !stop; done += largePage) {
        const std::size_t piece = bytes - done < largePage ? bytes - done : largePage;
        if (::madvise(area + done, piece, MADV_POPULATE_WRITE) != 0) break;
    }
#else
    (void)area;
    (void)bytes;
    (void)stop;
#endif
}

// The system clears each page of the area when it is first written, inside the read that
// fills it: on a large area that is much of what the reads cost. A second thread has the
// pages made present from the start, in the order the reads fill them, while the run reads
// the postamble and walks the pages.
void CacheMemory::startPopulating(std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    stopPopulating_ = false;
    try {
        populating_ = std::thread([this, bytes] { makePresent(data_, bytes, stopPopulating_); });
    } catch (const std::system_error&) {
        // Without a thread the reads make the pages present themselves.
    }
#else
    (void)bytes;
#endif
}

bool CacheMemory::allocate(std::size_t bytes) {
    release();
    if (bytes >= largePage) {
        data_ = static_cast<std::uint8_t*>(::operator new[](bytes, std::align_val_t{largePage}, std::nothrow));
        aligned_ = true;
#if defined(MADV_HUGEPAGE)
        // Only advice: where the system declines it, the area works as it is.
        if (data_ != nullptr) (void)::madvise(data_, bytes, MADV_HUGEPAGE);
#endif
        if (data_ != nullptr) startPopulating(bytes);
    } else {
        data_ = static_cast<std::uint8_t*>(::operator new[](bytes, std::nothrow));
        aligned_ = false;
    }
    return data_ != nullptr;
}

void CacheMemory::release() {
    // The area must not go while the other thread still works on it.
    if (populating_.joinable()) {
        stopPopulating_ = true;
        populating_.join();
    }
    if (data_ == nullptr) return;
    if (aligned_) {
        ::operator delete[](data_, std::align_val_t{largePage});
    } else {
        ::operator delete[](data_);
    }
    data_ = nullptr;
}

} // namespace folimar
