// What a list holds, from its head: the elements, or only their names. Both merge the
// runs waiting in the list first, as its first read does, and check the chain on the way
// (every back link points to the node before, Db counts the nodes), reporting a broken
// one as a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"

namespace support {

inline std::vector<TElem> listElements(TLista& L) {
    mergeWaitingRuns(L);
    std::vector<TElem> elements;
    TMut previous = Sehova;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov) {
        EXPECT_EQ(p->Elo, previous) << "back link of " << std::string(bytesOf(p->Ertek.Varos));
        elements.push_back(p->Ertek);
        previous = p;
    }
    EXPECT_EQ(L.Db, static_cast<std::int64_t>(elements.size()));
    return elements;
}

inline std::vector<std::string> listNames(TLista& L) {
    std::vector<std::string> names;
    for (const TElem& e : listElements(L)) names.emplace_back(bytesOf(e.Varos));
    return names;
}

} // namespace support
