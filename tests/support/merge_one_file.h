// One data file merged into the list by itself, with no records of files before it
// waiting: what the program does for its files, one at a time.
#pragma once

#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/merge/merge.h"
#include "tally/reader/datafile.h"

namespace support {

// Merges every record of the open file F (not at its end) into L, the records that waited
// handed over after it; throws MergeStop as HozzaMasol does.
inline void mergeOneFile(TLista& L, std::string_view FN, tally::DataFile& F) {
    tally::WaitingRecords waiting;
    tally::HozzaMasol(L, FN, F, waiting);
    tally::handOverWaiting(L, waiting);
}

} // namespace support
