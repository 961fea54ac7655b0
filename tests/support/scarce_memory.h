// The list's block memory in tests (linked in place of the heap's version): the heap,
// until the test makes it refuse every request, as an exhausted heap would.
#pragma once

namespace support {

void refuseBlockMemory(bool refuse);
// How many block requests were refused so far.
int refusedBlocks();

// Refuses for as long as it lives.
struct ScarceMemory {
    ScarceMemory() { refuseBlockMemory(true); }
    ~ScarceMemory() { refuseBlockMemory(false); }
    ScarceMemory(const ScarceMemory&) = delete;
    ScarceMemory& operator=(const ScarceMemory&) = delete;
};

// Gives `given` more blocks, then refuses every request, for as long as it lives: the
// list's memory running out part way through a merge.
struct BlocksRunOutAfter {
    explicit BlocksRunOutAfter(int given);
    ~BlocksRunOutAfter();
    BlocksRunOutAfter(const BlocksRunOutAfter&) = delete;
    BlocksRunOutAfter& operator=(const BlocksRunOutAfter&) = delete;
};

} // namespace support
