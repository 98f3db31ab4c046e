#include "input/block_cache.hpp"

#include "input/input_file.hpp"
#include "input/input_reader.hpp"

#include <algorithm>

namespace folimar {

std::uint16_t blockSizeFor(std::int64_t inputFileSize) {
    if (inputFileSize > 300000) return 16384;
    if (inputFileSize > 200000) return 8192;
    if (inputFileSize > 100000) return 4096;
    return 512;
}

void checkParagraphBoundary(std::uint16_t blockSize, Messages& messages) {
    // Every size blockSizeFor gives keeps this; the check guards a change of those sizes.
    if (blockSize % 16 != 0) fatal(messages, "! Inbuffer not on Paragraph boundary");
}

void setupBlockCache(InputReader& in) {
    BlockCache& c = in.cache;
    c.blockSize = blockSizeFor(in.fileSize);
    checkParagraphBoundary(c.blockSize, in.messages);

    // Every block that may have a buffer of its own gets one, and the ring: more would never
    // be used.
    const std::int64_t blockCount = (std::int64_t{in.fileSize} + c.blockSize - 1) / c.blockSize;
    const std::int64_t useful = ringSize + (blockCount < directBlocks ? blockCount : directBlocks);
    const std::int64_t available = in.platform.cacheMemoryAvailable(useful * c.blockSize);
    const std::int64_t fitting = available > 0 ? available / c.blockSize : 0;
    c.bufferCount = static_cast<std::uint16_t>(fitting > 0xFFFF ? 0xFFFF : fitting);
    if (c.bufferCount < ringSize) fatal(in.messages, "! Not enough buffers available");

    const std::size_t bytes = std::size_t{c.bufferCount} * c.blockSize;
    if (!c.area.allocate(in.platform, bytes)) fatal(in.messages, "! Can't allocate buffer");

    c.ringBlock.fill(emptyRingSlot);
    c.ringNext = 0;
    c.directBuffer.fill(0);
    c.nextFreeBuffer = ringSize;
    c.buffersInUse = ringSize;
    c.view = in.view.data();
    c.viewServed = 0;
    c.viewServedEnd = -1;
}

namespace {

std::uint8_t* bufferAt(BlockCache& c, std::uint16_t buffer) {
    return c.area.data() + std::size_t{buffer} * c.blockSize;
}

// Finds the block in the ring, looking first at the slot due for replacement, then at the most
// recently filled one and on backwards. Returns the slot, or -1.
int findInRing(const BlockCache& c, std::uint16_t block) {
    int i = c.ringNext;
    do {
        if (c.ringBlock[static_cast<std::size_t>(i)] == block) return i;
        i = i == 0 ? ringSize - 1 : i - 1;
    } while (i != c.ringNext);
    return -1;
}

// The block at blockStart is served from the view now. Once blocks of viewReleaseSpan bytes
// have been served since the last release, every page of the view but the current block's is
// released: the system maps more than the pages read (whole large pages of its cache around
// them, and the pages the scan ahead reads), so only the whole view leaves nothing behind.
// Counted by blocks served and jumps, not by how far apart they lie, a booklet's jumps from end
// to end release the view every few pages, not at each.
void serveFromView(InputReader& in, WidePosition blockStart) {
    BlockCache& c = in.cache;
    c.currentBuffer = c.view + blockStart;
    // A jump counts as far as it goes, up to what the system may map around its block.
    const WidePosition jump =
        blockStart > c.viewServedEnd ? blockStart - c.viewServedEnd : c.viewServedEnd - blockStart;
    c.viewServed += std::clamp<std::int64_t>(jump, c.blockSize, viewJumpWeight);
    c.viewServedEnd = blockStart + c.blockSize;
    if (c.viewServed < viewReleaseSpan) return;
    const WidePosition before = std::max<WidePosition>(blockStart - viewKeptNear, 0);
    in.platform.releaseInputPages(c.view, before);
    // The last block may be short: nothing past the file's end is the view's.
    const WidePosition after =
        std::min<WidePosition>(blockStart + c.blockSize + viewKeptNear, in.fileSize);
    in.platform.releaseInputPages(c.view + after, in.fileSize - after);
    c.viewServed = 0;
}

// The buffer that holds block, counted as a hit; else the one it is to be read into, counted
// as a load, with loaded set.
std::uint8_t* bufferFor(BlockCache& c, std::uint16_t block, bool& loaded) {
    if (block < directBlocks && c.directBuffer[block] != 0) {
        ++c.directHits;
        return bufferAt(c, c.directBuffer[block]);
    }
    if (const int slot = findInRing(c, block); slot >= 0) {
        ++c.ringHits;
        return bufferAt(c, static_cast<std::uint16_t>(slot));
    }
    loaded = true;
    if (block >= directBlocks || c.buffersInUse >= c.bufferCount) {
        const std::uint16_t r = c.ringNext;
        c.ringBlock[r] = block;
        c.ringNext = static_cast<std::uint16_t>((r + 1) % ringSize);
        ++c.ringLoads;
        return bufferAt(c, r);
    }
    c.directBuffer[block] = c.nextFreeBuffer;
    std::uint8_t* const buffer = bufferAt(c, c.nextFreeBuffer);
    ++c.nextFreeBuffer;
    ++c.buffersInUse;
    ++c.directLoads;
    return buffer;
}

} // namespace

std::uint16_t fetchBlock(InputReader& in, WidePosition position) {
    BlockCache& c = in.cache;
    if (position < 0 || position >= in.fileSize)
        fatal(in.messages, "! DVI Byte out of range requested");

    // The input was refused at opening if its block numbers would not fit 16 bits.
    const auto block = static_cast<std::uint16_t>(position / c.blockSize);
    const WidePosition blockStart = WidePosition{block} * c.blockSize;
    const WidePosition untilEnd = in.fileSize - blockStart;
    const auto offset = static_cast<std::uint16_t>(position - blockStart);
    c.currentBlockStart = blockStart;
    c.currentLimit = static_cast<std::uint32_t>(untilEnd < c.blockSize ? untilEnd : c.blockSize);

    bool loaded = false;
    std::uint8_t* const buffer = bufferFor(c, block, loaded);
    // A view serves every block, loaded or not; the bookkeeping above is what the statistics
    // count.
    if (c.view != nullptr) {
        serveFromView(in, blockStart);
        return offset;
    }
    c.currentBuffer = buffer;
    if (!loaded) return offset;

    // Only the last block of the file may come back short. A file that shrank since it was
    // opened would leave bytes in the buffer that are not the file's: that is a failed read.
    const std::int64_t got = in.platform.readAt(in.file, blockStart, buffer, c.blockSize);
    if (got < c.currentLimit) {
        // The buffer's contents are not the block's: forget where it came from.
        c.currentBlockStart = -1;
        c.currentLimit = 0;
        // A file cut or replaced by another program says so, not that a byte is missing.
        if (inputChanged(in)) fatal(in.messages, "! input file changed during the run");
        fatal(in.messages, "! Unable to access DVI Byte");
    }
    return offset;
}

} // namespace folimar
