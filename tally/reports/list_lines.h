// The merged list's lines put together on other threads and written in order: the walk
// over the list, its merge and the figures stay on this thread, which hands the elements
// over in pieces and writes each piece's lines as soon as they are ready and its turn has
// come.
#pragma once

#include <cstddef>

#include "ListaUni/ListaUni.h"
#include "console/console.h"
#include "tally/reports/reports.h"

namespace tally {

// What a piece of the list gives: lines for the console, or a form's text.
struct PieceOutput {
    console::DataLines lines;
};

// How the elements of a list are written, in pieces or one by one.
class PieceForm {
  public:
    // Whether pieces can be written at all here (the console takes them).
    virtual bool takesPieces() = 0;
    // On any thread: the output of `count` elements from `first` on, which are read only,
    // walked with a cursor of its own; `firstOfList` when the piece begins the list.
    // False when it cannot be had (no memory, say).
    virtual bool putTogether(TMut first, std::size_t count, bool firstOfList, PieceOutput& out) = 0;
    // On this thread, in order: writes a piece; false, writing nothing, when it cannot be
    // written so.
    virtual bool write(const PieceOutput& out) = 0;
    // On this thread: one element as it is written on its own.
    virtual void writeOne(const TElem& E, bool firstOfList) = 0;

  protected:
    ~PieceForm() = default;
};

// Walks L as the reports do, gathering the figures in list order, and writes each element
// in `form`, pieces of it put together on `helpers` threads (none: each element as it
// comes). Where a piece cannot be written so, or a thread cannot be had, its elements are
// written one by one: the output is the same.
void writeInPieces(TLista& L, Figures& gathered, unsigned helpers, PieceForm& form);

// The list report's lines (ElemKi) in pieces.
void writeList(TLista& L, Figures& gathered, unsigned helpers);

} // namespace tally
