// ListaUni: the record type of the program and a doubly linked list with one cursor.
//
// All access goes through the cursor. The module never reports and never stops the
// program: a failed operation only sets the list's sticky flag `Hiba`. The nodes come
// from blocks the list obtains from the heap, a block at a time, and `Ures` gives the
// blocks back whole.
//
// Besides the cursor's inserts, the list takes sorted runs of nodes (SortedRun): whoever
// fills a list with many records links them into runs of its own and hands each run
// over; the list merges the runs into itself by name, relinking the nodes, as it is next
// read (Elsore starts the merge, and each step of the walk links the next element), so a
// record never has to be placed by a walk over the whole list.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// City name: at most 30 bytes kept inside the record with its length, so that a
// TElem is a plain value and copying it never allocates.
inline constexpr std::size_t kCityNameMax = 30;

// How a name's bytes are shown: as UTF-8 (a valid sequence of a character that takes one
// cell as that character, any other byte on its own), or each byte on its own as its code
// page 852 character. The data file a name comes from decides, for the whole file.
enum class NameEncoding : std::uint8_t { Utf8, CodePage852 };

struct CityName {
    std::uint8_t length = 0; // number of bytes used in bytes, 0..kCityNameMax
    char bytes[kCityNameMax] = {};
    // How bytes is shown. Not part of the name: the name order and equality take the
    // bytes only. Where the name is pure ASCII both ways show the same.
    NameEncoding encoding = NameEncoding::Utf8;
};

// Builds a name from bytes; anything past the 30th byte is cut off.
CityName cityNameFrom(std::string_view bytes);

inline std::string_view bytesOf(const CityName& v) {
    return {v.bytes, v.length};
}

// The name order: bytes compared as unsigned 8-bit values over the common length, the
// first difference decides, and a name that is a prefix of another comes first. Inline,
// as merging runs is mostly this.
inline std::strong_ordering operator<=>(const CityName& a, const CityName& b) {
    const std::size_t common = a.length < b.length ? a.length : b.length;
    if (const int c = std::memcmp(a.bytes, b.bytes, common); c != 0) return c <=> 0;
    return a.length <=> b.length;
}
bool operator==(const CityName& a, const CityName& b);

struct TElem {
    CityName Varos;
    std::int32_t Loki = 0; // count for the Loki side
    std::int32_t Livi = 0; // count for the Liverpool side
};
// The encoding lives in what was the name's padding: a record is still 40 bytes.
static_assert(sizeof(TElem) == 40);

struct TListaElem;
using TMut = TListaElem*;
inline constexpr TMut Sehova = nullptr;

struct TListaElem {
    TElem Ertek;
    TMut Kov;
    TMut Elo;
};

// The list's blocks of nodes (ListaUni.cpp).
struct NodeBlock;

// A sorted run: nodes from the list's blocks linked among themselves (Kov forward, Elo
// back, Sehova at both ends) in name order, equal names in the order they are to keep.
struct SortedRun {
    TMut first = Sehova;
    TMut last = Sehova;
    std::int64_t count = 0;
};

// Runs waiting at most. Runs of one size class (runs.cpp) are merged once 32 of them
// wait, and a run never waits on a smaller one, so this many hold more records than
// memory ever could; a full stack still merges.
inline constexpr int kRunsWaitingMax = 256;

// The merge that the walk over the list makes (Elsore with runs waiting): each run's next
// element, a tournament of them that gives the next element in name order, and the last
// element linked into the list's chain so far. The chain is whole from Fej up to the
// element after the cursor: the walk (Kovre) links the next element as it gets there,
// and anything that needs the whole chain links the rest at once (mergeWaitingRuns).
struct TMergeOfRuns {
    TMut lastLinked = Sehova;   // its Kov is still its run's; Sehova: no merge under way
    int leaves = 0;             // a power of two; the leaves past the runs are used up
    int winner = 0;             // the leaf whose element comes next
    TMut next[kRunsWaitingMax]; // each run's next element, Sehova when it is used up
    // The first 8 bytes of that element's name, big-endian, zeros past its end: most
    // comparisons are settled by these numbers alone.
    std::uint64_t key[kRunsWaitingMax];
    std::uint16_t loser[kRunsWaitingMax]; // loser[t]: the leaf that lost at tree node t
};

struct TLista {
    TMut Fej = Sehova;           // first node
    TMut Akt = Sehova;           // the cursor
    std::int64_t Db = 0;         // number of nodes; wide, so the list holds what memory allows
    bool Hiba = false;           // sticky error flag
    NodeBlock* blocks = nullptr; // where the nodes come from, newest block first
    // Runs handed over and not yet merged into the list, earliest first. While any wait,
    // they hold every element (Fej and Akt are Sehova) and Db counts them.
    SortedRun runs[kRunsWaitingMax] = {};
    int runCount = 0;
    TMergeOfRuns merge; // under way from Elsore on, until the walk has linked every element
};

void Ures(TLista& L);
bool Urese(const TLista& L);
// With runs waiting, starts their merge (TMergeOfRuns): the first element is linked, and
// each Kovre links the next.
void Elsore(TLista& L);
void BeszurMoge(TLista& L, const TElem& e);
void BeszurEle(TLista& L, const TElem& e);
void Kovre(TLista& L);
void ElemErtek(TLista& L, TElem& e);
bool Utolsoe(TLista& L);

// A node holding e from the list's blocks, linked to nothing, for a run; Sehova, with
// Hiba set, when no memory is left for it.
TMut newRunNode(TLista& L, const TElem& e);
// Hands a sorted run over (an empty one is nothing). It comes after everything in the
// list and every run handed over before it: where names are equal, its elements go
// first. Db counts its elements at once; no memory is needed.
void handOverRun(TLista& L, const SortedRun& f);
// Merges every waiting run into the list by name (the list's own elements, in name
// order, counting as the earliest run), links the whole chain (also the rest of a merge
// the walk has begun) and leaves the cursor on the first element; with no run waiting
// and no merge under way it changes nothing.
void mergeWaitingRuns(TLista& L);

// Takes M's elements as runs handed over to L after everything before (M's chain, if it
// has one, as the earliest, then its runs in their order), and M's blocks with them; M is
// left empty. For a list filled on a thread of its own. No memory is needed.
void takeRunsOf(TLista& L, TLista& M);

// The merge the walk makes (runs.cpp): starts it over the waiting runs, and links the
// element after lastLinked.
void startMergeOfRuns(TLista& L);
void linkNextOfRuns(TLista& L);
