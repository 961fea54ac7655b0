// Records and the sorted merge of one data file into the program's list.
#pragma once

#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/datafile.h"

namespace tally {

// Where the merge tells why it stops: a read error (kOlvasasiHiba) or a record that no
// memory is left for (kNincsEleg), with the file's name FN; the texts are those of
// texts.h. After it returns, the merge ends the program with exit code 1 (see
// program_end.h). The dialogue's writes FN and the text on the console and waits for a
// key; batch mode's writes a line on standard error.
class MergeStop {
  public:
    virtual void report(std::string_view FN, std::string_view text) = 0;

  protected:
    ~MergeStop() = default;
};

// The dialogue's: FN and the text at the cursor, the line ended, then a key wait.
MergeStop& consoleMergeStop();

// Reads one record. On a read error it reports FN and ": olvasási hiba" and ends the
// program with exit code 1.
TElem ElemBe(std::string_view FN, DataFile& F, MergeStop& stop = consoleMergeStop());

// Merges every record of the open file F (not at its end) into L, keeping L in
// ascending name order; equal names come out later-first.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F, MergeStop& stop = consoleMergeStop());

} // namespace tally
