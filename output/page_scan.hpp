#pragma once
// The pages a run places, scanned ahead of the copy on a thread of their own where the input is
// a view and the processors are more than one. A page's scan lists where the commands stand
// that the copy must take one by one: font selections and definitions, specials, dir, the eop.
// Everything between them is characters, rules, moves, pushes and pops, which go out as they
// stand: the copy passes those on whole, reading them in the order the walk of the page would.

#include "output/copier_state.hpp"
#include "structure/page_table.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace folimar {

inline constexpr int scanSlots = 32;          // pages scanned ahead of the copy, at most
inline constexpr int eventsPerPage = 1024;    // past these, the copy walks the rest itself
inline constexpr int maxScannedOrder = 65536; // placements the scanner knows of
inline constexpr int maxScanThreads = 2;      // past two, the copy cannot keep up with them

// A command the copy takes on its own: at, and the position after it; after is -1 where the
// scan stopped, and the copy walks the page on from at.
struct PageEvent {
    DviPosition at = 0;
    DviPosition after = 0;
};

struct PageScan {
    DviPosition bopPosition = -1;
    int eventCount = 0;
    std::array<PageEvent, eventsPerPage> events;
    // The nesting at the last event, and the deepest in the page up to it, from depth 0.
    std::int32_t depth = 0;
    std::int32_t deepest = 0;
};

// What a scan follows: the input's view and its size, the cache's block size, the copy's rules
// for runs, and the fonts taken for out.
struct ScanRules {
    const std::uint8_t* view = nullptr;
    std::int64_t size = 0;
    std::int64_t blockSize = 1;
    bool directions = false;
    bool specialsInRuns = true;
    const VerbatimTable* table = nullptr;
    const FontWritten* fontWritten = nullptr;
};

// Scans the page whose commands start at start.
void scanPage(const ScanRules& rules, WidePosition start, PageScan& scan);

// The file indices of the pages in the order the copy places them.
struct PlacementOrder {
    std::array<std::uint16_t, maxScannedOrder> pages{};
    int count = 0;
};

class PageScanner {
  public:
    // Starts the threads, up to threads of them, each scanning every threads-th placement;
    // throws where the system starts none. The view, the table and the order stay as they
    // are until the scanner is gone; the rules' fonts are the threads' own.
    PageScanner(const ScanRules& rules, const PageTable& table, const PlacementOrder& order,
                int threads = 1);
    PageScanner(const PageScanner&) = delete;
    PageScanner& operator=(const PageScanner&) = delete;
    ~PageScanner();

    // The scan of the next page placed, entry, when it is ready; nullptr when it is not, and
    // the copy then walks the page itself. Called once for each placed page, in order, each
    // followed by finishPage once the page is copied.
    const PageScan* takePage(const PageEntry& entry);
    void finishPage();
    // Font k's definition is out: its selections go out as they stand from now on.
    void noteFontOut(int k);

    // For the tests: the placements from the copy's next on whose scans are ready, and the
    // pages so far that the copy followed a scan through.
    int readyAhead() const;
    int pagesFollowed() const { return followed_; }

  private:
    struct Slot {
        std::atomic<int> state{0}; // empty, filling, ready, taken
        std::atomic<int> placement{-1};
        PageScan scan;
    };
    void work(int share);

    ScanRules rules_;
    const PageTable& table_;
    const PlacementOrder& order_;
    std::array<Slot, scanSlots> slots_;
    std::atomic<int> placed_{0}; // pages the copy has taken on, scanned or not
    // placed_ at which each thread wants to hear of it; the threads wait for it here.
    std::array<std::atomic<int>, maxScanThreads> wakeAt_{};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::atomic<int> shares_{0}; // the threads that run; 0 until all are started
    std::array<std::atomic<std::uint64_t>, 4> fontsOut_{};
    int current_ = 0; // the copy's placement
    int followed_ = 0;
    Slot* taken_ = nullptr;
    std::array<std::thread, maxScanThreads> threads_;
    int threadCount_ = 0;
};

} // namespace folimar
