/*
 * Serves raw heap blocks through operator new and delete.
 */
#include "ListaUni/blokk_memoria.h"

#include <new>

void* BlokkMemoria(std::size_t bajt) noexcept {
    // Failure yields nullptr; a throw would terminate under noexcept.
    return ::operator new(bajt, std::nothrow);
}

void BlokkMemoriaVissza(void* p) noexcept {
    ::operator delete(p);
}
