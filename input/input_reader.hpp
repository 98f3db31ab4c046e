#pragma once
// The input file and the cache it is read through, with the services a read may need: the
// platform that reads blocks, and the messages that end the run when a read cannot be served.

#include "core/messages.hpp"
#include "input/block_cache.hpp"
#include "platform/platform.hpp"

#include <cstdint>

namespace folimar {

struct InputReader {
    InputReader(Platform& p, Messages& m) : platform(p), messages(m) {}
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    Platform& platform;
    Messages& messages;

    PlatformFile file;
    std::int32_t fileSize = 0;       // inputFileSize
    Platform::FileStamp openedStamp; // size and change times when it was opened
    BlockCache cache;
};

} // namespace folimar
