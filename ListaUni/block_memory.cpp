// Block memory: the heap, as it comes. Not huge pages: they are slower to touch unless the
// program has just given them back itself, and a user's run seldom follows its own.
#include <cstdlib>

#include "ListaUni/block_memory.h"

void* blockMemory(std::size_t bytes) noexcept {
    return std::malloc(bytes);
}

void releaseBlockMemory(void* p) noexcept {
    std::free(p);
}
