// Phases B, C and D: the merged list, the totals and the maxima. They only read L;
// each ends with a key wait.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

void ElemKi(const TElem& E);
void B(TLista& L);
void C(TLista& L);
void D(TLista& L);

} // namespace tally
