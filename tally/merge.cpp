// Reading records and merging one data file into the list in name order.
#include "tally/merge.h"

#include <cstdint>
#include <new>

#include "tally/merge_sort.h"
#include "tally/texts.h"

namespace tally {

namespace {

// FN is the name of the file being merged, for a stop.
[[noreturn]] void stopWith(std::string_view FN, std::string_view text) {
    throw MergeStop{FN, text};
}

// Hiba is sticky, so only a list that did not grow tells that this insert failed.
void checkStored(const TLista& L, std::int64_t before, std::string_view FN) {
    if (L.Db == before) stopWith(FN, kNincsEleg);
}

// Inserts E directly before the first element, from the cursor onward, whose name is
// not smaller, or at the end; the cursor stays on E. `smaller` tells whether the name
// under the cursor is smaller than E's. A sorted run inserted one after another from
// the head therefore takes one forward pass over the list. The walk moves with the
// cursor operations and compares the name under the cursor in place: it runs once per
// element passed, and a copy of each would cost more than the comparison.
void insertWalking(TLista& L, const TElem& E, bool smaller, std::string_view FN) {
    const std::int64_t before = L.Db;
    while (smaller && !Utolsoe(L)) {
        Kovre(L);
        smaller = L.Akt->Ertek.Varos < E.Varos;
    }
    if (smaller) {
        BeszurMoge(L, E);
    } else {
        BeszurEle(L, E);
    }
    checkStored(L, before, FN);
}

// The same, from the element under the cursor.
void insertFromCursor(TLista& L, const TElem& E, std::string_view FN) {
    insertWalking(L, E, L.Akt->Ertek.Varos < E.Varos, FN);
}

// Room for the rest of the file, so the records are not copied while they are
// gathered. The guess assumes short lines; pages that stay unused are never touched, so
// a guess that is too large costs address space only.
void reserveForRest(NameSortedRecords& rest, std::uint64_t bytesLeft) {
    constexpr std::uint64_t kShortRecord = 8; // bytes
    if (bytesLeft == 0 || bytesLeft / kShortRecord > SIZE_MAX - 16) return;
    rest.reserve(static_cast<std::size_t>(bytesLeft / kShortRecord + 16));
}

void keep(NameSortedRecords& rest, const TElem& E, std::string_view FN) {
    try {
        rest.add(E);
    } catch (const std::bad_alloc&) {
        stopWith(FN, kNincsEleg);
    }
}

TElem nextRecord(std::string_view FN, DataFile& F) {
    const TElem E = readRecord(F);
    if (fetchError(F) != kNoError) throw MergeStop{FN, kOlvasasiHiba, F.failure};
    return E;
}

} // namespace

TElem ElemBe(std::string_view FN, DataFile& F) {
    return nextRecord(FN, F);
}

// Records are inserted as they come while their names do not go down; from the first
// one that breaks the order, the rest of the file is gathered, sorted and inserted from
// the head again (merge.h).
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F) {
    // The file holds data: its first record is the only element of an empty list, or is
    // placed by a walk from the head.
    const TElem first = nextRecord(FN, F);
    if (Urese(L)) {
        const std::int64_t before = L.Db;
        BeszurEle(L, first);
        checkStored(L, before, FN);
    } else {
        Elsore(L);
        insertFromCursor(L, first, FN);
    }

    NameSortedRecords rest;
    while (!atEndOfData(F)) {
        const TElem E = nextRecord(FN, F);
        // The cursor is on the record inserted last, the one read before this one: the
        // order check compares E with it, which is also the first step of the walk.
        const std::strong_ordering order = E.Varos <=> L.Akt->Ertek.Varos;
        if (order < 0) {
            reserveForRest(rest, remainingBytes(F));
            keep(rest, E, FN);
            break;
        }
        insertWalking(L, E, order > 0, FN);
    }
    if (rest.size() == 0) return;

    while (!atEndOfData(F)) keep(rest, nextRecord(FN, F), FN);
    rest.sort();
    Elsore(L);
    for (std::size_t i = 0; i < rest.size(); ++i) insertFromCursor(L, rest[i], FN);
}

} // namespace tally
