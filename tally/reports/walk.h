// The one way the reports walk the list: from the first element to the last through
// the cursor, leaving the cursor on the last element.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

template <class Handle> void walk(TLista& L, Handle&& handle) {
    if (Urese(L)) return;
    TElem E;
    Elsore(L);
    while (!Utolsoe(L)) {
        ElemErtek(L, E);
        handle(E);
        Kovre(L);
    }
    ElemErtek(L, E);
    handle(E);
}

} // namespace tally
