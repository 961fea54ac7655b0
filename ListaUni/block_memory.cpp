// Block memory: the heap, as it comes. Large blocks used to be advised onto huge pages
// (a page fault per 2 MiB instead of one per 4 KiB). That paid only when the program ran
// right after itself, on huge pages it had just given back; run after a pause, as a user
// runs it, or after another program, the huge pages were the slow ones to touch: a
// million sorted records took 1.35-1.40 times as long, ten million 1.30-1.45, and even a
// hundred million, run after run, 1.24.
#include <cstdlib>

#include "ListaUni/block_memory.h"

void* blockMemory(std::size_t bytes) noexcept {
    return std::malloc(bytes);
}

void releaseBlockMemory(void* p) noexcept {
    std::free(p);
}
