// Phase A: the file dialogue. Asks for data-file names until the user declines a
// further file, merging each file that opens and holds data into L.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

void A(TLista& L);

} // namespace tally
