// Batch mode's --per-city: the merged list summed per city. Two records are of the same
// city when the console shows their names as the same characters (console::dataAsUtf8 in
// their files' encodings): what is shown decides, since that is what the reader reads, so
// a name from a UTF-8 file and the same name from a code page 852 file are one city.
#pragma once

#include <cstdint>
#include <vector>

#include "ListaUni/ListaUni.h"

namespace tally {

struct CityRow {
    CityName Varos;        // the name of the city's first record, in its encoding
    std::int64_t Loki = 0; // the sums of the counts of the city's records: 64 bits, as
    std::int64_t Livi = 0; // the totals, since a city may have many records
};

// One row per city, in the list's order of each city's first record. Walks the list once;
// each name is turned into what it shows only where it differs from the one before it, and
// the cities are found by a hash of that.
std::vector<CityRow> sumPerCity(TLista& L);

} // namespace tally
