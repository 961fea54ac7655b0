// The merged list's lines put together on other threads and written in order: the walk
// over the list, its merge and the figures stay on this thread, which hands the elements
// over in pieces and writes each piece's lines as soon as they are ready and its turn has
// come.
#pragma once

#include "ListaUni/ListaUni.h"
#include "tally/reports.h"

namespace tally {

// Walks L as the reports do, gathering the figures in list order, and writes each element
// as ElemKi writes it, its lines put together on `helpers` threads (none: each by ElemKi
// as it comes). Where the console cannot take lines so, or a thread cannot be had, the
// lines are written one by one: the output is the same.
void writeList(TLista& L, Figures& gathered, unsigned helpers);

} // namespace tally
