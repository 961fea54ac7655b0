// Records and the sorted merge of one data file into the program's list.
//
// Where a record goes: directly before the first element of the whole list whose name
// is not smaller (after every element whose name is smaller), so equal names come out
// later-first, within a file and across files. The forward search from the record
// inserted last finds that place only while a file's names do not go down: a file in
// ascending order is merged by that search alone, in one pass. Sorting the rest of a file
// from the first record that breaks the order is this program's own step beyond the
// plain forward merge: that rest is gathered, stably sorted by name and merged from the
// head again, so the list ends up as if the whole file had been stably sorted first.
#pragma once

#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/datafile.h"

namespace tally {

// Why the merge of a file stopped, thrown to its caller: the file's name FN as the
// caller passed it (the caller's own string, so the caller catches the stop where the
// name still lives), and the text to show after it, kOlvasasiHiba (a read error) or
// kNincsEleg (a record that no memory is left for) from texts.h. It holds no memory of
// its own, so a stop for want of memory needs none to be thrown. Records merged before
// the stop stay in the list, which is well formed and in name order.
//
// For a read error `where` is what the reader recorded (the line, the invalid number or
// the system's reason), for the messages that say more than the dialogue's.
struct MergeStop {
    std::string_view FN;
    std::string_view text;
    ReadFailure where{};
};

// Reads one record; throws MergeStop on a read error.
TElem ElemBe(std::string_view FN, DataFile& F);

// Merges every record of the open file F (not at its end) into L, keeping L in
// ascending name order; throws MergeStop on a read error or when no memory is left for
// a record.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F);

} // namespace tally
