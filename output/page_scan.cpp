#include "output/page_scan.hpp"

#include "output/copier_state.hpp"
#include "output/verbatim_run.hpp"
#include "structure/dvi_commands.hpp"
#include "structure/dvi_opcodes.hpp"

#include <algorithm>
#include <bit>

namespace folimar {

namespace {

enum SlotState { empty, filling, ready, taken };

// The length of the command at bytes[0] that the copy takes on its own, where it lies whole in
// the left bytes; 0 for one the copy must walk to: a pop with no push open, a special of a
// negative length, or a byte that is no command of a page.
std::size_t takenCommandLength(const std::uint8_t* bytes, std::size_t left, bool directions) {
    const std::uint8_t op = bytes[0];
    if (op >= dvi::fnt_num_0 && op <= dvi::fnt_num_63) return 1;
    if (op >= dvi::fnt1 && op <= dvi::fnt4) {
        const std::size_t n = op == dvi::fnt1 ? 2 : opcodeLength[op];
        return n <= left ? n : 0;
    }
    if (isSpecial(op)) return wholeSpecialLength(bytes, left);
    if (op >= dvi::fnt_def1 && op <= dvi::fnt_def4) return wholeFontDefLength(bytes, left);
    if (op == dvi::dir && directions) return left >= 2 ? 2 : 0;
    return 0;
}

// Takes in the fonts the copy has put out since the last look.
void learnFontsOut(const std::array<std::atomic<std::uint64_t>, 4>& fontsOut,
                   std::array<std::uint64_t, 4>& known, VerbatimTable& table,
                   FontWritten& written) {
    for (std::size_t w = 0; w < known.size(); ++w) {
        const std::uint64_t out = fontsOut[w].load(std::memory_order_relaxed);
        for (std::uint64_t fresh = out & ~known[w]; fresh != 0; fresh &= fresh - 1) {
            const int k = static_cast<int>(w * 64) + std::countr_zero(fresh);
            written[static_cast<std::size_t>(k)] = true;
            markFontWritten(table, k);
        }
        known[w] = out;
    }
}

} // namespace

void scanPage(const ScanRules& rules, WidePosition start, PageScan& scan) {
    scan.eventCount = 0;
    Nesting nesting;
    WidePosition position = start;
    for (;;) {
        if (position < 0 || position >= rules.size) break;
        // Runs end where the copy's would: at the end of the input block, which the copy's
        // reads of the next command then fetch.
        const WidePosition blockEnd =
            std::min<WidePosition>((position / rules.blockSize + 1) * rules.blockSize, rules.size);
        const VerbatimRun run =
            verbatimRunLength(rules.view + position, static_cast<std::size_t>(blockEnd - position),
                              nesting, *rules.table, *rules.fontWritten, rules.specialsInRuns);
        nesting = run.nesting;
        position += static_cast<WidePosition>(run.length);
        if (position == blockEnd) continue;
        if (scan.eventCount == eventsPerPage - 1) break;
        const std::uint8_t* at = rules.view + position;
        const auto left = static_cast<std::size_t>(rules.size - position);
        const std::uint8_t op = *at;
        if (op == dvi::eop) {
            scan.events[static_cast<std::size_t>(scan.eventCount++)] = {
                static_cast<DviPosition>(position), static_cast<DviPosition>(position + 1)};
            scan.depth = nesting.depth;
            scan.deepest = nesting.deepest;
            return;
        }
        // A character, rule or move across the block's end goes out as it stands, as the
        // copy's walk takes it.
        if (const std::size_t n = opcodeLength[op];
            n > 0 && op != dvi::push && op != dvi::pop && op < dvi::fnt2) {
            if (n > left) break;
            position += static_cast<WidePosition>(n);
            continue;
        }
        const std::size_t n = takenCommandLength(at, left, rules.directions);
        if (n == 0) break;
        scan.events[static_cast<std::size_t>(scan.eventCount++)] = {
            static_cast<DviPosition>(position), static_cast<DviPosition>(position + n)};
        position += static_cast<WidePosition>(n);
    }
    // The copy walks on from here, one command after another.
    scan.events[static_cast<std::size_t>(scan.eventCount++)] = {
        static_cast<DviPosition>(std::clamp<WidePosition>(position, 0, rules.size)), -1};
    scan.depth = nesting.depth;
    scan.deepest = nesting.deepest;
}

PageScanner::PageScanner(const ScanRules& rules, const PageTable& table,
                         const PlacementOrder& order, int threads)
    : rules_(rules), table_(table), order_(order),
      threadCount_(std::clamp(threads, 1, maxScanThreads)) {
    // Each thread takes its share of the placements; the first must start, the others may fail
    // to, and their shares then go to the ones that run.
    int started = 0;
    try {
        for (; started < threadCount_; ++started)
            threads_[static_cast<std::size_t>(started)] =
                std::thread([this, started] { work(started); });
    } catch (...) {
        if (started == 0) throw;
    }
    // A thread that did not start waits for nothing.
    for (int i = started; i < maxScanThreads; ++i)
        wakeAt_[static_cast<std::size_t>(i)].store(maxScannedOrder + scanSlots);
    shares_.store(started);
}

void PageScanner::noteFontOut(int k) {
    fontsOut_[static_cast<std::size_t>(k / 64)].fetch_or(std::uint64_t{1} << (k % 64),
                                                         std::memory_order_relaxed);
}

PageScanner::~PageScanner() {
    {
        const std::lock_guard<std::mutex> hold(wakeLock_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

const PageScan* PageScanner::takePage(const PageEntry& entry) {
    const int placement = current_;
    Slot& slot = slots_[static_cast<std::size_t>(placement % scanSlots)];
    int expected = ready;
    if (placement < order_.count && slot.placement.load(std::memory_order_acquire) == placement &&
        slot.state.compare_exchange_strong(expected, taken, std::memory_order_acquire)) {
        if (slot.placement.load(std::memory_order_relaxed) == placement &&
            slot.scan.bopPosition == entry.bopPosition) {
            taken_ = &slot;
            ++followed_;
        } else {
            slot.state.store(empty, std::memory_order_release);
        }
    }
    // Taken or not, this page is the copy's now: a scan of it would come too late, so the
    // thread goes on with the next, and does not follow the copy step for step.
    placed_.store(placement + 1, std::memory_order_release);
    int soonest = maxScannedOrder + scanSlots;
    for (const std::atomic<int>& wakeAt : wakeAt_)
        soonest = std::min(soonest, wakeAt.load(std::memory_order_relaxed));
    if (placement + 1 >= soonest) {
        // Taken and let go, so that a thread about to wait sees the new count or the call.
        { const std::lock_guard<std::mutex> hold(wakeLock_); }
        wake_.notify_all();
    }
    return taken_ != nullptr ? &taken_->scan : nullptr;
}

int PageScanner::readyAhead() const {
    int count = 0;
    for (int k = current_; k < order_.count && k < current_ + scanSlots; ++k) {
        const Slot& slot = slots_[static_cast<std::size_t>(k % scanSlots)];
        if (slot.state.load(std::memory_order_acquire) != ready ||
            slot.placement.load(std::memory_order_relaxed) != k)
            break;
        ++count;
    }
    return count;
}

void PageScanner::finishPage() {
    if (taken_ != nullptr) taken_->state.store(empty, std::memory_order_release);
    taken_ = nullptr;
    ++current_;
}

void PageScanner::work(int share) {
    // The fonts the copy has put out, as far as this thread has heard: fonts never go back in,
    // so one taken for out here is out by the time the copy reaches the page.
    std::array<std::uint64_t, 4> known{};
    VerbatimTable table = verbatimLength;
    FontWritten written{};
    ScanRules rules = rules_;
    rules.table = &table;
    rules.fontWritten = &written;
    while (!stop_.load()) {
        const int placed = placed_.load(std::memory_order_acquire);
        const int end = std::min(placed + scanSlots, order_.count);
        for (int k = placed; k < end && !stop_.load(std::memory_order_relaxed); ++k) {
            // Placements the copy has passed meanwhile are of no use, and their slots are
            // those of placements still to come.
            const int now = placed_.load(std::memory_order_acquire);
            const int shares = shares_.load(std::memory_order_acquire);
            if (k < now || (shares > 0 && k % shares != share)) continue;
            Slot& slot = slots_[static_cast<std::size_t>(k % scanSlots)];
            const int held = slot.placement.load(std::memory_order_relaxed);
            int state = slot.state.load(std::memory_order_acquire);
            // Free: empty, or the scan of a placement the copy has passed without it.
            if (held == k || !(state == empty || (state == ready && held < now))) continue;
            if (!slot.state.compare_exchange_strong(state, filling, std::memory_order_acquire))
                continue;
            learnFontsOut(fontsOut_, known, table, written);
            const PageEntry& entry = table_[order_.pages[static_cast<std::size_t>(k)]];
            slot.scan.bopPosition = entry.bopPosition;
            scanPage(rules, WidePosition{entry.bopPosition} + dvi::bopLength, slot.scan);
            slot.placement.store(k, std::memory_order_relaxed);
            slot.state.store(ready, std::memory_order_release);
        }
        // The window is scanned: wait until the copy has taken half of it, or for good when
        // every placement is scanned.
        const bool all = end >= order_.count;
        std::atomic<int>& wakeAt = wakeAt_[static_cast<std::size_t>(share)];
        wakeAt.store(all ? maxScannedOrder + scanSlots : placed + scanSlots / 2,
                     std::memory_order_relaxed);
        std::unique_lock<std::mutex> hold(wakeLock_);
        wake_.wait(hold, [&] {
            return stop_.load() || placed_.load(std::memory_order_acquire) >=
                                       wakeAt.load(std::memory_order_relaxed);
        });
    }
}

} // namespace folimar
