// The runs of the command line without the dialogue: batch mode (the files named on the
// command line merged in order, each as if its name had been typed in the dialogue, then
// the reports written at once), the usage text, the version, and a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/command_line.h"
#include "tally/file_list.h"
#include "tally/merge/merge.h"
#include "tally/progress.h"
#include "tally/reader/datafile.h"

namespace tally {

// Where batch mode's remarks and errors go: one UTF-8 line each, without the program's
// name and the line end (standard error in a run).
class Remarks {
  public:
    virtual void line(std::string_view text) = 0;

  protected:
    ~Remarks() = default;
};

// What batch mode adds to the merge of the files.
struct MergeOptions {
    bool quiet = false;                // no remarks for empty files
    ProgressLine* progress = nullptr;  // updated as blocks are read and files merged
    unsigned readAheadThreads = 0;     // threads that read files ahead (read_ahead.h)
    const ListedFiles* list = nullptr; // where the names of --files0-from's list stand
    unsigned partHelpers = 0;          // threads a large file is read in parts on (file_parts.h)
};

// Merges the files in order into L (emptied first); "-" reads `standardInput`. A file
// that does not open gets the dialogue's remark after its name and the system's reason in
// brackets; an empty one the remark and "(nincs benne adat)", unless quiet; an empty name
// is no file. A name of the list that cannot be a data file (file_list.h) gets its error
// in its turn, as a file that does not open. Returns whether a file did not open, or
// could not be one (the rest are merged all the same). A
// read error or a record that no memory is left for stops the merge with MergeStop
// (merge.h), holding the name as given and, in `failure`, the line (for a read error also
// the reason, as the reader recorded it).
bool mergeFiles(TLista& L, const std::vector<std::string>& files, InputSource& standardInput,
                Remarks& remarks, const MergeOptions& options = {});

// The line batch mode writes for a stop of the merge, without the program's name:
// "FILE:LINE: olvasási hiba: REASON" (for an invalid number "érvénytelen szám: „TOKEN”")
// or "FILE:LINE: nincs elég memória", in UTF-8, the name and the token shown as the
// console shows data.
std::string stopMessage(const MergeStop& stop);

// The line batch mode writes for a usage error, without the program's name and the line
// end: the command line's error shown as the console shows data. Its own texts are
// printable UTF-8, which that keeps as it is, and they hold the pieces of arguments in
// quotes, so each piece is shown as it would be alone.
std::string usageErrorMessage(const CommandLine& line);

// Carries out everything but the dialogue on the process's standard streams and returns
// the exit code:
// - batch mode: the list of --files0-from read first (from descriptor 0 for "-"), its
//   names merged after the command line's; remarks on standard error, standard input read
//   directly from descriptor 0 for "-" (each "-" up to byte 26 or the end, the next one
//   from just after the mark), the reports on standard output, per city with --per-city;
//   0, or 1 after a missing file (the reports still written) or a stop of the merge (its
//   line on standard error, no reports), or 2 when the list cannot be read (nothing
//   merged). With standard error a terminal, and not quiet, the progress line is shown
//   there while the files are merged;
// - the usage text or the version on standard output: 0;
// - a usage error, the usage line and the pointer to the help on standard error: 2.
// A failed write to standard output throws console::OutputFailed.
int runCommandLine(const CommandLine& line, TLista& L);

} // namespace tally
