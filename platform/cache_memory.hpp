#pragma once
// The memory of the input cache: one area for the whole run, taken from the platform.

#include "platform/platform.hpp"

#include <cstddef>
#include <cstdint>

namespace folimar {

class CacheMemory {
  public:
    CacheMemory() = default;
    CacheMemory(const CacheMemory&) = delete;
    CacheMemory& operator=(const CacheMemory&) = delete;
    ~CacheMemory() { release(); }

    // Gives the area bytes of its own from the platform, dropping what it held; false when the
    // platform cannot give that much.
    bool allocate(Platform& platform, std::size_t bytes);
    std::uint8_t* data() const { return data_; }

  private:
    void release();

    Platform* platform_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace folimar
