/*
 * Serves the list's blocks from the nothrow operator new unless a test's switch or countdown
 * refuses them, counting those refusals.
 */
#include "support/scarce_memory.h"

#include <new>

#include "ListaUni/block_memory.h"

namespace {
bool refusing = false;
int refusals = 0;
int blocksLeft = -1; // given before every request is refused (BlocksRunOutAfter); -1: no end
} // namespace

namespace support {

void refuseBlockMemory(bool refuse) {
    refusing = refuse;
}

int refusedBlocks() {
    return refusals;
}

BlocksRunOutAfter::BlocksRunOutAfter(int given) {
    blocksLeft = given;
}
BlocksRunOutAfter::~BlocksRunOutAfter() {
    blocksLeft = -1;
}

} // namespace support

void* blockMemory(std::size_t bytes) noexcept {
    if (!refusing && blocksLeft != 0) {
        // From 2, two blocks are given and the third finds 0; -1 is not counted down, so it sets
        // no end.
        if (blocksLeft > 0) --blocksLeft;
        return ::operator new(bytes, std::nothrow);
    }
    ++refusals;
    return nullptr;
}

void releaseBlockMemory(void* p) noexcept {
    ::operator delete(p);
}
