// Threads the program starts take no signal: the handlers that end a run clean up what the
// main thread holds. The main thread's own mask is as it was once the threads are started.

#include "platform/thread_signals.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <pthread.h>
#endif

#include <thread>

namespace folimar {
namespace {

#if !defined(_WIN32)
bool blockedHere(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}
#endif

TEST(SignalsHeldForNewThreads, AThreadStartedMeanwhileTakesNoStopSignal) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows delivers console events on a thread of their own";
#else
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        ASSERT_FALSE(blockedHere(signal)) << signal;
    bool blockedInThread[5] = {};
    std::thread started;
    {
        const SignalsHeldForNewThreads held;
        started = std::thread([&blockedInThread] {
            int i = 0;
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
                blockedInThread[i++] = blockedHere(signal);
        });
    }
    started.join();
    for (const bool blocked : blockedInThread)
        EXPECT_TRUE(blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        EXPECT_FALSE(blockedHere(signal)) << signal;
#endif
}

} // namespace
} // namespace folimar
