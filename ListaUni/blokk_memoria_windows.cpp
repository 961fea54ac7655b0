// Block memory on Windows: the heap.
#include <cstdlib>

#include "ListaUni/blokk_memoria.h"

void* BlokkMemoria(std::size_t& bajt) noexcept {
    return std::malloc(bajt);
}

void BlokkMemoriaVissza(void* p) noexcept {
    std::free(p);
}
