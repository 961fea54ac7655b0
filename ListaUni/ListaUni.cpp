#include "ListaUni/ListaUni.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ListaUni/block_memory.h"

TVaros VarosBol(std::string_view bytes) {
    TVaros v;
    v.Hossz = static_cast<std::uint8_t>(std::min(bytes.size(), kVarosMax));
    std::memcpy(v.Betu, bytes.data(), v.Hossz);
    return v;
}

bool operator==(const TVaros& a, const TVaros& b) {
    return Szoveg(a) == Szoveg(b);
}

// Nodes come from blocks: one heap request per block instead of one per node, and
// nodes inserted one after another lie next to each other, which the walks like. A
// block is this header, then room for `Hely` nodes, of which those before `Szabad` are
// in use.
struct TBlokk {
    TBlokk* Elozo; // the block obtained before this one
    std::size_t Hely;
    TMut Szabad; // the next unused node
};

namespace {

static_assert(sizeof(TBlokk) % alignof(TListaElem) == 0, "nodes follow the header");

// Blocks start small, so a short list costs little, and double up to a size where one
// heap request per block is lost in the work of filling it.
constexpr std::size_t kElsoBlokk = 128;           // nodes
constexpr std::size_t kLegnagyobbBlokk = 1 << 16; // nodes, about 3.5 MB

TMut Csomopontok(TBlokk* b) {
    return reinterpret_cast<TMut>(b + 1);
}

// Obtains a new block, twice the size of the last one; when the heap refuses, smaller
// ones down to a single node. False when not even that can be had. Called once per block,
// so kept out of line: inlined, it made taking a node too large to be inlined into the
// merge's loop (2.4% more instructions for a million sorted records).
[[gnu::noinline, gnu::cold]] bool UjBlokk(TLista& L) {
    std::size_t hely =
        L.Blokkok == nullptr ? kElsoBlokk : std::min(2 * L.Blokkok->Hely, kLegnagyobbBlokk);
    for (;; hely /= 2) {
        if (void* p = BlokkMemoria(sizeof(TBlokk) + hely * sizeof(TListaElem))) {
            L.Blokkok = new (p) TBlokk{L.Blokkok, hely, Sehova};
            L.Blokkok->Szabad = Csomopontok(L.Blokkok);
            return true;
        }
        if (hely == 1) return false;
    }
}

// A new node holding e, or Sehova when no memory is left for it.
TMut UjElem(TLista& L, const TElem& e) {
    TBlokk* b = L.Blokkok;
    if (b == nullptr || b->Szabad == Csomopontok(b) + b->Hely) {
        if (!UjBlokk(L)) return Sehova;
        b = L.Blokkok;
    }
    return new (b->Szabad++) TListaElem{e, Sehova, Sehova};
}

// Releases the list's nodes: they live in its blocks, so every block is given back
// whole, newest first, and no node is released on its own; p, the head, becomes Sehova.
void LFelszabadit(TMut& p, TBlokk*& blokkok) {
    while (blokkok != nullptr) {
        TBlokk* elozo = blokkok->Elozo;
        BlokkMemoriaVissza(blokkok);
        blokkok = elozo;
    }
    p = Sehova;
}

// The node an insert puts in: Sehova, with Hiba set, when the list has elements but no
// cursor (checked first, so there is nothing to obtain and release again) or when no
// node can be obtained. Runs waiting are elements, and while they wait there is no
// cursor.
TMut UjElemBeszurasra(TLista& L, const TElem& e) {
    TMut uj = !Urese(L) && L.Akt == Sehova ? Sehova : UjElem(L, e);
    if (uj == Sehova) L.Hiba = true;
    return uj;
}

} // namespace

void Ures(TLista& L) {
    LFelszabadit(L.Fej, L.Blokkok);
    L.Akt = Sehova;
    L.Db = 0;
    L.FutamDb = 0; // their nodes were in the blocks
    L.merge.lastLinked = Sehova;
}

void takeRunsOf(TLista& L, TLista& M) {
    if (M.Blokkok != nullptr) {
        // Behind L's newest block, the one L takes its next nodes from.
        TBlokk* last = M.Blokkok;
        while (last->Elozo != nullptr) last = last->Elozo;
        if (L.Blokkok != nullptr) {
            last->Elozo = L.Blokkok->Elozo;
            L.Blokkok->Elozo = M.Blokkok;
        } else {
            L.Blokkok = M.Blokkok;
        }
    }
    if (M.merge.lastLinked != Sehova) Osszefesul(M); // the rest of a walk begun
    if (M.Fej != Sehova && M.FutamDb == 0) {
        TMut vege = M.Fej;
        while (vege->Kov != Sehova) vege = vege->Kov;
        FutamotAd(L, {M.Fej, vege, M.Db});
    }
    for (int i = 0; i < M.FutamDb; ++i) FutamotAd(L, M.Futamok[i]);
    M.Fej = Sehova;
    M.Akt = Sehova;
    M.Db = 0;
    M.Blokkok = nullptr;
    M.FutamDb = 0;
    M.merge.lastLinked = Sehova;
}

bool Urese(const TLista& L) {
    return L.Fej == Sehova && L.FutamDb == 0;
}

void Elsore(TLista& L) {
    if (L.FutamDb != 0) startMergeOfRuns(L);
    if (L.Fej == Sehova) L.Hiba = true;
    L.Akt = L.Fej;
}

TMut UjFutamElem(TLista& L, const TElem& e) {
    TMut uj = UjElem(L, e);
    if (uj == Sehova) L.Hiba = true;
    return uj;
}

void BeszurMoge(TLista& L, const TElem& e) {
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

void BeszurEle(TLista& L, const TElem& e) {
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

void Kovre(TLista& L) {
    if (L.Akt == Sehova) {
        L.Hiba = true;
        return;
    }
    L.Akt = L.Akt->Kov;
    // A merge under way links the element after the cursor's as the cursor gets there.
    if (L.Akt == L.merge.lastLinked && L.Akt != Sehova) linkNextOfRuns(L);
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
