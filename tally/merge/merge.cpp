// Reading records and merging one data file into the list in name order.
#include "tally/merge/merge.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "tally/merge/file_parts.h"
#include "tally/merge/pending_utf8_names.h"
#include "tally/merge/sorted_records.h"
#include "tally/texts.h"

namespace tally {

namespace {

// The stop for want of memory of the file FN, its line left 0: the caller, who has the
// reader, tells it (currentLine).
[[noreturn, gnu::cold, gnu::noinline]] void stopForMemory(std::string_view FN) {
    throw MergeStop{FN, MergeStop::Kind::NoMemory};
}

// Reading standard input grows its buffer: a shortage there is one for the record too.
void readInto(std::string_view FN, DataFile& F, TElem& E) {
    try {
        readRecord(F, E);
    } catch (const std::bad_alloc&) {
        stopForMemory(FN);
    }
    if (fetchError(F) != kNoError) throw MergeStop{FN, MergeStop::Kind::ReadError, F.failure};
}

} // namespace

TElem ElemBe(std::string_view FN, DataFile& F) {
    TElem E;
    readInto(FN, F, E);
    return E;
}

namespace {

bool moreRecords(std::string_view FN, DataFile& F) {
    try {
        return !atEndOfData(F);
    } catch (const std::bad_alloc&) {
        stopForMemory(FN);
    }
}

// A run of the file's records as they come, while their names keep going one way: up
// (each new record after the last one) or down (each before the first), equal names
// later-first either way. `first_` is the first node of the records with the name read
// last.
//
// Going up, the nodes are appended in reading order, so that the run's nodes lie in
// memory in the run's order, which the merges and the walks over the list like; a group
// of equal names is appended too, and its values are turned round once the group ends,
// which puts it later-first. Going down, each record is linked in before the run's first.
class NaturalRun {
  public:
    explicit NaturalRun(TLista& L) : L_(L) {}

    // Takes the record in the node n, or false (taking nothing) when it would break the
    // run's direction.
    bool take(TMut n) {
        if (run_.count == 0) {
            run_ = {n, n, 1};
            first_ = n;
            equal_ = 1;
            direction_ = Direction::None;
            return true;
        }
        const std::strong_ordering order = n->Ertek.Varos <=> first_->Ertek.Varos;
        if (order == 0) {
            if (direction_ == Direction::Down) {
                linkBefore(n, first_);
                first_ = n;
            } else {
                append(n);
            }
            ++equal_;
        } else if (order > 0) {
            if (direction_ == Direction::Down) return false;
            turnGroupRound();
            direction_ = Direction::Up;
            append(n);
            first_ = n;
            equal_ = 1;
        } else {
            if (direction_ == Direction::Up) return false;
            turnGroupRound();
            direction_ = Direction::Down;
            linkBefore(n, run_.first);
            first_ = n;
            equal_ = 1;
        }
        ++run_.count;
        return true;
    }
    // Gives the run to the list; the next record starts a new one.
    void handOver() {
        turnGroupRound();
        handOverRun(L_, run_);
        run_ = {};
        equal_ = 0;
    }

  private:
    enum class Direction { None, Up, Down };

    void append(TMut n) {
        run_.last->Kov = n;
        n->Elo = run_.last;
        run_.last = n;
    }
    void linkBefore(TMut n, TMut at) {
        n->Kov = at;
        n->Elo = at->Elo;
        if (at->Elo != Sehova) {
            at->Elo->Kov = n;
        } else {
            run_.first = n;
        }
        at->Elo = n;
    }
    // The group of equal names appended last (from first_ to the run's end), later-first:
    // its values swapped end for end.
    void turnGroupRound() {
        if (direction_ == Direction::Down || equal_ < 2) return;
        TMut a = first_;
        TMut b = run_.last;
        for (int k = equal_ / 2; k > 0; --k) {
            std::swap(a->Ertek, b->Ertek);
            a = a->Kov;
            b = b->Elo;
        }
        equal_ = 1;
    }

    TLista& L_;
    SortedRun run_;
    TMut first_ = Sehova;
    int equal_ = 0; // records with first_'s name
    Direction direction_ = Direction::None;
};

// A node for E, remembered for the file's encoding, or the stop when no memory is left
// for either.
[[gnu::always_inline]] inline TMut nodeFor(TLista& L, PendingUtf8Names& names, const TElem& E,
                                           std::string_view FN) {
    TMut n = newRunNode(L, E);
    if (n == Sehova || !names.remember(n)) stopForMemory(FN);
    return n;
}

// Room for a piece of waiting records, taken once. False when there is none.
bool reserveWaiting(WaitingRecords& waiting) noexcept {
    const std::size_t piece = waiting.pieceRecords;
    if (waiting.nodes.capacity() < piece) {
        try {
            waiting.nodes.reserve(piece);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return waiting.records.reserve(piece);
}

// The first `count` waiting records, sorted, as one run; the rest wait on, in reading
// order, and keep their nodes.
void handOverFirst(TLista& L, WaitingRecords& waiting, std::size_t count) {
    if (count == 0) return;
    waiting.records.sort(count);
    // The nodes, in the order they were obtained, take the records in name order: they
    // lie in memory as the list will, mostly one after another.
    TMut before = Sehova;
    for (std::size_t i = 0; i < count; ++i) {
        const TMut n = waiting.nodes[i];
        n->Ertek = waiting.records[i];
        n->Elo = before;
        n->Kov = i + 1 < count ? waiting.nodes[i + 1] : Sehova;
        before = n;
    }
    handOverRun(
        L, {waiting.nodes.front(), waiting.nodes[count - 1], static_cast<std::int64_t>(count)});
    waiting.records.dropFirst(count);
    waiting.nodes.erase(waiting.nodes.begin(), waiting.nodes.begin() + count);
}

// E with its node among the waiting records, the file's own from `fileFirst` on. A full
// piece goes to the list: the records of the files before first, by themselves, so that
// what the list takes while the file is merged holds its records only.
void gather(TLista& L, WaitingRecords& waiting, std::size_t& fileFirst, PendingUtf8Names& names,
            const TElem& E, std::string_view FN) {
    const TMut n = nodeFor(L, names, E, FN);
    waiting.records.add(E);
    waiting.nodes.push_back(n); // within the room reserved
    if (!waiting.records.full()) return;
    handOverFirst(L, waiting, fileFirst != 0 ? fileFirst : waiting.nodes.size());
    fileFirst = 0;
}

} // namespace

// A file read whole waits with the others only when it is short: then its own run would
// be one of many short ones. A longer one (2,000 records and more) makes a run of its own
// as it is read, without the sort.
constexpr std::size_t kGatheredBelow = 64 * 1024;

// Records are linked into runs of their own as they come, and each run goes to the list,
// which merges them by name before it is read (ListaUni.h). A file in ascending or
// descending order is one run. From the first record that breaks a run, the rest of the
// file waits to be sorted, in pieces of a fixed number of records, and each piece becomes
// a run whose nodes lie in name order, which the walks over the list like. A short file,
// read whole already, waits whole, with the files before it (kGatheredBelow). When no room
// for the waiting records is to be had, the records go on into runs as they come.
void mergeRecords(TLista& L, std::string_view FN, DataFile& F, WaitingRecords& waiting,
                  PendingUtf8Names& names, bool gathering, std::uint64_t stopAt) {
    NaturalRun run(L);
    std::size_t fileFirst = waiting.records.size(); // the file's first waiting record
    try {
        do {
            if (gathering) {
                const TElem E = ElemBe(FN, F);
                names.settle(E.Varos.encoding, waiting.records, fileFirst);
                gather(L, waiting, fileFirst, names, E, FN);
                continue;
            }
            // The record is read into its node: it is written once, where it stays.
            const TMut n = newRunNode(L, TElem{});
            if (n == Sehova) {
                ElemBe(FN, F); // a read error of the record is the stop, as ever
                stopForMemory(FN);
            }
            readInto(FN, F, n->Ertek);
            names.settle(n->Ertek.Varos.encoding, waiting.records, fileFirst);
            if (!names.remember(n)) stopForMemory(FN);
            if (run.take(n)) continue;
            run.handOver();
            run.take(n);
            if (reserveWaiting(waiting)) {
                run.handOver(); // before the waiting records, which come after it
                gathering = true;
                fileFirst = waiting.records.size();
            }
        } while (consumedTo(F) < stopAt && moreRecords(FN, F));
        run.handOver();
        names.settle(namesEncoding(F), waiting.records, fileFirst);
    } catch (const MergeStop&) {
        // Every record read before the stop stays, as far as memory allowed, shown as the
        // bytes read so far tell.
        run.handOver();
        names.settle(namesEncoding(F), waiting.records, fileFirst);
        handOverWaiting(L, waiting);
        throw;
    }
}

void HozzaMasol(TLista& L, std::string_view FN, DataFile& F, WaitingRecords& waiting) {
    const bool gathering =
        allBytesRead(F) && bytesInHand(F) < kGatheredBelow && reserveWaiting(waiting);
    if (!gathering) {
        // A file of runs of its own comes after the records waiting before it.
        handOverWaiting(L, waiting);
        if (waiting.helpers != 0 && mergeInParts(L, FN, F, waiting.helpers, waiting.partsFrom))
            return;
    }
    PendingUtf8Names names;
    mergeRecords(L, FN, F, waiting, names, gathering, kWholeFile);
}

void handOverWaiting(TLista& L, WaitingRecords& waiting) {
    handOverFirst(L, waiting, waiting.nodes.size());
}

} // namespace tally
