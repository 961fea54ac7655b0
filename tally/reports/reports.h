// Phases B, C and D: the merged list, the totals and the maxima. They only read L;
// each ends with a key wait. B gathers the figures of C and D on its walk, so the
// three reports walk the list once.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "ListaUni/ListaUni.h"
#include "console/console.h"
#include "tally/reports/per_city.h"

namespace tally {

// How the console shows a city (CityName::encoding): in the encoding of its file.
inline console::DataEncoding shownAs(NameEncoding encoding) {
    return encoding == NameEncoding::CodePage852 ? console::DataEncoding::CodePage852
                                                 : console::DataEncoding::Utf8;
}

void ElemKi(const TElem& E);
// What follows the city in a list line, ": LOKI / LIVI" and the line end, at `at` (room
// for kCountsRoom bytes); returns its end.
inline constexpr std::size_t kCountsRoom = 2 + 11 + 3 + 11 + 2;
char* putCounts(char* at, const TElem& E);

// The figures of C and D, for every form of the reports. 64-bit sums: a million counts
// of 2147483647 still add up exactly.
struct Totals {
    std::int64_t loki = 0;
    std::int64_t livi = 0;
};

// Each side's largest count and its city. The maxima start at 0 with no city, and only
// a strictly greater count replaces them: among equal maxima the first in list order
// wins, and a list without a positive count keeps 0 and no city. 64 bits, for the summed
// rows of --per-city; a record's count fits either way.
struct Maxima {
    std::int64_t loki = 0;
    std::int64_t livi = 0;
    CityName lokiCity{};
    CityName liviCity{};
};

struct Figures {
    Totals sum;
    Maxima most;
};
// Adds one element, or one city's row, to the figures, in list order.
void addToFigures(Figures& f, const TElem& E);
void addToFigures(Figures& f, const CityRow& row);

// The list, gathering the figures on the way; the totals and the maxima of those figures.
void B(TLista& L, Figures& gathered);
void C(TLista& L, const Totals& sum);
void D(TLista& L, const Maxima& most);

// B's list for --per-city: one line per city as ElemKi writes an element (the sums in
// full, however long), gathering the figures over the rows on the way.
void listPerCity(const std::vector<CityRow>& rows, Figures& gathered);

// The three reports in their order, B, C and D, the figures gathered by B; the second
// with --per-city's rows listed in place of the list's elements.
void showReports(TLista& L);
void showReportsPerCity(TLista& L, const std::vector<CityRow>& rows);

} // namespace tally
