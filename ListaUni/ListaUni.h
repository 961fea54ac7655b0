// ListaUni: the record type of the program and a doubly linked list with one cursor.
//
// All access goes through the cursor. The module never reports and never stops the
// program: a failed operation only sets the list's sticky flag `Hiba`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

// City name: at most 30 bytes kept inside the record with its length, so that a
// TElem is a plain value and copying it never allocates.
inline constexpr std::size_t kVarosMax = 30;

struct TVaros {
    std::uint8_t Hossz = 0; // number of bytes used in Betu, 0..kVarosMax
    char Betu[kVarosMax] = {};
};

// Builds a name from bytes; anything past the 30th byte is cut off.
TVaros VarosBol(std::string_view bytes);

inline std::string_view Szoveg(const TVaros& v) {
    return {v.Betu, v.Hossz};
}

// Name order: bytes compared as unsigned 8-bit values, a prefix before the longer name.
bool operator<(const TVaros& a, const TVaros& b);
bool operator==(const TVaros& a, const TVaros& b);

struct TElem {
    TVaros Varos;
    std::int32_t Loki = 0; // count for the Loki side
    std::int32_t Livi = 0; // count for the Liverpool side
};

struct TListaElem;
using TMut = TListaElem*;
inline constexpr TMut Sehova = nullptr;

struct TListaElem {
    TElem Ertek;
    TMut Kov;
    TMut Elo;
};

// A block of nodes obtained from the heap in one piece (see ListaUni.cpp).
struct TBlokk;

struct TLista {
    TMut Fej = Sehova;   // first node
    TMut Akt = Sehova;   // the cursor
    std::int64_t Db = 0; // number of nodes; wide, so the list holds what memory allows
    bool Hiba = false;   // sticky error flag
    // Where new nodes come from: the list's blocks, newest first, and the unused part
    // of the newest one. One heap request per block instead of one per node, and nodes
    // inserted one after another lie next to each other, which the walks like.
    TBlokk* Blokkok = nullptr;
    TMut Szabad = Sehova;     // next unused node of the newest block
    TMut SzabadVege = Sehova; // end of the newest block
};

// Test seam: when not negative, the number of node allocations that still succeed;
// the one after them fails as if the heap were exhausted.
namespace listauni_test {
extern std::int64_t allocationsBeforeFailure;
}

void Ures(TLista& L);

// A new node holding e: the next unused one of the newest block, else UjElemLassan
// (a new block, and the test seam above); Sehova when there is no memory for it.
TMut UjElemLassan(TLista& L, const TElem& e);
inline TMut UjElem(TLista& L, const TElem& e) {
    if (L.Szabad == L.SzabadVege || listauni_test::allocationsBeforeFailure >= 0)
        return UjElemLassan(L, e);
    return new (L.Szabad++) TListaElem{e, Sehova, Sehova};
}

// The inserts and the cursor operations are inline: the merge inserts once per record
// and every walk calls the cursor operations once per element.

// The node an insert puts in: Sehova, with Hiba set, when the list has elements but no
// cursor (checked first, so there is nothing to obtain and release) or when no node can
// be obtained.
inline TMut UjElemBeszurasra(TLista& L, const TElem& e) {
    TMut uj = L.Fej != Sehova && L.Akt == Sehova ? Sehova : UjElem(L, e);
    if (uj == Sehova) L.Hiba = true;
    return uj;
}

inline void BeszurMoge(TLista& L, const TElem& e) {
    TMut uj = UjElemBeszurasra(L, e);
    if (uj == Sehova) return;
    if (L.Fej == Sehova) {
        L.Fej = uj;
    } else {
        uj->Kov = L.Akt->Kov;
        uj->Elo = L.Akt;
        if (L.Akt->Kov != Sehova) L.Akt->Kov->Elo = uj;
        L.Akt->Kov = uj;
    }
    L.Akt = uj;
    ++L.Db;
}

inline void BeszurEle(TLista& L, const TElem& e) {
    TMut uj = UjElemBeszurasra(L, e);
    if (uj == Sehova) return;
    if (L.Fej == Sehova) {
        L.Fej = uj;
        L.Db = 0; // the empty case counts from scratch: Db becomes 1 below
    } else if (L.Akt == L.Fej) {
        uj->Kov = L.Fej;
        L.Fej->Elo = uj;
        L.Fej = uj;
    } else {
        uj->Kov = L.Akt;
        uj->Elo = L.Akt->Elo;
        L.Akt->Elo->Kov = uj;
        L.Akt->Elo = uj;
    }
    L.Akt = uj;
    ++L.Db;
}

inline bool Urese(const TLista& L) {
    return L.Fej == Sehova;
}

inline void Elsore(TLista& L) {
    if (L.Fej == Sehova) L.Hiba = true;
    L.Akt = L.Fej;
}

inline void Kovre(TLista& L) {
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    L.Akt = L.Akt->Kov;
}

inline void ElemErtek(TLista& L, TElem& e) {
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    e = L.Akt->Ertek;
}

inline bool Utolsoe(TLista& L) {
    // Without a current node there is nothing after it: answering true ends any walk
    // that asks, instead of looping.
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return true;
    }
    return L.Akt->Kov == Sehova;
}
