#pragma once
// The pages a run places, scanned ahead of the copy on a thread of their own where the input is
// a view and the processors are more than one. A page's scan lists where the commands stand
// that the copy must take one by one: font selections and definitions, specials, dir, the eop.
// Everything between them is characters, rules, moves, pushes and pops, which go out as they
// stand: the copy passes those on whole, reading them in the order the walk of the page would.

#include "copy/copier_state.hpp"
#include "structure/page_table.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace folimar {

inline constexpr int scanSlots = 32;          // pages scanned ahead of the copy, at most
inline constexpr int eventsPerPage = 1024;    // past these, the copy walks the rest itself
inline constexpr int maxScannedOrder = 65536; // placements the scanner knows of
inline constexpr int maxScanThreads = 8;      // threads a scanner may start
inline constexpr int runScanThreads = 2;      // past two, the copy cannot keep up with them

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

// The scans run on threads of their own, which take the placements in turn. One lock guards
// everything the threads and the copy share: which placement each slot holds and how far it
// is, the copy's next placement, and the fonts out. A slot of placement k is that of k %
// scanSlots; a thread may fill it once the copy has passed the placement it held. The copy
// never waits for a scan: a page whose scan is not ready is walked by the copy itself.
class PageScanner {
  public:
    // Starts the threads, up to threads of them; throws where the system starts none. The
    // view, the table and the order stay as they are until the scanner is gone; the rules'
    // fonts are the threads' own. The threads get no signal: the program's handlers run on
    // its main thread.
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

    // For the tests: the threads that run, the placements from the copy's next on whose scans
    // are ready, the pages so far that the copy followed a scan through, and the scans made.
    int threadCount() const { return threadCount_; }
    int readyAhead();
    int pagesFollowed() const { return followed_; }
    int scansMade();
    // For the tests: while paused, the threads take no new placement.
    void pauseScans(bool paused);

  private:
    enum class SlotState { empty, filling, ready, taken };
    struct Slot {
        SlotState state = SlotState::empty;
        int placement = -1;
        PageScan scan;
    };
    void work();
    // The slot a thread may fill with the next placement, and that placement; nullptr where
    // none is free yet. Called with the lock held.
    Slot* claimSlot(int& placement);
    // Wakes the threads where one waits for the copy to reach this far. With the lock held.
    void wakeFor(int next);

    ScanRules rules_;
    const PageTable& table_;
    const PlacementOrder& order_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Guarded by lock_:
    std::array<Slot, scanSlots> slots_;
    int next_ = 0;      // the copy's next placement
    int claimed_ = 0;   // the next placement a thread takes, unless the copy is past it
    int wakeAt_ = 0;    // next_ at which a waiting thread wants to hear of it; 0: none waits
    int scansMade_ = 0; // scans made ready
    bool stop_ = false;
    bool paused_ = false;
    std::array<std::uint64_t, 4> fontsOut_{};
    // The copy's own:
    int followed_ = 0;
    Slot* taken_ = nullptr;
    std::array<std::thread, maxScanThreads> threads_;
    int threadCount_ = 0;
};

} // namespace folimar
