#pragma once
// The memory of the input cache: one area for the whole run.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace folimar {

// Has the system give the area's pages now, as a write would, leaving what they hold as it
// is; stops early when stop is set.
void makePresent(std::uint8_t* area, std::size_t bytes, const std::atomic<bool>& stop);

class CacheMemory {
  public:
    CacheMemory() = default;
    CacheMemory(const CacheMemory&) = delete;
    CacheMemory& operator=(const CacheMemory&) = delete;
    ~CacheMemory() { release(); }

    // Gives the area bytes of its own, dropping what it held; false when the system has not
    // that much memory to give.
    bool allocate(std::size_t bytes);
    std::uint8_t* data() const { return data_; }

  private:
    void startPopulating(std::size_t bytes);
    void release();

    std::uint8_t* data_ = nullptr;
    std::thread populating_;
    std::atomic<bool> stopPopulating_ = false;
    bool aligned_ = false;
};

} // namespace folimar
