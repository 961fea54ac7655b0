// Reading records and merging one data file into the list in name order.
#include "tally/merge.h"

#include <cstdint>
#include <new>

#include "console/console.h"
#include "tally/merge_sort.h"
#include "tally/program_end.h"
#include "tally/texts.h"

namespace tally {

namespace {

class ConsoleStop : public MergeStop {
  public:
    void report(std::string_view FN, std::string_view text) override {
        console::write(FN);
        console::write(text);
        console::endLine();
        console::waitKey();
    }
};

// The file being merged: its name and where a stop is reported.
struct Source {
    std::string_view FN;
    MergeStop& stop;
};

[[noreturn]] void stopWith(const Source& from, std::string_view text) {
    from.stop.report(from.FN, text);
    endProgram(1);
}

// Hiba is sticky, so only a list that did not grow tells that this insert failed.
void checkStored(const TLista& L, std::int64_t before, const Source& from) {
    if (L.Db == before) stopWith(from, kNincsEleg);
}

// Inserts E directly before the first element, from the cursor onward, whose name is
// not smaller, or at the end; the cursor stays on E. `smaller` tells whether the name
// under the cursor is smaller than E's. A sorted run inserted one after another from
// the head therefore takes one forward pass over the list. The walk moves with the
// cursor operations and compares the name under the cursor in place: it runs once per
// element passed, and a copy of each would cost more than the comparison.
void insertWalking(TLista& L, const TElem& E, bool smaller, const Source& from) {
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
    checkStored(L, before, from);
}

// The same, from the element under the cursor.
void insertFromCursor(TLista& L, const TElem& E, const Source& from) {
    insertWalking(L, E, L.Akt->Ertek.Varos < E.Varos, from);
}

// Room for the rest of the file, so the records are not copied while they are
// gathered. The guess assumes short lines; pages that stay unused are never touched, so
// a guess that is too large costs address space only.
void reserveForRest(NameSortedRecords& rest, std::uint64_t bytesLeft) {
    constexpr std::uint64_t kShortRecord = 8; // bytes
    if (bytesLeft == 0 || bytesLeft / kShortRecord > SIZE_MAX - 16) return;
    rest.reserve(static_cast<std::size_t>(bytesLeft / kShortRecord + 16));
}

void keep(NameSortedRecords& rest, const TElem& E, const Source& from) {
    try {
        rest.add(E);
    } catch (const std::bad_alloc&) {
        stopWith(from, kNincsEleg);
    }
}

TElem nextRecord(const Source& from, DataFile& F) {
    const TElem E = readRecord(F);
    if (fetchError(F) != kNoError) stopWith(from, kOlvasasiHiba);
    return E;
}

} // namespace

MergeStop& consoleMergeStop() {
    static ConsoleStop stop;
    return stop;
}

TElem ElemBe(std::string_view FN, DataFile& F, MergeStop& stop) {
    return nextRecord({FN, stop}, F);
}

// The forward search only finds the right place for records that come in name order.
// So records are inserted as they come while their names do not go down; from the
// first one that breaks the order, the rest of the file is gathered, stably sorted by
// name and inserted from the head again. The list is the same as if the whole file had
// been stably sorted first: every record goes before the first element whose name is
// not smaller, equal names later-first.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F, MergeStop& stop) {
    const Source from{FN, stop};
    // The file holds data: its first record is the only element of an empty list, or is
    // placed by a walk from the head.
    const TElem first = nextRecord(from, F);
    if (Urese(L)) {
        const std::int64_t before = L.Db;
        BeszurEle(L, first);
        checkStored(L, before, from);
    } else {
        Elsore(L);
        insertFromCursor(L, first, from);
    }

    NameSortedRecords rest;
    while (!atEndOfData(F)) {
        const TElem E = nextRecord(from, F);
        // The cursor is on the record inserted last, the one read before this one: the
        // order check compares E with it, which is also the first step of the walk.
        const std::strong_ordering order = E.Varos <=> L.Akt->Ertek.Varos;
        if (order < 0) {
            reserveForRest(rest, remainingBytes(F));
            keep(rest, E, from);
            break;
        }
        insertWalking(L, E, order > 0, from);
    }
    if (rest.size() == 0) return;

    while (!atEndOfData(F)) keep(rest, nextRecord(from, F), from);
    rest.sort();
    Elsore(L);
    for (std::size_t i = 0; i < rest.size(); ++i) insertFromCursor(L, rest[i], from);
}

} // namespace tally
