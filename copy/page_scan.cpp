#include "copy/page_scan.hpp"

#include "copy/copier_state.hpp"
#include "copy/verbatim_run.hpp"
#include "platform/thread_signals.hpp"
#include "structure/command_table.hpp"
#include "structure/dvi_commands.hpp"

#include <algorithm>
#include <bit>
#include <climits>

namespace folimar {

namespace {

// The input's bytes as the page walk reads them: a position outside the file reads as no
// command at all, and is remembered.
struct ViewBytes {
    const std::uint8_t* view;
    WidePosition size;
    bool outside = false;
};

std::uint8_t readByte(ViewBytes& in, WidePosition position) {
    if (position < 0 || position >= in.size) {
        in.outside = true;
        return noCommandOpcode;
    }
    return in.view[position];
}

// A page's scan as a visitor of the page walk: runs of commands that go out as they stand
// are passed over as the copy's finder would find them, every other command the copy takes
// on its own is listed, and the scan stops where the copy must walk on by itself.
struct PageScanVisitor {
    const ScanRules& rules;
    ViewBytes& bytes;
    PageScan& scan;
    Nesting nesting;
    WidePosition at = 0; // where the command the walk reads stands

    // Runs end where the copy's would: at the end of the input block, which the copy's reads
    // of the next command then fetch.
    WidePosition before(WidePosition position) {
        while (position >= 0 && position < rules.size) {
            const WidePosition blockEnd = std::min<WidePosition>(
                (position / rules.blockSize + 1) * rules.blockSize, rules.size);
            const VerbatimRun run = verbatimRunLength(
                rules.view + position, static_cast<std::size_t>(blockEnd - position), nesting,
                *rules.table, *rules.fontWritten, rules.specialsInRuns);
            nesting = run.nesting;
            position += static_cast<WidePosition>(run.length);
            if (position != blockEnd) break;
        }
        at = position;
        return position;
    }

    bool full() const { return scan.eventCount >= eventsPerPage - 1; }

    void add(WidePosition from, WidePosition after) {
        scan.events[static_cast<std::size_t>(scan.eventCount++)] = {
            static_cast<DviPosition>(from), static_cast<DviPosition>(after)};
    }

    // The command from p to after, for the copy to take; false where it runs off the file or
    // the scan has no room left, and the scan stops.
    bool taken(WidePosition p, WidePosition after) {
        if (full() || bytes.outside || after > rules.size) return false;
        add(p, after);
        return true;
    }

    // A character, rule or move across the block's end goes out as it stands, as the copy's
    // walk takes it.
    bool simple(std::uint8_t, WidePosition p, int length) {
        return !full() && !bytes.outside && p + length <= rules.size;
    }
    // The finder takes pushes and pops; where it stopped at one, the copy walks on from there.
    bool push(WidePosition) { return false; }
    bool pop(WidePosition) { return false; }
    bool font(std::int64_t, std::uint8_t, WidePosition p, int length) {
        return taken(p, p + length);
    }
    bool special(const SpecialCommand& s) { return taken(s.command, s.text + s.length); }
    bool negativeSpecial(WidePosition) { return false; }
    bool fontDef(WidePosition p, WidePosition after) { return taken(p, after); }
    bool dir(WidePosition p) { return taken(p, p + 2); }
    bool notInPage(std::uint8_t, WidePosition) { return false; }
};

// Takes in the fonts the copy has put out since the last look.
void learnFontsOut(const std::array<std::uint64_t, 4>& fontsOut,
                   std::array<std::uint64_t, 4>& known, VerbatimTable& table,
                   FontWritten& written) {
    for (std::size_t w = 0; w < known.size(); ++w) {
        for (std::uint64_t fresh = fontsOut[w] & ~known[w]; fresh != 0; fresh &= fresh - 1) {
            const int k = static_cast<int>(w * 64) + std::countr_zero(fresh);
            written[static_cast<std::size_t>(k)] = true;
            markFontWritten(table, k);
        }
        known[w] = fontsOut[w];
    }
}

} // namespace

void scanPage(const ScanRules& rules, WidePosition start, PageScan& scan) {
    scan.eventCount = 0;
    ViewBytes bytes{rules.view, rules.size};
    PageScanVisitor visitor{rules, bytes, scan, Nesting{}};
    const bool atEop = forEachPageCommand(bytes, start, rules.directions, visitor);
    if (atEop && !visitor.full()) {
        visitor.add(visitor.at, visitor.at + 1);
    } else {
        // The copy walks on from here, one command after another.
        visitor.add(std::clamp<WidePosition>(visitor.at, 0, rules.size), -1);
    }
    scan.depth = visitor.nesting.depth;
    scan.deepest = visitor.nesting.deepest;
}

PageScanner::PageScanner(const ScanRules& rules, const PageTable& table,
                         const PlacementOrder& order, int threads)
    : rules_(rules), table_(table), order_(order) {
    // The first thread must start; the others may fail to, and the ones that run take all.
    const SignalsHeldForNewThreads held;
    const int wanted = std::clamp(threads, 1, maxScanThreads);
    try {
        for (; threadCount_ < wanted; ++threadCount_)
            threads_[static_cast<std::size_t>(threadCount_)] = std::thread([this] { work(); });
    } catch (...) {
        if (threadCount_ == 0) throw;
    }
}

PageScanner::~PageScanner() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void PageScanner::noteFontOut(int k) {
    const std::lock_guard<std::mutex> hold(lock_);
    fontsOut_[static_cast<std::size_t>(k / 64)] |= std::uint64_t{1} << (k % 64);
}

void PageScanner::wakeFor(int next) {
    if (wakeAt_ != 0 && next >= wakeAt_) {
        wakeAt_ = 0;
        changed_.notify_all();
    }
}

const PageScan* PageScanner::takePage(const PageEntry& entry) {
    const std::lock_guard<std::mutex> hold(lock_);
    const int placement = next_;
    Slot& slot = slots_[static_cast<std::size_t>(placement % scanSlots)];
    if (slot.state == SlotState::ready && slot.placement == placement &&
        slot.scan.bopPosition == entry.bopPosition) {
        slot.state = SlotState::taken;
        taken_ = &slot;
        ++followed_;
    }
    // Taken or not, this page is the copy's now: a scan of it would come too late.
    next_ = placement + 1;
    wakeFor(next_);
    return taken_ != nullptr ? &taken_->scan : nullptr;
}

void PageScanner::finishPage() {
    if (taken_ == nullptr) return;
    const std::lock_guard<std::mutex> hold(lock_);
    taken_->state = SlotState::empty;
    taken_ = nullptr;
}

int PageScanner::readyAhead() {
    const std::lock_guard<std::mutex> hold(lock_);
    int count = 0;
    for (int k = next_; k < order_.count && k < next_ + scanSlots; ++k) {
        const Slot& slot = slots_[static_cast<std::size_t>(k % scanSlots)];
        if (slot.state != SlotState::ready || slot.placement != k) break;
        ++count;
    }
    return count;
}

int PageScanner::scansMade() {
    const std::lock_guard<std::mutex> hold(lock_);
    return scansMade_;
}

void PageScanner::pauseScans(bool paused) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        paused_ = paused;
    }
    changed_.notify_all();
}

PageScanner::Slot* PageScanner::claimSlot(int& placement) {
    if (paused_) return nullptr;
    const int k = std::max(claimed_, next_);
    if (k >= order_.count) return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(k % scanSlots)];
    // Free: empty, or the scan of a placement the copy has passed without it.
    const bool passed = slot.state == SlotState::ready && slot.placement < next_;
    if (slot.state != SlotState::empty && !passed) {
        // The copy has yet to pass the slot's placement: wait until it is half a window on,
        // so that the threads wake once for many pages.
        const int wake = std::max(slot.placement + 1, k - scanSlots / 2);
        wakeAt_ = wakeAt_ == 0 ? wake : std::min(wakeAt_, wake);
        return nullptr;
    }
    placement = k;
    claimed_ = k + 1;
    slot.state = SlotState::filling;
    slot.placement = k;
    return &slot;
}

void PageScanner::work() {
    // The fonts the copy has put out, as far as this thread has heard: fonts never go back in,
    // so one taken for out here is out by the time the copy reaches the page.
    std::array<std::uint64_t, 4> known{};
    VerbatimTable table = verbatimLength;
    FontWritten written{};
    ScanRules rules = rules_;
    rules.table = &table;
    rules.fontWritten = &written;
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        int placement = 0;
        Slot* slot = claimSlot(placement);
        if (slot == nullptr) {
            // Every placement is scanned, or the window is: wait for the copy, or for the end.
            const bool allClaimed = std::max(claimed_, next_) >= order_.count;
            const bool paused = paused_;
            changed_.wait(
                hold, [&] { return stop_ || (paused ? !paused_ : !allClaimed && wakeAt_ == 0); });
            continue;
        }
        const std::array<std::uint64_t, 4> fontsOut = fontsOut_;
        const PageEntry& entry = table_[order_.pages[static_cast<std::size_t>(placement)]];
        hold.unlock();
        learnFontsOut(fontsOut, known, table, written);
        slot->scan.bopPosition = entry.bopPosition;
        scanPage(rules, WidePosition{entry.bopPosition} + dvi::bopLength, slot->scan);
        hold.lock();
        slot->state = SlotState::ready;
        ++scansMade_;
    }
}

} // namespace folimar
