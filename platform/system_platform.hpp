#pragma once
// The platform of the system the program is built for.

#if defined(_WIN32)
#include "platform/windows_platform.hpp"
namespace folimar {
using SystemPlatform = WindowsPlatform;
}
#else
#include "platform/posix_platform.hpp"
namespace folimar {
using SystemPlatform = PosixPlatform;
}
#endif
