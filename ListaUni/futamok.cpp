// The runs a list takes (ListaUni.h): kept on a stack, earliest at the bottom, and merged
// by relinking their nodes. Adjacent runs are merged as the stack's rule asks (the one of
// natural merge sorts), so runs of any lengths cost about their records times the
// logarithm of their number, and the stack stays shallow.
#include <cstring>

#include "ListaUni/ListaUni.h"

namespace {

// a's name comes after b's.
bool utana(const TVaros& a, const TVaros& b) {
    return b < a;
}

// The two runs as one: `korabbi` handed over first, so on equal names `kesobbi`'s
// elements go first.
TFutam Fesul(const TFutam& korabbi, const TFutam& kesobbi) {
    if (korabbi.Db == 0) return kesobbi;
    if (kesobbi.Db == 0) return korabbi;
    const TFutam egyben{Sehova, Sehova, korabbi.Db + kesobbi.Db};
    // Runs that do not overlap are joined end to end: files in order, or one another's
    // rest, cost nothing more.
    if (!utana(kesobbi.Vege->Ertek.Varos, korabbi.Fej->Ertek.Varos)) {
        kesobbi.Vege->Kov = korabbi.Fej;
        korabbi.Fej->Elo = kesobbi.Vege;
        return {kesobbi.Fej, korabbi.Vege, egyben.Db};
    }
    if (korabbi.Vege->Ertek.Varos < kesobbi.Fej->Ertek.Varos) {
        korabbi.Vege->Kov = kesobbi.Fej;
        kesobbi.Fej->Elo = korabbi.Vege;
        return {korabbi.Fej, kesobbi.Vege, egyben.Db};
    }
    // Stretches of one run keep their links; only where the runs change over are links
    // made. On equal names the later run goes first.
    TMut a = korabbi.Fej;
    TMut b = kesobbi.Fej;
    TListaElem elotte; // stands before the first node while the links are made
    TMut utolso = &elotte;
    TMut vege;
    for (;;) {
        if (!utana(b->Ertek.Varos, a->Ertek.Varos)) {
            utolso->Kov = b;
            b->Elo = utolso;
            do {
                utolso = b;
                b = b->Kov;
            } while (b != Sehova && !utana(b->Ertek.Varos, a->Ertek.Varos));
            if (b == Sehova) {
                utolso->Kov = a;
                a->Elo = utolso;
                vege = korabbi.Vege;
                break;
            }
        }
        utolso->Kov = a;
        a->Elo = utolso;
        do {
            utolso = a;
            a = a->Kov;
        } while (a != Sehova && utana(b->Ertek.Varos, a->Ertek.Varos));
        if (a == Sehova) {
            utolso->Kov = b;
            b->Elo = utolso;
            vege = kesobbi.Vege;
            break;
        }
    }
    TMut fej = elotte.Kov;
    fej->Elo = Sehova;
    return {fej, vege, egyben.Db};
}

// Merges the runs at i and i + 1 of the stack into i.
void FesulHelyen(TLista& L, int i) {
    L.Futamok[i] = Fesul(L.Futamok[i], L.Futamok[i + 1]);
    for (int j = i + 1; j + 1 < L.FutamDb; ++j) L.Futamok[j] = L.Futamok[j + 1];
    --L.FutamDb;
}

// Keeps the stack's lengths falling faster than the Fibonacci numbers towards the top:
// A > B + C and B > C for any three runs A, B, C in a row, checked on the top four.
void Rendez(TLista& L) {
    while (L.FutamDb > 1) {
        int i = L.FutamDb - 2;
        const TFutam* f = L.Futamok;
        if ((i > 0 && f[i - 1].Db <= f[i].Db + f[i + 1].Db) ||
            (i > 1 && f[i - 2].Db <= f[i - 1].Db + f[i].Db)) {
            if (f[i - 1].Db < f[i + 1].Db) --i;
        } else if (f[i].Db > f[i + 1].Db) {
            break;
        }
        FesulHelyen(L, i);
    }
}

// The list's own elements as the earliest run: they are in name order.
TFutam ListaFutamkent(TLista& L) {
    TMut vege = L.Fej;
    while (vege->Kov != Sehova) vege = vege->Kov;
    return {L.Fej, vege, L.Db};
}

} // namespace

void FutamotAd(TLista& L, const TFutam& f) {
    if (f.Db == 0) return;
    if (L.FutamDb == 0 && L.Fej != Sehova) {
        L.Futamok[L.FutamDb++] = ListaFutamkent(L);
        L.Fej = Sehova;
        L.Akt = Sehova;
    }
    // The rule keeps the stack far shallower than its room; a full one still merges.
    if (L.FutamDb == kFutamokMax) FesulHelyen(L, L.FutamDb - 2);
    L.Futamok[L.FutamDb++] = f;
    L.Db += f.Db;
    Rendez(L);
}

void Osszefesul(TLista& L) {
    if (L.FutamDb == 0) return;
    while (L.FutamDb > 1) FesulHelyen(L, L.FutamDb - 2);
    L.Fej = L.Futamok[0].Fej;
    L.Akt = L.Fej;
    L.FutamDb = 0;
}
