// Phases B, C and D: the merged list, the totals and the maxima. They only read L;
// each ends with a key wait.
#pragma once

#include <cstdint>

#include "ListaUni/ListaUni.h"

namespace tally {

void ElemKi(const TElem& E);
void B(TLista& L);
void C(TLista& L);
void D(TLista& L);

// The figures of C and D, for every form of the reports. 64-bit sums: a million counts
// of 2147483647 still add up exactly.
struct Totals {
    std::int64_t loki = 0;
    std::int64_t livi = 0;
};
Totals totals(TLista& L);

// Each side's largest count and its city. The maxima start at 0 with no city, and only
// a strictly greater count replaces them: among equal maxima the first in list order
// wins, and a list without a positive count keeps 0 and no city.
struct Maxima {
    std::int32_t loki = 0;
    std::int32_t livi = 0;
    TVaros lokiCity{};
    TVaros liviCity{};
};
Maxima maxima(TLista& L);

} // namespace tally
