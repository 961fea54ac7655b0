/*
 * Puts malloc and free behind the global operator new and delete, with one gate, heapMemory, that
 * numbers each request and checks it against the limits. The guard types set a limit when made and
 * lift it when destroyed. Each limit is one global, so guards of the same type must not overlap:
 * the first to end lifts it for both.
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
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> requests = 0;
std::atomic<std::size_t> refusedFrom = kNever; // requests with this number or later
std::atomic<std::size_t> refusedOnly = kNever; // the request with this number
std::atomic<std::size_t> refusals = 0;

// Numbers start at 0, and refused requests take one too. Null means refused, or that malloc itself
// failed, which refusals does not count.
void* heapMemory(std::size_t bytes) noexcept {
    const std::size_t number = requests++;
    if (number >= refusedFrom || number == refusedOnly ||
        (heapForOneThread && std::this_thread::get_id() != heapThread) || bytes > largestGiven) {
        ++refusals;
        return nullptr;
    }
    // malloc(0) may return null, which callers would take for a refusal.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

} // namespace

namespace support {

HeapForThisThreadOnly::HeapForThisThreadOnly() {
    // The id is not atomic: storing it before the flag lets a thread that sees the flag read it
    // without a race.
    heapThread = std::this_thread::get_id();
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

std::size_t heapRequests() {
    return requests;
}
std::size_t heapRefusals() {
    return refusals;
}

HeapRunsOutAfter::HeapRunsOutAfter(std::size_t given) {
    // After 10 requests, given = 3 serves numbers 10 to 12 and refuses from 13 on.
    refusedFrom = requests + given;
}
HeapRunsOutAfter::~HeapRunsOutAfter() {
    refusedFrom = kNever;
}

HeapRefusesOnce::HeapRefusesOnce(std::size_t given) {
    refusedOnly = requests + given;
}
HeapRefusesOnce::~HeapRefusesOnce() {
    refusedOnly = kNever;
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
