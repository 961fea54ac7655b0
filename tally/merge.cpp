// Reading records and merging one data file into the list in name order.
#include "tally/merge.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "tally/merge_sort.h"
#include "tally/texts.h"

namespace tally {

namespace {

// FN is the name of the file being merged, for a stop.
[[noreturn]] void stopWith(std::string_view FN, std::string_view text) {
    throw MergeStop{FN, text};
}

// Reading standard input grows its buffer: a shortage there is one for the record too.
TElem nextRecord(std::string_view FN, DataFile& F) {
    TElem E;
    try {
        E = readRecord(F);
    } catch (const std::bad_alloc&) {
        stopWith(FN, kNincsEleg);
    }
    if (fetchError(F) != kNoError) throw MergeStop{FN, kOlvasasiHiba, F.failure};
    return E;
}

bool moreRecords(std::string_view FN, DataFile& F) {
    try {
        return !atEndOfData(F);
    } catch (const std::bad_alloc&) {
        stopWith(FN, kNincsEleg);
    }
}

// A run of the file's records as they come, while their names keep going one way: up
// (each new record after the last one) or down (each before the first), equal names
// later-first either way. `first_` is the node where the next record with the name read
// last goes: the first of those names.
//
// Going up, a record equal to the last ones takes a new node at the end of the run and
// the values of the equal ones move one node on, so that the run's nodes lie in memory in
// the run's order, which the merges and the walks over the list like; a long group of
// equal names takes its nodes by linking instead, so that this costs little.
class NaturalRun {
  public:
    explicit NaturalRun(TLista& L) : L_(L) {}

    // Takes the record in the node n, or false (taking nothing) when it would break the
    // run's direction.
    bool take(TMut n) {
        if (run_.Db == 0) {
            run_ = {n, n, 1};
            first_ = n;
            equal_ = 1;
            direction_ = Direction::None;
            return true;
        }
        const std::strong_ordering order = n->Ertek.Varos <=> first_->Ertek.Varos;
        if (order == 0) {
            if (direction_ != Direction::Down && equal_ < kMovedAtMost) {
                const TElem E = n->Ertek;
                append(n);
                for (TMut p = n; p != first_; p = p->Elo) p->Ertek = p->Elo->Ertek;
                first_->Ertek = E;
            } else {
                linkBefore(n, first_);
                first_ = n;
            }
            ++equal_;
        } else if (order > 0) {
            if (direction_ == Direction::Down) return false;
            direction_ = Direction::Up;
            append(n);
            first_ = n;
            equal_ = 1;
        } else {
            if (direction_ == Direction::Up) return false;
            direction_ = Direction::Down;
            linkBefore(n, run_.Fej);
            first_ = n;
            equal_ = 1;
        }
        ++run_.Db;
        return true;
    }
    // Gives the run to the list; the next record starts a new one.
    void handOver() {
        FutamotAd(L_, run_);
        run_ = {};
    }

  private:
    enum class Direction { None, Up, Down };
    static constexpr int kMovedAtMost = 32;

    void append(TMut n) {
        run_.Vege->Kov = n;
        n->Elo = run_.Vege;
        run_.Vege = n;
    }
    void linkBefore(TMut n, TMut at) {
        n->Kov = at;
        n->Elo = at->Elo;
        if (at->Elo != Sehova) {
            at->Elo->Kov = n;
        } else {
            run_.Fej = n;
        }
        at->Elo = n;
    }

    TLista& L_;
    TFutam run_;
    TMut first_ = Sehova;
    int equal_ = 0; // records with first_'s name
    Direction direction_ = Direction::None;
};

// A file's names are UTF-8 only when the whole file is valid UTF-8, which is known at its
// end, but its records are placed before that, each with the encoding known when it was
// read. So while the file is still valid UTF-8 the nodes placed for it are remembered,
// and should a later byte break the rule they become code page 852, with the records still
// gathered for a piece.
//
// Nodes never move (runs only relink them), and the list mostly gives them out one after
// another from its blocks, so what is remembered is stretches of nodes that follow each
// other: 16 bytes for each, one per block of the list (up to 65,536 nodes) when nothing
// else takes nodes meanwhile, and 16 bytes per node at the very worst. This is kept only
// while a file is read that is valid UTF-8 so far, and given back at its end or as soon as
// the file is found not to be UTF-8. The values that a run of equal names moves along stay
// among the remembered nodes.
class PendingUtf8Names {
  public:
    // Remembers n, a node just placed for the file; false when no memory is left for
    // that.
    bool remember(TMut n) noexcept {
        if (n == end_) {
            ++end_;
            return true;
        }
        if (file_ == TKodolas::Kodlap852) return true;
        try {
            if (first_ != Sehova) stretches_.push_back({first_, end_});
        } catch (const std::bad_alloc&) {
            return false;
        }
        first_ = n;
        end_ = n + 1;
        return true;
    }
    // Takes the file's encoding as far as it is known (of the record read last, or of the
    // whole file at its end): once it is code page 852, so is every name of the file
    // placed or gathered before.
    void settle(TKodolas fileSoFar, NameSortedRecords& gathered) {
        if (fileSoFar == file_ || fileSoFar != TKodolas::Kodlap852) return;
        file_ = fileSoFar;
        if (first_ != Sehova) showAsCodePage852({first_, end_});
        for (const Stretch& s : stretches_) showAsCodePage852(s);
        std::vector<Stretch>().swap(stretches_);
        first_ = end_ = Sehova;
        gathered.showAsCodePage852();
    }

  private:
    struct Stretch {
        TMut first;
        TMut end; // just after the last
    };
    static void showAsCodePage852(const Stretch& s) {
        for (TMut n = s.first; n != s.end; ++n) n->Ertek.Varos.Kodolas = TKodolas::Kodlap852;
    }
    TKodolas file_ = TKodolas::Utf8; // as far as it is known
    // The stretch that the next node may lengthen, and those before it.
    TMut first_ = Sehova;
    TMut end_ = Sehova;
    std::vector<Stretch> stretches_;
};

// A node for E, or the stop when no memory is left for it.
TMut nodeFor(TLista& L, const TElem& E, std::string_view FN) {
    TMut n = UjFutamElem(L, E);
    if (n == Sehova) stopWith(FN, kNincsEleg);
    return n;
}

// The gathered records, sorted, as one run whose nodes lie in name order; emptied.
// When memory runs out the records stored so far are handed over before the stop.
void handOverSorted(TLista& L, NameSortedRecords& gathered, PendingUtf8Names& names,
                    std::string_view FN) {
    gathered.sort();
    TFutam run;
    for (std::size_t i = 0; i < gathered.size(); ++i) {
        TMut n = UjFutamElem(L, gathered[i]);
        if (n == Sehova || !names.remember(n)) {
            FutamotAd(L, run);
            gathered.clear();
            stopWith(FN, kNincsEleg);
        }
        if (run.Db == 0) {
            run.Fej = n;
        } else {
            run.Vege->Kov = n;
            n->Elo = run.Vege;
        }
        run.Vege = n;
        ++run.Db;
    }
    FutamotAd(L, run);
    gathered.clear();
}

// Room for the records of a file out of order, gathered to be sorted: as many as the
// rest of the file may hold, up to a fixed number. Short lines are assumed; a guess that
// is too large costs address space only. False when not even that is to be had.
bool reserveForRest(NameSortedRecords& gathered, std::uint64_t bytesLeft) {
    constexpr std::uint64_t kShortRecord = 8; // bytes
    std::uint64_t wanted = NameSortedRecords::kMostRecords;
    if (bytesLeft != 0) wanted = std::min(wanted, bytesLeft / kShortRecord + 16);
    return gathered.reserve(static_cast<std::size_t>(wanted));
}

} // namespace

TElem ElemBe(std::string_view FN, DataFile& F) {
    return nextRecord(FN, F);
}

// Records are linked into runs of their own as they come, and each run goes to the list,
// which merges them by name before it is read (ListaUni.h). A file in ascending or
// descending order is one run. From the first record that breaks a run, the rest of the
// file is gathered in pieces of a fixed number of records, and each piece becomes a run,
// sorted, with its nodes in name order, which the walks over the list like; when no room
// for the pieces is to be had, the records go on into runs as they come.
void HozzaMasol(TLista& L, std::string_view FN, DataFile& F) {
    NaturalRun run(L);
    NameSortedRecords gathered;
    PendingUtf8Names names;
    bool gathering = false;
    try {
        do {
            const TElem E = nextRecord(FN, F);
            names.settle(E.Varos.Kodolas, gathered);
            if (gathering) {
                gathered.add(E);
                if (gathered.full()) handOverSorted(L, gathered, names, FN);
                continue;
            }
            TMut n = nodeFor(L, E, FN);
            if (!names.remember(n)) stopWith(FN, kNincsEleg);
            if (run.take(n)) continue;
            run.handOver();
            run.take(n);
            if (reserveForRest(gathered, remainingBytes(F))) {
                run.handOver(); // before the pieces, which come after it
                gathering = true;
            }
        } while (moreRecords(FN, F));
        run.handOver();
        if (gathered.size() != 0) handOverSorted(L, gathered, names, FN);
        names.settle(namesEncoding(F), gathered);
    } catch (const MergeStop&) {
        // Every record read before the stop stays, as far as memory allows, shown as the
        // bytes read so far tell.
        run.handOver();
        if (gathered.size() != 0) {
            try {
                handOverSorted(L, gathered, names, FN);
            } catch (const MergeStop&) {
            }
        }
        names.settle(namesEncoding(F), gathered);
        throw;
    }
}

} // namespace tally
