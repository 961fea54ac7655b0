// The heap in the tests that link it (in place of the C++ library's operator new): the
// system's, until a test makes it refuse, as a heap that memory ran out of would.
#pragma once

#include <cstddef>

namespace support {

// Refuses every thread but the one that makes it, for as long as it lives: the whole
// memory used up just as another thread asks for some.
struct HeapForThisThreadOnly {
    HeapForThisThreadOnly();
    ~HeapForThisThreadOnly();
    HeapForThisThreadOnly(const HeapForThisThreadOnly&) = delete;
    HeapForThisThreadOnly& operator=(const HeapForThisThreadOnly&) = delete;
};

// Refuses every request larger than `bytes`, for as long as it lives: room left for
// names and records, none for a reading block.
struct HeapRefusesAbove {
    explicit HeapRefusesAbove(std::size_t bytes);
    ~HeapRefusesAbove();
    HeapRefusesAbove(const HeapRefusesAbove&) = delete;
    HeapRefusesAbove& operator=(const HeapRefusesAbove&) = delete;
};

// Requests made of this heap so far, by every thread (the sanitizers' own excepted).
std::size_t heapRequests();
// Requests it has refused so far.
std::size_t heapRefusals();

// Gives the next `requests` requests, from any thread, and refuses every one after them
// for as long as it lives: the memory running out at that point of a run.
struct HeapRunsOutAfter {
    explicit HeapRunsOutAfter(std::size_t requests);
    ~HeapRunsOutAfter();
    HeapRunsOutAfter(const HeapRunsOutAfter&) = delete;
    HeapRunsOutAfter& operator=(const HeapRunsOutAfter&) = delete;
};

// Refuses the one request after the next `requests`, from any thread, and gives every
// other: a shortage at that point that passes once memory is given back.
struct HeapRefusesOnce {
    explicit HeapRefusesOnce(std::size_t requests);
    ~HeapRefusesOnce();
    HeapRefusesOnce(const HeapRefusesOnce&) = delete;
    HeapRefusesOnce& operator=(const HeapRefusesOnce&) = delete;
};

} // namespace support
