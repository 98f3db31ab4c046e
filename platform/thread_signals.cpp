#include "platform/thread_signals.hpp"

#if defined(_WIN32)

// Windows delivers console events on a thread of their own, never to ours.
namespace folimar {
SignalsHeldForNewThreads::SignalsHeldForNewThreads() : saved_{} {}
SignalsHeldForNewThreads::~SignalsHeldForNewThreads() = default;
} // namespace folimar

#else

#include <csignal>
#include <cstring>
#include <pthread.h>

namespace folimar {

static_assert(sizeof(sigset_t) <= 128);

SignalsHeldForNewThreads::SignalsHeldForNewThreads() : saved_{} {
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::memcpy(saved_, &before, sizeof before);
}

SignalsHeldForNewThreads::~SignalsHeldForNewThreads() {
    sigset_t before;
    std::memcpy(&before, saved_, sizeof before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace folimar

#endif
