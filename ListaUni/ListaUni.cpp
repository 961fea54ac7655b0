#include "ListaUni/ListaUni.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace listauni_test {
std::int64_t allocationsBeforeFailure = -1;
}

TVaros VarosBol(std::string_view bytes) {
    TVaros v;
    v.Hossz = static_cast<std::uint8_t>(std::min(bytes.size(), kVarosMax));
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

// A block: this header, then room for `Hely` nodes.
struct TBlokk {
    TBlokk* Kov; // the block obtained before this one
    std::size_t Hely;
};

namespace {

static_assert(sizeof(TBlokk) % alignof(TListaElem) == 0, "nodes follow the header");

// Blocks start small, so a short list costs little, and double up to a size where one
// heap request per block is lost in the work of filling it.
constexpr std::size_t kElsoBlokk = 128;           // nodes
constexpr std::size_t kLegnagyobbBlokk = 1 << 16; // nodes, about 3.5 MB

TListaElem* Csomopontok(TBlokk* b) {
    return reinterpret_cast<TListaElem*>(b + 1);
}

// Obtains a new block, twice the size of the last one; when the heap refuses, smaller
// ones down to a single node. False when not even that can be had.
bool UjBlokk(TLista& L) {
    std::size_t hely =
        L.Blokkok == nullptr ? kElsoBlokk : std::min(2 * L.Blokkok->Hely, kLegnagyobbBlokk);
    for (;; hely /= 2) {
        void* p = ::operator new(sizeof(TBlokk) + hely * sizeof(TListaElem), std::nothrow);
        if (p != nullptr) {
            TBlokk* b = new (p) TBlokk{L.Blokkok, hely};
            L.Blokkok = b;
            L.Szabad = Csomopontok(b);
            L.SzabadVege = L.Szabad + hely;
            return true;
        }
        if (hely == 1) return false;
    }
}

// Lets go of the chain that starts at p. Its nodes live in the list's blocks, which
// Ures gives back in one go, so nothing is released node by node.
void LFelszabadit(TMut& p) {
    p = Sehova;
}

void BlokkokFelszabadit(TLista& L) {
    while (L.Blokkok != nullptr) {
        TBlokk* kov = L.Blokkok->Kov;
        ::operator delete(L.Blokkok);
        L.Blokkok = kov;
    }
    L.Szabad = Sehova;
    L.SzabadVege = Sehova;
}

} // namespace

void Ures(TLista& L) {
    LFelszabadit(L.Fej);
    BlokkokFelszabadit(L);
    L.Akt = Sehova;
    L.Db = 0;
}

TMut UjElemLassan(TLista& L, const TElem& e) {
    if (listauni_test::allocationsBeforeFailure == 0) return Sehova;
    if (listauni_test::allocationsBeforeFailure > 0) --listauni_test::allocationsBeforeFailure;
    if (L.Szabad == L.SzabadVege && !UjBlokk(L)) return Sehova;
    return new (L.Szabad++) TListaElem{e, Sehova, Sehova};
}
