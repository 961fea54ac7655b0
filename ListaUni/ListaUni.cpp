#include "ListaUni.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace listauni_test {
std::int64_t allocationsBeforeFailure = -1;
}

TVaros VarosBol(std::string_view bytes) {
    TVaros v;
    v.Hossz = static_cast<std::uint8_t>(std::min(bytes.size(), VarosMax));
    std::memcpy(v.Betu, bytes.data(), v.Hossz);
    return v;
}

bool operator<(const TVaros& a, const TVaros& b) {
    // memcmp compares as unsigned char, which is exactly the name order.
    const int c = std::memcmp(a.Betu, b.Betu, std::min(a.Hossz, b.Hossz));
    return c < 0 || (c == 0 && a.Hossz < b.Hossz);
}

bool operator==(const TVaros& a, const TVaros& b) {
    return Szoveg(a) == Szoveg(b);
}

namespace {

TMut UjElem(const TElem& e) {
    if (listauni_test::allocationsBeforeFailure == 0) return Sehova;
    if (listauni_test::allocationsBeforeFailure > 0) --listauni_test::allocationsBeforeFailure;
    return new (std::nothrow) TListaElem{e, Sehova, Sehova};
}

// Releases the chain that starts at p. Iterative: a recursive release would need one
// stack frame per node and overflow the stack on a long list.
void LFelszabadit(TMut& p) {
    while (p != Sehova) {
        TMut kov = p->Kov;
        delete p;
        p = kov;
    }
}

} // namespace

void Ures(TLista& L) {
    LFelszabadit(L.Fej);
    L.Akt = Sehova;
    L.Db = 0;
}

bool Urese(const TLista& L) {
    return L.Fej == Sehova;
}

void Elsore(TLista& L) {
    if (L.Fej == Sehova) L.Hiba = true;
    L.Akt = L.Fej;
}

void BeszurMoge(TLista& L, const TElem& e) {
    if (L.Fej != Sehova && L.Akt == Sehova) { // checked first: nothing to obtain and release
        L.Hiba = true;
        return;
    }
    TMut uj = UjElem(e);
    if (uj == Sehova) {
        L.Hiba = true;
        return;
    }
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

void BeszurEle(TLista& L, const TElem& e) {
    if (L.Fej != Sehova && L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    TMut uj = UjElem(e);
    if (uj == Sehova) {
        L.Hiba = true;
        return;
    }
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

void Kovre(TLista& L) {
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    L.Akt = L.Akt->Kov;
}

void ElemErtek(TLista& L, TElem& e) {
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    e = L.Akt->Ertek;
}

bool Utolsoe(TLista& L) {
    // Without a current node there is nothing after it: answering true ends any walk
    // that asks, instead of looping.
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return true;
    }
    return L.Akt->Kov == Sehova;
}
