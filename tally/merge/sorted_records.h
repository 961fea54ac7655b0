// Records of one file gathered in reading order, then put in the list's order for a run:
// by name, equal names later-first. At most a fixed number at a time, so the room they
// take stays small beside the list's.
#pragma once

#include <cstddef>
#include <vector>

#include "ListaUni/ListaUni.h"

namespace tally {

class NameSortedRecords {
  public:
    static constexpr std::size_t kMostRecords = 16384;

    NameSortedRecords();
    ~NameSortedRecords();
    NameSortedRecords(const NameSortedRecords&) = delete;
    NameSortedRecords& operator=(const NameSortedRecords&) = delete;

    // Room for this many records (at most kMostRecords); false when there is none.
    bool reserve(std::size_t records) noexcept;
    bool full() const;
    // Takes a record; never asks for memory (the caller checks full() first).
    void add(const TElem& e);
    // The first `count` records by name, equal names later-first; linear when they are in
    // order already, either way round.
    void sort(std::size_t count);
    // Forgets the first `count` records; the others, first now, keep their reading order.
    void dropFirst(std::size_t count);
    std::size_t size() const;
    TElem operator[](std::size_t i) const;
    // Every record gathered from the `first` on becomes one whose name is shown as code
    // page 852: their file turned out not to be UTF-8.
    void showAsCodePage852(std::size_t first = 0);

    struct Key; // a record as a sort key (sorted_records.cpp)

  private:
    std::vector<Key> keys_;
};

} // namespace tally
