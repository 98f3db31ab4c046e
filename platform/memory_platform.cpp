#include "platform/memory_platform.hpp"

#include <algorithm>
#include <cstring>

namespace folimar {

void MemoryPlatform::setFile(const std::string& name, Bytes bytes) {
    names_[name] = std::make_shared<Bytes>(std::move(bytes));
}

void MemoryPlatform::linkFile(const std::string& name, const std::string& alias) {
    names_[alias] = names_.at(name);
}

void MemoryPlatform::resizeFile(const std::string& name, std::size_t size) {
    names_.at(name)->resize(size);
}

const MemoryPlatform::Bytes* MemoryPlatform::file(const std::string& name) const {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : found->second.get();
}

std::vector<std::string> MemoryPlatform::fileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, contents] : names_)
        names.push_back(name);
    return names;
}

int MemoryPlatform::openFiles() const {
    return static_cast<int>(
        std::count_if(open_.begin(), open_.end(), [](const Contents& c) { return c != nullptr; }));
}

MemoryPlatform::Bytes* MemoryPlatform::openedContents(const PlatformFile& file) {
    const auto handle = static_cast<std::size_t>(file.handle());
    return file.isOpen() && handle < open_.size() ? open_[handle].get() : nullptr;
}

bool MemoryPlatform::openForReading(const std::string& name, PlatformFile& file,
                                    std::int64_t& size) {
    const auto found = names_.find(name);
    if (found == names_.end()) return false;
    open_.push_back(found->second);
    file = PlatformFile(*this, open_.size() - 1);
    size = static_cast<std::int64_t>(found->second->size());
    return true;
}

std::int64_t MemoryPlatform::readAt(const PlatformFile& file, std::int64_t position,
                                    std::uint8_t* into, std::int64_t count) {
    ++blockReads;
    if (failReads) return -1;
    const Bytes* opened = openedContents(file);
    if (opened == nullptr) return -1;
    const Bytes& bytes = *opened;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (position < 0 || count < 0) return -1;
    if (position >= size) return 0;
    const std::int64_t n = std::min(count, size - position);
    std::memcpy(into, bytes.data() + position, static_cast<std::size_t>(n));
    return n;
}

bool MemoryPlatform::namesSameFile(const std::string& name, const PlatformFile& file) {
    const auto found = names_.find(name);
    return found != names_.end() && found->second.get() == openedContents(file);
}

bool MemoryPlatform::createForWriting(const std::string& name, PlatformFile& file) {
    Contents& contents = names_[name];
    if (contents == nullptr) contents = std::make_shared<Bytes>();
    contents->clear();
    open_.push_back(contents);
    file = PlatformFile(*this, open_.size() - 1);
    return true;
}

std::int64_t MemoryPlatform::write(const PlatformFile& file, const std::uint8_t* from,
                                   std::int64_t count) {
    const int number = writes++;
    if (shortWriteAt && *shortWriteAt == number) {
        if (count <= 1) return -1;
        --count;
    }
    Bytes* bytes = openedContents(file);
    if (bytes == nullptr) return -1;
    bytes->insert(bytes->end(), from, from + count);
    return count;
}

bool MemoryPlatform::close(PlatformFile& file) {
    if (!file.isOpen()) return true;
    open_.at(static_cast<std::size_t>(file.release())) = nullptr;
    return !failClose;
}

std::int64_t MemoryPlatform::cacheMemoryAvailable(std::int64_t bytesWanted) {
    cacheBytesWanted = bytesWanted;
    return memoryFigure ? *memoryFigure : bytesWanted;
}

std::uint8_t* MemoryPlatform::allocateCacheMemory(std::size_t bytes) {
    if (failAllocation) return nullptr;
    return new (std::nothrow) std::uint8_t[bytes];
}

void MemoryPlatform::releaseCacheMemory(std::uint8_t* area, std::size_t) {
    delete[] area;
}

std::uint16_t MemoryPlatform::ticks() {
    return tickIndex < tickReadings.size() ? tickReadings[tickIndex++] : 0;
}

} // namespace folimar
