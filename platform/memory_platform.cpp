/*
 * Files are shared Stored objects: names_ leads to them by name and open_ by handle, so a file
 * lives on while a name, a handle or a view holds it. A handle is an index into open_, and a
 * regular output's handle is also its key in outputs_. openForOutput gives such an output a
 * temporary name, write appends to it, and then publishOutputs puts it under its final name or
 * close discards it. These changes of names pass a commit step first, where a test can stop the
 * run; endProcess then clears what the run held open.
 */
#include "platform/memory_platform.hpp"

#include "platform/commit_steps.hpp"
#include "platform/new_file_name.hpp"

#include <algorithm>
#include <cstring>

namespace folimar {

void MemoryPlatform::setFile(const std::string& name, Bytes bytes) {
    // A fresh Stored, not new bytes in the old one: handles and other names that lead to the old
    // file keep its contents.
    names_[name] = std::make_shared<Stored>(Stored{std::move(bytes)});
}

void MemoryPlatform::linkFile(const std::string& name, const std::string& alias) {
    // Both names share one Stored. openForOutput and sameOutput compare these pointers, which is
    // how they see through a link. The name must exist, or at() throws.
    names_[alias] = names_.at(name);
}

void MemoryPlatform::resizeFile(const std::string& name, std::size_t size) {
    Stored& stored = *names_.at(name);
    stored.bytes.resize(size);
    ++stored.changes;
    ++stored.statusChanges;
    cutViews(stored);
}

void MemoryPlatform::touchFile(const std::string& name) {
    Stored& stored = *names_.at(name);
    ++stored.changes;
    ++stored.statusChanges;
}

void MemoryPlatform::rewriteKeepingTime(const std::string& name, Bytes bytes) {
    Stored& stored = *names_.at(name);
    stored.bytes = std::move(bytes);
    // Only this counter moves, so stampOf shows the same size and modification time but a new
    // status change time.
    ++stored.statusChanges;
    cutViews(stored);
}

// Brings the views of a file up to its present bytes, so it must run after the change. With a view
// of 10 bytes and a file cut to 4, 4 bytes are copied, 6 become zeros and the view counts as
// failed. A file that grew leaves the view at its old size.
void MemoryPlatform::cutViews(const Stored& stored) {
    for (View& view : views_) {
        if (view.of.get() != &stored) continue;
        const std::size_t kept = std::min(view.size, stored.bytes.size());
        std::memcpy(view.bytes.get(), stored.bytes.data(), kept);
        if (kept < view.size) {
            std::memset(view.bytes.get() + kept, 0, view.size - kept);
            viewFailed_ = true;
        }
    }
}

const std::uint8_t* MemoryPlatform::mapInput(const PlatformFile& file, std::int64_t size) {
    if (!viewInputs || size <= 0 || !file.isOpen() || file.handle() >= open_.size()) return nullptr;
    const Contents& of = open_[static_cast<std::size_t>(file.handle())];
    if (of == nullptr || of->bytes.size() < static_cast<std::size_t>(size)) return nullptr;
    // The view shares the Stored, so it outlasts the closing of the file. Its bytes are an
    // allocation of their own, so the address handed out stays good when views_ grows and moves
    // its elements.
    View view{of, std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size)),
              static_cast<std::size_t>(size)};
    std::memcpy(view.bytes.get(), of->bytes.data(), view.size);
    views_.push_back(std::move(view));
    return views_.back().bytes.get();
}

void MemoryPlatform::releaseInputPages(const std::uint8_t* from, std::int64_t count) {
    releasedBytes += count;
    const bool inAView = std::any_of(views_.begin(), views_.end(), [&](const View& v) {
        const auto start = reinterpret_cast<std::uintptr_t>(v.bytes.get());
        const auto at = reinterpret_cast<std::uintptr_t>(from);
        // The start is checked before the subtraction, which would otherwise wrap. In a view of
        // 100 bytes, a release of 40 from offset 60 fits and one of 41 does not.
        return count >= 0 && at >= start && at - start <= v.size &&
               static_cast<std::size_t>(count) <= v.size - (at - start);
    });
    if (!inAView) releasedOutsideAView = true;
}

void MemoryPlatform::unmapInput(const std::uint8_t* view, std::int64_t) {
    std::erase_if(views_, [&](const View& v) { return v.bytes.get() == view; });
}

const MemoryPlatform::Bytes* MemoryPlatform::file(const std::string& name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second->bytes;
}

std::vector<std::string> MemoryPlatform::fileNames() const {
    std::vector<std::string> names;
    // The map gives the names in order. New files of outputs not yet published or discarded are
    // among them.
    for (const auto& [name, contents] : names_)
        names.push_back(name);
    return names;
}

int MemoryPlatform::openFiles() const {
    return static_cast<int>(
        std::count_if(open_.begin(), open_.end(), [](const Contents& c) { return c != nullptr; }));
}

MemoryPlatform::Stored* MemoryPlatform::openedContents(const PlatformFile& file) {
    const auto handle = static_cast<std::size_t>(file.handle());
    // isOpen has to be asked too, since a released PlatformFile still carries its old handle
    // number.
    return file.isOpen() && handle < open_.size() ? open_[handle].get() : nullptr;
}

bool MemoryPlatform::openForReading(const std::string& name, PlatformFile& file,
                                    std::int64_t& size) {
    const auto found = names_.find(name);
    if (found == names_.end()) return false;
    open_.push_back(found->second);
    file = PlatformFile(*this, open_.size() - 1);
    size = static_cast<std::int64_t>(found->second->bytes.size());
    return true;
}

std::int64_t MemoryPlatform::readAt(const PlatformFile& file, std::int64_t position,
                                    std::uint8_t* into, std::int64_t count) {
    // Counted before the checks, so a read that fails counts as well.
    ++blockReads;
    if (failReads) return -1;
    const Stored* opened = openedContents(file);
    if (opened == nullptr) return -1;
    const Bytes& bytes = opened->bytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (position < 0 || count < 0) return -1;
    if (position >= size) return 0;
    // With 10 bytes in the file, a read of 5 at position 8 gives 2.
    const std::int64_t n = std::min(count, size - position);
    std::memcpy(into, bytes.data() + position, static_cast<std::size_t>(n));
    return n;
}

// Lets go of everything without abandon, so the new files' names stay behind in names_ as after a
// kill, for the next openForOutput to remove. Handles count from 0 again, so no PlatformFile of
// the old run may be used afterwards.
void MemoryPlatform::endProcess() {
    open_.clear();
    outputs_.clear();
    views_.clear();
    dead_ = false;
}

void MemoryPlatform::removeLeftFiles() {
    // Names are gathered first and erased afterwards, because erasing an entry would invalidate
    // the iterator that stands on it.
    std::vector<std::string> left;
    for (const auto& entry : names_) {
        const std::string& name = entry.first;
        if (!name.starts_with(newFilePrefix)) continue;
        const bool held = std::any_of(outputs_.begin(), outputs_.end(),
                                      [&](const auto& o) { return o.second.newFile == name; });
        if (!held) left.push_back(name);
    }
    for (const std::string& name : left) {
        passCommitStep();
        names_.erase(name);
    }
}

Platform::OutputOpening MemoryPlatform::openForOutput(const std::string& name,
                                                      const PlatformFile& input, bool inPlace,
                                                      PlatformFile& output, std::string&) {
    const auto found = names_.find(name);
    // Asked before anything is removed or created, so this refusal leaves all names as they were.
    // A link to the input is caught as well.
    if (found != names_.end() && found->second.get() == openedContents(input))
        return OutputOpening::isTheInput;
    if (unwritable.count(name) != 0) return OutputOpening::refused;
    if (devices.count(name) != 0) {
        // Written to and forgotten, as the null device keeps nothing.
        open_.push_back(std::make_shared<Stored>());
        // A device gets no entry in outputs_; by that sameOutput, publishOutputs and close tell it
        // from a regular output.
        output = PlatformFile(*this, open_.size() - 1);
        return OutputOpening::opened;
    }
    removeLeftFiles();
    // A name no file holds, as a real system's exclusive create makes sure: even a name the
    // caller asked for, such as the preview named as a new file's own name.
    std::string newFile;
    // For an output itself called .folimar-0 while the counter is at 0, the loop passes over that
    // name and takes .folimar-1.
    do
        newFile = newFilePrefix + std::to_string(newFiles_++);
    while (newFile == name || names_.count(newFile) != 0);
    // Without an old file there is nothing to write over, so inPlace is dropped and the output is
    // put in place by name.
    const PendingOutput pending{name, newFile, inPlace && found != names_.end()};
    const Contents bytes = std::make_shared<Stored>();
    passCommitStep();
    names_[pending.newFile] = bytes;
    open_.push_back(bytes);
    outputs_[open_.size() - 1] = pending;
    output = PlatformFile(*this, open_.size() - 1);
    return OutputOpening::opened;
}

void MemoryPlatform::abandon(const PendingOutput& pending) {
    // A dead process removes nothing: its new file stays for a later run to find.
    if (dead_) return;
    passCommitStep();
    names_.erase(pending.newFile);
}

bool MemoryPlatform::sameOutput(const PlatformFile& a, const PlatformFile& b) {
    const auto first = outputs_.find(static_cast<std::size_t>(a.handle()));
    const auto second = outputs_.find(static_cast<std::size_t>(b.handle()));
    // A device on either side has no entry, so it clashes with nothing.
    if (first == outputs_.end() || second == outputs_.end()) return false;
    // The new file of one, by its own name, is the other's as much as its final name.
    if (first->second.name == second->second.name || first->second.newFile == second->second.name ||
        second->second.newFile == first->second.name)
        return true;
    const auto one = names_.find(first->second.name);
    const auto other = names_.find(second->second.name);
    return one != names_.end() && other != names_.end() && one->second == other->second;
}

Platform::Publication MemoryPlatform::publishOutputs(PlatformFile* const* files, int count,
                                                     const PlatformFile&) {
    // What each name held before, to be put back where a later step fails.
    struct Replaced {
        std::string name;
        Contents before; // nullptr: no file
        Bytes bytes;     // of a file written over in place
    };
    // One entry for each step taken, in order; what is undone later is exactly what stands here.
    std::vector<Replaced> undo;
    std::vector<PendingOutput> pendings;
    Publication outcome;
    for (int i = 0; i < count; ++i) {
        if (!files[i]->isOpen()) return {Commit::failed, i};
        const auto handle = static_cast<std::size_t>(files[i]->release());
        const auto pending = outputs_.find(handle);
        open_.at(handle) = nullptr;
        if (pending == outputs_.end()) { // a device
            if (failClose && outcome.result == Commit::done) outcome = {Commit::failed, i};
            continue;
        }
        pendings.push_back(pending->second);
        outputs_.erase(pending);
        // After a failure the remaining outputs are still closed and gathered in pendings, so that
        // their new files are removed below. The first failure is the one reported.
        if (outcome.result != Commit::done) continue;
        if (failClose || pendings.back().name == failCommitOf) {
            outcome = {Commit::failed, i};
            continue;
        }
        const PendingOutput& p = pendings.back();
        const auto old = names_.find(p.name);
        Replaced step{p.name, old == names_.end() ? nullptr : old->second, {}};
        passCommitStep();
        if (p.inPlace && step.before != nullptr) {
            // The old Stored itself is changed, so its other names and open handles see the new
            // bytes. The shared pointer would show them too, hence the copy kept for undoing.
            step.bytes = step.before->bytes;
            step.before->bytes = names_.at(p.newFile)->bytes;
            ++step.before->changes;
            ++step.before->statusChanges;
        } else {
            // Only this name moves to the new file; the old one lives on in step.before and under
            // its other names.
            names_[p.name] = names_.at(p.newFile);
        }
        undo.push_back(std::move(step));
    }
    if (outcome.result != Commit::done) {
        // Last step first. If one name went from file A to B and then to C, going back gives B and
        // then A; the other order would end at B.
        for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
            passCommitStep();
            if (step->before == nullptr) {
                names_.erase(step->name);
            } else if (names_.at(step->name) == step->before) {
                // The name still leads to the same Stored, so the step was in place and only the
                // bytes go back.
                step->before->bytes = std::move(step->bytes);
            } else {
                names_[step->name] = step->before;
            }
        }
    }
    // The new files' own names go, whether their files took the outputs' names or not.
    for (const PendingOutput& p : pendings)
        abandon(p);
    return outcome;
}

std::int64_t MemoryPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                   std::int64_t count) {
    const int number = writes++;
    if (beforeWrite) beforeWrite(number);
    // Of 5 bytes asked, this write puts 4; of a single byte it puts none and fails.
    if (shortWriteAt && *shortWriteAt == number) {
        if (count <= 1) return -1;
        --count;
    }
    Stored* stored = openedContents(file);
    if (stored == nullptr) return -1;
    if (diskFullAt) {
        // The limit holds for each file by itself. With a limit of 10 and 8 bytes in the file, a
        // write of 5 puts 2 and the next one fails; with diskFailsWritesWhole the first fails at
        // once.
        const std::size_t room =
            stored->bytes.size() < *diskFullAt ? *diskFullAt - stored->bytes.size() : 0;
        if ((room == 0 || diskFailsWritesWhole) && static_cast<std::size_t>(count) > room)
            return -1;
        if (static_cast<std::size_t>(count) > room) count = static_cast<std::int64_t>(room);
    }
    stored->bytes.insert(stored->bytes.end(), from, from + count);
    ++stored->changes;
    ++stored->statusChanges;
    return count;
}

std::int64_t MemoryPlatform::writeGathered(const PlatformFile& file, const Slice* slices,
                                           int sliceCount) {
    // Joined into one write, so the slices take one number in writes and a short count runs across
    // their borders.
    Bytes joined;
    for (int i = 0; i < sliceCount; ++i)
        joined.insert(joined.end(), slices[i].from, slices[i].from + slices[i].count);
    return write(file, joined.data(), static_cast<std::int64_t>(joined.size()));
}

void MemoryPlatform::consoleWrite(std::string_view text) {
    // Checked before the text is added, since consoleRoom measures what is already held.
    if (consoleHeldFrom && text.size() > consoleRoom()) consoleMisused = true;
    console += text;
}

void MemoryPlatform::holdConsole(bool held) {
    if (!held) {
        consoleHeldFrom.reset();
    } else if (!consoleHeldFrom) {
        consoleHeldFrom = console.size();
    }
}

std::size_t MemoryPlatform::consoleRoom() {
    if (!consoleHeldFrom) return consoleHoldRoom;
    const std::size_t held = console.size() - *consoleHeldFrom;
    // Held from 100 with the console at 8100, 8000 bytes wait and 192 of the 8192 are left.
    return held < consoleHoldRoom ? consoleHoldRoom - held : 0;
}

void MemoryPlatform::takeBackConsoleText(std::uint64_t mark) {
    // A mark is a length of console, so it must lie between the start of the hold and the present
    // end.
    if (!consoleHeldFrom || mark < *consoleHeldFrom || mark > console.size()) {
        consoleMisused = true;
        return;
    }
    console.resize(static_cast<std::size_t>(mark));
}

bool MemoryPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    const auto handle = static_cast<std::size_t>(file.release());
    // A process stopped dead closes nothing: endProcess lets go of its files.
    if (dead_ || handle >= open_.size()) return true;
    // The slot is emptied, not erased, because later handles are indices behind it.
    open_.at(handle) = nullptr;
    if (const auto pending = outputs_.find(handle); pending != outputs_.end()) {
        abandon(pending->second);
        outputs_.erase(pending);
    }
    return !failClose;
}

Platform::FileStamp MemoryPlatform::stampOf(const PlatformFile& file) {
    const Stored* stored = openedContents(file);
    // No open file has a negative size, so this stamp differs from that of every open one.
    if (stored == nullptr) return {-1, -1, -1};
    return {static_cast<std::int64_t>(stored->bytes.size()), stored->changes,
            stored->statusChanges};
}

std::int64_t MemoryPlatform::cacheMemoryAvailable(std::int64_t bytesWanted) {
    cacheBytesWanted = bytesWanted;
    return memoryFigure ? *memoryFigure : bytesWanted;
}

std::uint8_t* MemoryPlatform::allocateCacheMemory(std::size_t bytes) {
    if (failAllocation) return nullptr;
    // The nothrow form gives nullptr when memory runs out, the same answer as failAllocation.
    return new (std::nothrow) std::uint8_t[bytes];
}

void MemoryPlatform::releaseCacheMemory(std::uint8_t* area, std::size_t) {
    delete[] area;
}

std::uint16_t MemoryPlatform::ticks() {
    return tickIndex < tickReadings.size() ? tickReadings[tickIndex++] : 0;
}

} // namespace folimar
