// The runs of the command line without the dialogue: batch mode (the files named on the
// command line merged in order, each as if its name had been typed in the dialogue, then
// the reports written at once), the usage text, the version, and a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/command_line.h"
#include "tally/datafile.h"

namespace tally {

// The name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// Where batch mode's remarks and errors go: one UTF-8 line each, without the program's
// name and the line end (standard error in a run).
class Remarks {
  public:
    virtual void line(std::string_view text) = 0;

  protected:
    ~Remarks() = default;
};

// Merges the files in order into L (emptied first); "-" reads `standardInput`. A file
// that does not open, and an empty one, gets the dialogue's remark after its name; an
// empty name is no file. Returns whether a file did not open (the rest are merged all
// the same). A read error or a record that no memory is left for stops the merge with
// MergeStop (merge.h), holding the name as given.
bool mergeFiles(TLista& L, const std::vector<std::string>& files, InputSource& standardInput,
                Remarks& remarks);

// Carries out everything but the dialogue on the process's standard streams and returns
// the exit code:
// - batch mode: remarks on standard error, standard input read directly from descriptor
//   0 for "-", the reports on standard output; 0, or 1 after a missing file (the reports
//   still written) or a stop of the merge (its line on standard error, no reports);
// - the usage text or the version on standard output: 0;
// - a usage error and the usage line on standard error: 2.
// A failed write to standard output throws console::OutputFailed.
int runCommandLine(const CommandLine& line, TLista& L);

} // namespace tally
