#pragma once
// The input's bytes as a view the platform gives, where it gives one: the cache then points
// into it instead of reading blocks into buffers of its own.

#include "platform/platform.hpp"

#include <cstdint>

namespace folimar {

class InputView {
  public:
    InputView() = default;
    InputView(const InputView&) = delete;
    InputView& operator=(const InputView&) = delete;
    ~InputView() { release(); }

    // Asks the platform for a view of the file's first size bytes, dropping what it held.
    // The view stays empty where the platform gives none.
    void map(Platform& platform, const PlatformFile& file, std::int64_t size);
    const std::uint8_t* data() const { return data_; }

  private:
    void release();

    Platform* platform_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
};

} // namespace folimar
