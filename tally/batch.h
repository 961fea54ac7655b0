// Batch mode: the files named on the command line merged in order, each as if its name
// had been typed in the dialogue, then the reports written at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/datafile.h"
#include "tally/report_formats.h"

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

struct MergeOutcome {
    bool fileMissing = false; // a file did not open: its remark is out, the rest merged
    bool stopped = false;     // a read error or no memory: its line is out, nothing more
};

// Merges the files in order into L (emptied first); "-" reads `standardInput`. A file
// that does not open, and an empty one, gets the dialogue's remark after its name; an
// empty name is no file. A read error or a record that no memory is left for gives the
// name and the dialogue's text and stops the merge.
MergeOutcome mergeFiles(TLista& L, const std::vector<std::string>& files,
                        InputSource& standardInput, Remarks& remarks);

// The whole of batch mode on the process's standard streams: remarks on standard error,
// standard input read directly from descriptor 0 for "-", the reports on standard
// output. Returns the exit code: 0, or 1 after a missing file (the reports still
// written) or a stop (no reports). A failed write of the csv or json form throws
// std::runtime_error.
int runBatch(TLista& L, const std::vector<std::string>& files, ReportFormat format);

} // namespace tally
