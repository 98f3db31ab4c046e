#pragma once
// The input file and the cache it is read through, with the services a read may need: the
// platform that reads blocks, and the messages that end the run when a read cannot be served.

#include "core/messages.hpp"
#include "input/block_cache.hpp"
#include "input/input_view.hpp"
#include "platform/platform.hpp"

#include <cstdint>

namespace folimar {

struct InputReader {
    InputReader(Platform& p, Messages& m) : platform(p), messages(m) {}
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    ~InputReader() {
        if (messages.inputChangedContext == this) messages.inputChanged = nullptr;
    }

    Platform& platform;
    Messages& messages;

    PlatformFile file;
    std::int32_t fileSize = 0;       // inputFileSize
    Platform::FileStamp openedStamp; // size and change times when it was opened
    InputView view;                  // released before the file is closed
    BlockCache cache;
};

} // namespace folimar
