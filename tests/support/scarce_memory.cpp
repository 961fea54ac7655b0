#include "support/scarce_memory.h"

#include <new>

#include "ListaUni/blokk_memoria.h"

namespace {
bool refusing = false;
}

namespace support {

void refuseBlockMemory(bool refuse) {
    refusing = refuse;
}

} // namespace support

void* BlokkMemoria(std::size_t& bajt) noexcept {
    return refusing ? nullptr : ::operator new(bajt, std::nothrow);
}

void BlokkMemoriaVissza(void* p) noexcept {
    ::operator delete(p);
}
