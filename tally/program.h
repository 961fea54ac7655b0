// The whole run of the program, from its arguments to its exit code: the command line
// read, then the dialogue, batch mode, the usage text or the version.
#pragma once

#include "ListaUni/ListaUni.h"

namespace tally {

// Runs the program on its arguments (argv[0] its name) with L as its one list and returns
// the exit code. The standard descriptors are reserved first (sysio/file_io.h), so no
// file is ever opened in their place. A failure of the program's own is one line on
// standard error: no memory left, wherever that happens once the run has begun,
// "tally: nincs elég memória" and 1 (a record that no memory is left for is the merge's
// stop, which names its file and line); anything else "tally: WHAT" and 2.
int runProgram(int argc, char** argv, TLista& L);
#ifdef _WIN32
// The same with the wide command line, whose arguments go on as UTF-8.
int runProgram(int argc, wchar_t** argv, TLista& L);
#endif

} // namespace tally
