// The driver: console set-up, the list emptied, then the four phases.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

// Runs the whole program on the installed console and returns its exit code: 0 after
// the last report, 1 after a data-file read error.
int run(TLista& L);

} // namespace tally
