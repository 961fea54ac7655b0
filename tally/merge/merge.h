// Records and the sorted merge of one data file into the program's list.
//
// The list ends up as if each record had gone directly before the first element of the
// whole list whose name is not smaller (after every element whose name is smaller): equal
// names later-first, within a file and across files, as if each file had been stably
// sorted first. No record looks for its place in the list: a file's records are linked
// into sorted runs as they come (a file in ascending or descending order is one run);
// from the first record that breaks a run the rest of the file is gathered and sorted in
// pieces, each a run; and the list merges its runs by name before it is read
// (ListaUni.h). A short file read whole waits whole, behind the records still waiting
// from the files before it, and they are sorted into runs together (WaitingRecords); a
// large regular file may be read in parts on other threads (file_parts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/merge/file_parts.h"
#include "tally/merge/sorted_records.h"
#include "tally/reader/datafile.h"
#include "tally/texts.h"

namespace tally {

// Why the merge of a file stopped, thrown to its caller: the file's name FN as the
// caller passed it (the caller's own string, so the caller catches the stop where the
// name still lives), and what stopped it: a read error, or a record that no memory is left
// for. It holds no memory of its own, so a stop for want of memory needs none to be
// thrown. Records merged before the stop stay in the list, which is well formed and in
// name order.
//
// `failure` is where it stopped: for a read error what the reader recorded (the line, the
// invalid number or the system's reason), for the messages that say more than the
// dialogue's; for want of memory the line only, 0 where the merge leaves it to its
// caller (the record's line, currentLine).
struct MergeStop {
    enum class Kind : std::uint8_t { ReadError, NoMemory };
    std::string_view FN;
    Kind kind = Kind::ReadError;
    ReadFailure failure{};
};

// The text shown after the file's name for a stop (texts.h).
inline std::string_view stopText(const MergeStop& stop) {
    return stop.kind == MergeStop::Kind::NoMemory ? kNoMemoryText : kReadErrorText;
}

// What a data file named for the merge holds.
enum class FileHolds { NoFile, NoRecords, Records }; // NoFile: it did not open

// Opens a data file into F by `open` (openDataFile, or what stands for it) and looks for
// its first record. Both take memory, for the reading block and for standard input's
// buffer: a shortage there is the stop for want of memory, on the file's first line.
template <class Open> FileHolds openForMerge(std::string_view FN, DataFile& F, Open&& open) {
    try {
        open();
        if (fetchError(F) != kNoError) return FileHolds::NoFile;
        return atEndOfData(F) ? FileHolds::NoRecords : FileHolds::Records;
    } catch (const std::bad_alloc&) {
        throw MergeStop{FN, MergeStop::Kind::NoMemory, {.line = 1}};
    }
}

// Reads one record of F; throws MergeStop on a read error, or when standard input's
// buffer finds no memory to grow.
TElem ElemBe(std::string_view FN, DataFile& F);

// Records read but not yet in the list, in reading order, to be sorted into one run: the
// rest of a file out of order, and short files whole, gathered across files, so that the
// list merges a few long runs instead of one short run per file. Each record has its node
// already (a shortage stops at the record that had none); handing them over needs no
// memory. Whoever merges files with it hands it over before the list is read.
struct WaitingRecords {
    NameSortedRecords records;
    std::vector<TMut> nodes; // the records' nodes, in the order they were obtained
    // Records that make a full piece, handed over as one run: 1 to kMostRecords (fewer for
    // the fuzz targets, whose inputs of a few KiB would never fill a piece otherwise).
    std::size_t pieceRecords = NameSortedRecords::kMostRecords;
    // Threads besides the merge's own that a regular file of partsFrom bytes or more may
    // be read in parts on (file_parts.h); none unless the caller says so.
    unsigned helpers = 0;
    std::uint64_t partsFrom = kPartsFrom;
};

// Merges every record of the open file F (not at its end) into L, keeping L in
// ascending name order once the records that may stay waiting in `waiting` after the
// file, behind the records of the files before it, are handed over; throws MergeStop on
// a read error or when no memory is left for a record, and a stop hands them over first.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F, WaitingRecords& waiting);
// Gives the waiting records to L as one run, sorted (equal names later-first), after
// everything handed over before; `waiting` is empty after it.
void handOverWaiting(TLista& L, WaitingRecords& waiting);

class PendingUtf8Names;
inline constexpr std::uint64_t kWholeFile = ~std::uint64_t{0};
// HozzaMasol's merge of F's records (F not at its end) as it comes: each into its node
// (or, `gathering`, among the waiting records), until the first record that starts at or
// after the file's byte `stopAt` (kWholeFile: to the end), the nodes of names placed as
// UTF-8 in `names`, settled by F's encoding as far as it is read.
void mergeRecords(TLista& L, std::string_view FN, DataFile& F, WaitingRecords& waiting,
                  PendingUtf8Names& names, bool gathering, std::uint64_t stopAt);

} // namespace tally
