#pragma once
// The memory of the input cache: one area for the whole run.

#include <cstddef>
#include <cstdint>

namespace folimar {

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
    void release();

    std::uint8_t* data_ = nullptr;
    bool aligned_ = false;
};

} // namespace folimar
