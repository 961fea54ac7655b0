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
// HeapRefusesAfter: requests still given before the refusal, counted down by each; below
// zero the refusal is behind (the one request refused, or every one).
enum class Countdown { Off, Once, FromThenOn };
std::atomic<Countdown> countdown = Countdown::Off;
std::atomic<long long> requestsLeft = 0;
std::atomic<bool> refusedOne = false;

bool refusedByCount() noexcept {
    if (countdown == Countdown::Off) return false;
    const long long left = requestsLeft.fetch_sub(1);
    if (left > 0 || (left < 0 && countdown == Countdown::Once)) return false;
    refusedOne = true;
    return true;
}

void* heapMemory(std::size_t bytes) noexcept {
    if (heapForOneThread && std::this_thread::get_id() != heapThread) return nullptr;
    if (bytes > largestGiven) return nullptr;
    if (refusedByCount()) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

} // namespace

namespace support {

HeapForThisThreadOnly::HeapForThisThreadOnly() {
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

HeapRefusesAfter::HeapRefusesAfter(std::size_t given, bool once) {
    refusedOne = false;
    requestsLeft = static_cast<long long>(given);
    countdown = once ? Countdown::Once : Countdown::FromThenOn;
}
HeapRefusesAfter::~HeapRefusesAfter() {
    countdown = Countdown::Off;
}
bool HeapRefusesAfter::refused() const {
    return refusedOne;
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
