// A large regular file read in parts on several threads: each part's records are parsed
// and placed in a list of the part's own, and the parts' runs are handed to the list in
// the file's order, so the list is exactly what the merge of the whole file gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/reader/datafile.h"

namespace tally {

// Threads worth reading a large file in parts with besides the merge's own
// (sysio::helperThreads), at most kMostParts parts.
inline constexpr unsigned kMostParts = 8;
unsigned partHelpers();

// Merges every record of the open regular file F (of `partsFrom` bytes at least, not
// read beyond what openForMerge looked at) into L, in `helpers` + 1 parts at most, as
// HozzaMasol merges a file; each part holds `partsFrom` bytes at least. The parts go to
// threads (kMostParts - 1 at most) while the system gives them, the rest are read here.
// False, with L and F as they were, for any other file, and when a part does not end
// where the next begins (a record over two lines) or stops (a read error, an invalid
// number, no memory): the merge of the whole file then tells what and where, as it would
// with no threads.
inline constexpr std::uint64_t kPartsFrom = 4 << 20;
bool mergeInParts(TLista& L, std::string_view FN, DataFile& F, unsigned helpers,
                  std::uint64_t partsFrom = kPartsFrom);

} // namespace tally
