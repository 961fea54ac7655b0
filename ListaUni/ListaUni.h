// ListaUni: the record type of the program and a doubly linked list with one cursor.
//
// All access goes through the cursor. The module never reports and never stops the
// program: a failed operation only sets the list's sticky flag `Hiba`. The nodes come
// from blocks the list obtains from the heap, a block at a time, and `Ures` gives the
// blocks back whole.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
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

// The name order: bytes compared as unsigned 8-bit values over the common length, the
// first difference decides, and a name that is a prefix of another comes first.
std::strong_ordering operator<=>(const TVaros& a, const TVaros& b);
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

// The list's blocks of nodes (ListaUni.cpp).
struct TBlokk;

struct TLista {
    TMut Fej = Sehova;         // first node
    TMut Akt = Sehova;         // the cursor
    std::int64_t Db = 0;       // number of nodes; wide, so the list holds what memory allows
    bool Hiba = false;         // sticky error flag
    TBlokk* Blokkok = nullptr; // where the nodes come from, newest block first
};

void Ures(TLista& L);
bool Urese(const TLista& L);
void Elsore(TLista& L);
void BeszurMoge(TLista& L, const TElem& e);
void BeszurEle(TLista& L, const TElem& e);
void Kovre(TLista& L);
void ElemErtek(TLista& L, TElem& e);
bool Utolsoe(TLista& L);
