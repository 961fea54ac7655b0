// The records of one file that came after its name order broke: gathered in reading
// order, then put in name order, stably (equal names keep their reading order).
#pragma once

#include <cstddef>
#include <vector>

#include "ListaUni/ListaUni.h"

namespace tally {

class NameSortedRecords {
  public:
    NameSortedRecords();
    ~NameSortedRecords();
    NameSortedRecords(const NameSortedRecords&) = delete;
    NameSortedRecords& operator=(const NameSortedRecords&) = delete;

    // Room for about this many records: only a guess, so a refusal is no failure.
    void reserve(std::size_t records) noexcept;
    // Throws std::bad_alloc when there is no memory for the record.
    void add(const TElem& e);
    // Sorts by name; linear when the records are in order already, either way round.
    void sort();
    std::size_t size() const;
    TElem operator[](std::size_t i) const;

    struct Key; // a record as a sort key (merge_sort.cpp)

  private:
    std::vector<Key> keys_;
};

} // namespace tally
