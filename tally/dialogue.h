// The dialogue and the driver of a run on the console: the file dialogue (phase A), then
// the reports.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

// Phase A: asks for data-file names until the user declines a further file, merging each
// file that opens and holds data into L. A stop of the merge (MergeStop, merge.h) passes
// on to the caller.
void A(TLista& L);

// Runs the whole program on the installed console: white on a cleared window, L emptied,
// then A and the reports B, C and D. Returns the exit code: 0 after the last report, or
// 1 after the merge stopped on a read error or a record that no memory is left for; the
// file's name and the text are then shown at the cursor, the line ended, and a key
// waited for.
int run(TLista& L);

} // namespace tally
