#pragma once
// Threads of the program's own get no signal: the handlers that end a run clean up what the
// main thread holds, and assume they interrupt it.

namespace folimar {

// While one of these lives, the calling thread takes no signal that can be held, and threads
// it starts inherit that. The signals held meanwhile come when it ends.
class SignalsHeldForNewThreads {
  public:
    SignalsHeldForNewThreads();
    ~SignalsHeldForNewThreads();
    SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
    SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

  private:
    alignas(8) unsigned char saved_[128]; // the thread's mask before, as the system keeps it
};

} // namespace folimar
