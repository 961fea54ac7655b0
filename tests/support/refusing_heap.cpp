/*
 * Replaces the global operator new and delete, sending the forms of new defined here through
 * heapMemory, which refuses by thread or by size and otherwise uses malloc. The guards set and
 * reset shared state without saving the earlier value, so two of one kind must not overlap.
 * Deleting works during a refusal too.
 */
#include "support/refusing_heap.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

namespace {

std::atomic<bool> heapForOneThread = false;
std::thread::id heapThread; // set before heapForOneThread
std::atomic<std::size_t> largestGiven = std::numeric_limits<std::size_t>::max();

void* heapMemory(std::size_t bytes) noexcept {
    if (heapForOneThread && std::this_thread::get_id() != heapThread) return nullptr;
    // A limit of 65536 lets 65536 bytes through and refuses 65537. Zero bytes pass even a limit of
    // 0 and become 1, since malloc(0) may return null, which would look like a refusal.
    if (bytes > largestGiven) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

} // namespace

namespace support {

HeapForThisThreadOnly::HeapForThisThreadOnly() {
    heapThread = std::this_thread::get_id();
    // Set last, so a thread that sees the flag also sees the id.
    heapForOneThread = true;
}
HeapForThisThreadOnly::~HeapForThisThreadOnly() {
    heapForOneThread = false;
}

HeapRefusesAbove::HeapRefusesAbove(std::size_t bytes) {
    largestGiven = bytes;
}
HeapRefusesAbove::~HeapRefusesAbove() {
    largestGiven = std::numeric_limits<std::size_t>::max();
}

} // namespace support

// The array forms too: a sanitizer's runtime gives its own, which would not ask this heap.
void* operator new(std::size_t bytes) {
    if (void* p = heapMemory(bytes)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
    return operator new(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return heapMemory(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return heapMemory(bytes);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
