// Records and the sorted merge of one data file into the program's list.
#pragma once

#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/datafile.h"

namespace tally {

// Reads one record. On a read error it writes FN and ": olvasási hiba", waits for a
// key and ends the program with exit code 1 (see program_end.h).
TElem ElemBe(std::string_view FN, DataFile& F);

// Merges every record of the open file F (not at its end) into L, keeping L in
// ascending name order; equal names come out later-first.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F);

} // namespace tally
