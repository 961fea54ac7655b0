// The dialogue and the driver of a run on the console: the file dialogue (phase A), then
// the reports.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

// Phase A: asks for data-file names until the user declines a further file, merging each
// file that opens and holds data into L. When the merge stops (a read error, or a record
// that no memory is left for), the file's name and the text are shown at the cursor, the
// line is ended and a key waited for; A then returns false, and true otherwise.
bool A(TLista& L);

// Runs the whole program on the installed console: white on a cleared window, L emptied,
// then A and the reports B, C and D. Returns the exit code: 0 after the last report, 1
// after a stop of the merge (no report follows).
int runDialogue(TLista& L);

} // namespace tally
