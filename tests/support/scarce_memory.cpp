/*
 * Block requests go to the heap until refusing is set, then return null and are counted; the count
 * is never reset, so compare it before and after.
 */
#include "support/scarce_memory.h"

#include <new>

#include "ListaUni/blokk_memoria.h"

namespace {
bool refusing = false;
int refusals = 0;
} // namespace

namespace support {

void refuseBlockMemory(bool refuse) {
    refusing = refuse;
}

int refusedBlocks() {
    return refusals;
}

} // namespace support

void* BlokkMemoria(std::size_t bajt) noexcept {
    if (!refusing) return ::operator new(bajt, std::nothrow);
    ++refusals;
    return nullptr;
}

void BlokkMemoriaVissza(void* p) noexcept {
    ::operator delete(p);
}
