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

// Gives the next `given` requests of any size, then refuses the one after them (`once`)
// or every one from it on, for as long as it lives: memory short for a moment, or memory
// that runs out part way through.
struct HeapRefusesAfter {
    HeapRefusesAfter(std::size_t given, bool once);
    ~HeapRefusesAfter();
    HeapRefusesAfter(const HeapRefusesAfter&) = delete;
    HeapRefusesAfter& operator=(const HeapRefusesAfter&) = delete;
    // Whether it has refused a request yet.
    bool refused() const;
};

} // namespace support
