// The runs a list takes (ListaUni.h): kept on a stack, earliest at the bottom, and merged
// by relinking their nodes.
//
// Most of the merging is left to the walk over the list: Elsore sets up a tournament of
// the waiting runs (TMergeOfRuns), and each step of the walk takes the next element from
// it and links it, so each node is linked as it is read anyway, in one pass however many
// runs wait, and each run is read in its own order, mostly the order of its nodes in
// memory. Only where many runs come is some of it done as they come: runs are kept in
// size classes (a class is a factor of 32 in length), a run never waits on one of a
// smaller class (those are merged with it), and 32 runs of one class are merged into one
// of a larger class, so each record is merged a few times at most and few runs wait.
#include <bit>
#include <cstdint>
#include <cstring>

#include "ListaUni/ListaUni.h"

namespace {

constexpr int kWay = 32;      // runs of one class merged into one
constexpr int kClassBits = 5; // log2(kWay)

// The size class of a run of records elements: 0 below 32, 1 below 1024, ...
int sizeClass(std::int64_t records) {
    return (std::bit_width(static_cast<std::uint64_t>(records)) - 1) / kClassBits;
}

// a's name comes after b's.
bool comesAfter(const CityName& a, const CityName& b) {
    return b < a;
}

// The two runs as one: `earlier` handed over first, so on equal names `later`'s
// elements go first.
SortedRun mergeTwoRuns(const SortedRun& earlier, const SortedRun& later) {
    if (earlier.count == 0) return later;
    if (later.count == 0) return earlier;
    const SortedRun merged{Sehova, Sehova, earlier.count + later.count};
    // Runs that do not overlap are joined end to end: files in order, or one another's
    // rest, cost nothing more.
    if (!comesAfter(later.last->Ertek.Varos, earlier.first->Ertek.Varos)) {
        later.last->Kov = earlier.first;
        earlier.first->Elo = later.last;
        return {later.first, earlier.last, merged.count};
    }
    if (earlier.last->Ertek.Varos < later.first->Ertek.Varos) {
        earlier.last->Kov = later.first;
        later.first->Elo = earlier.last;
        return {earlier.first, later.last, merged.count};
    }
    // Stretches of one run keep their links; only where the runs change over are links
    // made. On equal names the later run goes first.
    TMut a = earlier.first;
    TMut b = later.first;
    TListaElem head; // stands before the first node while the links are made
    TMut tail = &head;
    TMut last;
    for (;;) {
        if (!comesAfter(b->Ertek.Varos, a->Ertek.Varos)) {
            tail->Kov = b;
            b->Elo = tail;
            do {
                tail = b;
                b = b->Kov;
            } while (b != Sehova && !comesAfter(b->Ertek.Varos, a->Ertek.Varos));
            if (b == Sehova) {
                tail->Kov = a;
                a->Elo = tail;
                last = earlier.last;
                break;
            }
        }
        tail->Kov = a;
        a->Elo = tail;
        do {
            tail = a;
            a = a->Kov;
        } while (a != Sehova && comesAfter(b->Ertek.Varos, a->Ertek.Varos));
        if (a == Sehova) {
            tail->Kov = b;
            b->Elo = tail;
            last = later.last;
            break;
        }
    }
    TMut first = head.Kov;
    first->Elo = Sehova;
    return {first, last, merged.count};
}

// The tournament (TMergeOfRuns): a loser tree over the runs' next elements. A run that is
// used up has the largest key and no element, and loses to every other.
constexpr std::uint64_t kUsedUp = ~std::uint64_t{0};

std::uint64_t nameKey(TMut n) {
    std::uint64_t w;
    std::memcpy(&w, n->Ertek.Varos.bytes, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    const unsigned length = n->Ertek.Varos.length;
    if (length < 8) w &= length == 0 ? 0 : ~std::uint64_t{0} << (8 * (8 - length));
    return w;
}

// The next element of leaf i comes before that of leaf j: by name, and on equal names
// the later run's (the higher leaf) first.
bool goesFirst(const TMergeOfRuns& m, int i, int j) {
    if (m.key[i] != m.key[j]) return m.key[i] < m.key[j];
    const TMut a = m.next[i];
    const TMut b = m.next[j];
    if (a == Sehova || b == Sehova) return b == Sehova && a != Sehova;
    const std::strong_ordering order = a->Ertek.Varos <=> b->Ertek.Varos;
    if (order != 0) return order < 0;
    return i > j;
}

void setUp(TMergeOfRuns& m, const SortedRun* runs, int count) {
    m.leaves = static_cast<int>(std::bit_ceil(static_cast<unsigned>(count)));
    for (int i = 0; i < m.leaves; ++i) {
        m.next[i] = i < count ? runs[i].first : Sehova;
        m.key[i] = m.next[i] != Sehova ? nameKey(m.next[i]) : kUsedUp;
    }
    std::uint16_t won[2 * kRunsWaitingMax];
    for (int i = 0; i < m.leaves; ++i) won[m.leaves + i] = static_cast<std::uint16_t>(i);
    for (int t = m.leaves - 1; t >= 1; --t) {
        const std::uint16_t a = won[2 * t];
        const std::uint16_t b = won[2 * t + 1];
        const bool aFirst = goesFirst(m, a, b);
        won[t] = aFirst ? a : b;
        m.loser[t] = aFirst ? b : a;
    }
    m.winner = won[1];
}

// The next element in name order, taken from its run (its Kov is still the run's), or
// Sehova when every run is used up. Once per element of the list: inlined where it is
// called.
[[gnu::always_inline]] inline TMut take(TMergeOfRuns& m) {
    int w = m.winner;
    const TMut n = m.next[w];
    if (n == Sehova) return Sehova;
    const TMut after = n->Kov;
    m.next[w] = after;
    if (after != Sehova) {
        const std::uint64_t key = nameKey(after);
        // The same name again in the same run still comes before every other.
        if (key == m.key[w] && (after->Ertek.Varos <=> n->Ertek.Varos) == 0) return n;
        m.key[w] = key;
    } else {
        m.key[w] = kUsedUp;
    }
    for (int t = (w + m.leaves) >> 1; t > 0; t >>= 1) {
        const int l = m.loser[t];
        if (goesFirst(m, l, w)) {
            m.loser[t] = static_cast<std::uint16_t>(w);
            w = l;
        }
    }
    m.winner = w;
    return n;
}

// The runs as one, linked whole: two by mergeTwoRuns, more through the tournament.
SortedRun mergeRuns(const SortedRun* runs, int count) {
    if (count == 1) return runs[0];
    if (count == 2) return mergeTwoRuns(runs[0], runs[1]);
    std::int64_t records = 0;
    for (int i = 0; i < count; ++i) records += runs[i].count;
    TMergeOfRuns m;
    setUp(m, runs, count);
    const TMut first = take(m);
    first->Elo = Sehova;
    TMut last = first;
    for (TMut n; (n = take(m)) != Sehova; last = n) {
        last->Kov = n;
        n->Elo = last;
    }
    last->Kov = Sehova;
    return {first, last, records};
}

// The runs from `from` to the top of the stack as one run in their place.
void mergeTop(TLista& L, int from) {
    L.runs[from] = mergeRuns(L.runs + from, L.runCount - from);
    L.runCount = from + 1;
}

// Keeps the stack's classes falling (or level) towards the top, with fewer than kWay runs
// of one class: a run on top of runs of a smaller class is merged with them, and kWay
// runs of one class become one. Each merge puts its records into a run of a larger class
// than their own (or it is the first merge of a new run), so a record is merged at most
// once per class.
void keepOrder(TLista& L) {
    for (;;) {
        const int top = L.runCount - 1;
        const int topClass = sizeClass(L.runs[top].count);
        int from = top;
        while (from > 0 && sizeClass(L.runs[from - 1].count) < topClass) --from;
        if (from < top) {
            mergeTop(L, from);
            continue;
        }
        int same = 1;
        while (same < kWay && same <= top && sizeClass(L.runs[top - same].count) == topClass)
            ++same;
        if (same < kWay) return;
        mergeTop(L, top - kWay + 1);
    }
}

// The list's own elements as the earliest run: they are in name order.
SortedRun listAsRun(TLista& L) {
    TMut last = L.Fej;
    while (last->Kov != Sehova) last = last->Kov;
    return {L.Fej, last, L.Db};
}

// Links every element the merge under way has not linked yet.
void linkTheRest(TLista& L) {
    while (L.merge.lastLinked != Sehova) linkNextOfRuns(L);
}

} // namespace

void startMergeOfRuns(TLista& L) {
    const int count = L.runCount;
    L.runCount = 0;
    if (count == 1) {
        L.Fej = L.runs[0].first;
        return;
    }
    TMergeOfRuns& m = L.merge;
    setUp(m, L.runs, count);
    L.Fej = take(m);
    L.Fej->Elo = Sehova;
    m.lastLinked = L.Fej;
    // The cursor may stand on the first element: its Kov must be the list's.
    linkNextOfRuns(L);
}

void linkNextOfRuns(TLista& L) {
    TMergeOfRuns& m = L.merge;
    const TMut last = m.lastLinked;
    const TMut n = take(m);
    last->Kov = n;
    if (n != Sehova) n->Elo = last;
    m.lastLinked = n;
}

void handOverRun(TLista& L, const SortedRun& f) {
    if (f.count == 0) return;
    linkTheRest(L);
    if (L.runCount == 0 && L.Fej != Sehova) {
        L.runs[L.runCount++] = listAsRun(L);
        L.Fej = Sehova;
        L.Akt = Sehova;
    }
    L.Db += f.count;
    // A run that does not overlap the one on top (the next part of a file read in parts,
    // files in name order) is joined to it end to end at once.
    if (L.runCount != 0) {
        SortedRun& top = L.runs[L.runCount - 1];
        if (!comesAfter(f.last->Ertek.Varos, top.first->Ertek.Varos) ||
            top.last->Ertek.Varos < f.first->Ertek.Varos) {
            top = mergeTwoRuns(top, f);
            keepOrder(L);
            return;
        }
    }
    // The rule keeps the stack far shallower than its room; a full one still merges.
    if (L.runCount == kRunsWaitingMax) mergeTop(L, L.runCount - 2);
    L.runs[L.runCount++] = f;
    keepOrder(L);
}

void mergeWaitingRuns(TLista& L) {
    if (L.runCount == 0 && L.merge.lastLinked == Sehova) return;
    if (L.runCount != 0) startMergeOfRuns(L);
    linkTheRest(L);
    L.Akt = L.Fej;
}
