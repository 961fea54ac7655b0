#include "ListaUni/ListaUni.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ListaUni/block_memory.h"

CityName cityNameFrom(std::string_view bytes) {
    CityName v;
    v.length = static_cast<std::uint8_t>(std::min(bytes.size(), kCityNameMax));
    std::memcpy(v.bytes, bytes.data(), v.length);
    return v;
}

bool operator==(const CityName& a, const CityName& b) {
    return bytesOf(a) == bytesOf(b);
}

// Nodes come from blocks: one heap request per block instead of one per node, and
// nodes inserted one after another lie next to each other, which the walks like. A
// block is this header, then room for `capacity` nodes, of which those before `nextFree` are
// in use.
struct NodeBlock {
    NodeBlock* previous; // the block obtained before this one
    std::size_t capacity;
    TMut nextFree; // the next unused node
};

namespace {

static_assert(sizeof(NodeBlock) % alignof(TListaElem) == 0, "nodes follow the header");

// Blocks start small, so a short list costs little, and double up to a size where one
// heap request per block is lost in the work of filling it.
constexpr std::size_t kFirstBlockNodes = 128;       // nodes
constexpr std::size_t kLargestBlockNodes = 1 << 16; // nodes, about 3.5 MB

TMut nodesOf(NodeBlock* b) {
    return reinterpret_cast<TMut>(b + 1);
}

// Obtains a new block, twice the size of the last one; when the heap refuses, smaller
// ones down to a single node. False when not even that can be had. Called once per block,
// so kept out of line: inlined, it would make taking a node too large to be inlined into
// the merge's loop.
[[gnu::noinline, gnu::cold]] bool newBlock(TLista& L) {
    std::size_t capacity = L.blocks == nullptr
                               ? kFirstBlockNodes
                               : std::min(2 * L.blocks->capacity, kLargestBlockNodes);
    for (;; capacity /= 2) {
        if (void* p = blockMemory(sizeof(NodeBlock) + capacity * sizeof(TListaElem))) {
            L.blocks = new (p) NodeBlock{L.blocks, capacity, Sehova};
            L.blocks->nextFree = nodesOf(L.blocks);
            return true;
        }
        if (capacity == 1) return false;
    }
}

// A new node holding e, or Sehova when no memory is left for it.
TMut newNode(TLista& L, const TElem& e) {
    NodeBlock* b = L.blocks;
    if (b == nullptr || b->nextFree == nodesOf(b) + b->capacity) {
        if (!newBlock(L)) return Sehova;
        b = L.blocks;
    }
    return new (b->nextFree++) TListaElem{e, Sehova, Sehova};
}

// Releases the list's nodes: they live in its blocks, so every block is given back
// whole, newest first, and no node is released on its own; p, the head, becomes Sehova.
void LFelszabadit(TMut& p, NodeBlock*& blocks) {
    while (blocks != nullptr) {
        NodeBlock* before = blocks->previous;
        releaseBlockMemory(blocks);
        blocks = before;
    }
    p = Sehova;
}

// The node an insert puts in: Sehova, with Hiba set, when the list has elements but no
// cursor (checked first, so there is nothing to obtain and release again) or when no
// node can be obtained. Runs waiting are elements, and while they wait there is no
// cursor.
TMut nodeForInsert(TLista& L, const TElem& e) {
    TMut node = !Urese(L) && L.Akt == Sehova ? Sehova : newNode(L, e);
    if (node == Sehova) L.Hiba = true;
    return node;
}

} // namespace

void Ures(TLista& L) {
    LFelszabadit(L.Fej, L.blocks);
    L.Akt = Sehova;
    L.Db = 0;
    L.runCount = 0; // their nodes were in the blocks
    L.merge.lastLinked = Sehova;
}

void takeRunsOf(TLista& L, TLista& M) {
    if (M.blocks != nullptr) {
        // Behind L's newest block, the one L takes its next nodes from.
        NodeBlock* last = M.blocks;
        while (last->previous != nullptr) last = last->previous;
        if (L.blocks != nullptr) {
            last->previous = L.blocks->previous;
            L.blocks->previous = M.blocks;
        } else {
            L.blocks = M.blocks;
        }
    }
    if (M.merge.lastLinked != Sehova) mergeWaitingRuns(M); // the rest of a walk begun
    if (M.Fej != Sehova && M.runCount == 0) {
        TMut last = M.Fej;
        while (last->Kov != Sehova) last = last->Kov;
        handOverRun(L, {M.Fej, last, M.Db});
    }
    for (int i = 0; i < M.runCount; ++i) handOverRun(L, M.runs[i]);
    M.Fej = Sehova;
    M.Akt = Sehova;
    M.Db = 0;
    M.blocks = nullptr;
    M.runCount = 0;
    M.merge.lastLinked = Sehova;
}

bool Urese(const TLista& L) {
    return L.Fej == Sehova && L.runCount == 0;
}

void Elsore(TLista& L) {
    if (L.runCount != 0) startMergeOfRuns(L);
    if (L.Fej == Sehova) L.Hiba = true;
    L.Akt = L.Fej;
}

TMut newRunNode(TLista& L, const TElem& e) {
    TMut node = newNode(L, e);
    if (node == Sehova) L.Hiba = true;
    return node;
}

void BeszurMoge(TLista& L, const TElem& e) {
    TMut node = nodeForInsert(L, e);
    if (node == Sehova) return;
    if (L.Fej == Sehova) {
        L.Fej = node;
    } else {
        node->Kov = L.Akt->Kov;
        node->Elo = L.Akt;
        if (L.Akt->Kov != Sehova) L.Akt->Kov->Elo = node;
        L.Akt->Kov = node;
    }
    L.Akt = node;
    ++L.Db;
}

void BeszurEle(TLista& L, const TElem& e) {
    TMut node = nodeForInsert(L, e);
    if (node == Sehova) return;
    if (L.Fej == Sehova) {
        L.Fej = node;
        L.Db = 0; // the empty case counts from scratch: Db becomes 1 below
    } else if (L.Akt == L.Fej) {
        node->Kov = L.Fej;
        L.Fej->Elo = node;
        L.Fej = node;
    } else {
        node->Kov = L.Akt;
        node->Elo = L.Akt->Elo;
        L.Akt->Elo->Kov = node;
        L.Akt->Elo = node;
    }
    L.Akt = node;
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
