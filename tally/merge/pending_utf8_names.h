// The nodes of a file's names placed while the file is valid UTF-8 so far, for the merge
// of a whole file (merge.cpp) and of a file read in parts (file_parts.cpp).
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/merge/sorted_records.h"

namespace tally {

// A file's names are UTF-8 only when the whole file is valid UTF-8, which is known at its
// end, but its records are placed before that, each with the encoding known when it was
// read. So while the file is still valid UTF-8 the nodes placed for it are remembered,
// and should a later byte break the rule they become code page 852, with the file's
// records still waiting.
//
// Nodes never move (runs only relink them), and the list mostly gives them out one after
// another from its blocks, so what is remembered is stretches of nodes that follow each
// other: 16 bytes for each, one per block of the list (up to 65,536 nodes) when nothing
// else takes nodes meanwhile, and 16 bytes per node at the very worst. This is kept only
// while a file is read that is valid UTF-8 so far, and given back at its end or as soon as
// the file is found not to be UTF-8. The values that a run of equal names moves along stay
// among the remembered nodes, and so do those of a piece of waiting records, since a
// piece handed over while a file is merged holds that file's records only.
class PendingUtf8Names {
  public:
    // Remembers n, a node just placed for the file; false when no memory is left for
    // that.
    bool remember(TMut n) noexcept {
        if (n == end_) {
            ++end_;
            return true;
        }
        if (file_ == NameEncoding::CodePage852) return true;
        try {
            if (first_ != Sehova) stretches_.push_back({first_, end_});
        } catch (const std::bad_alloc&) {
            return false;
        }
        first_ = n;
        end_ = n + 1;
        return true;
    }
    // Takes the file's encoding as far as it is known (of the record read last, or of the
    // whole file at its end): once it is code page 852, so is every name of the file
    // placed before, and every one waiting from the record `fileFirst` on.
    void settle(NameEncoding fileSoFar, NameSortedRecords& waiting, std::size_t fileFirst) {
        if (fileSoFar == file_ || fileSoFar != NameEncoding::CodePage852) return;
        file_ = fileSoFar;
        if (first_ != Sehova) showAsCodePage852({first_, end_});
        for (const Stretch& s : stretches_) showAsCodePage852(s);
        std::vector<Stretch>().swap(stretches_);
        first_ = end_ = Sehova;
        waiting.showAsCodePage852(fileFirst);
    }

  private:
    struct Stretch {
        TMut first;
        TMut end; // just after the last
    };
    static void showAsCodePage852(const Stretch& s) {
        for (TMut n = s.first; n != s.end; ++n) n->Ertek.Varos.encoding = NameEncoding::CodePage852;
    }
    NameEncoding file_ = NameEncoding::Utf8; // as far as it is known
    // The stretch that the next node may lengthen, and those before it.
    TMut first_ = Sehova;
    TMut end_ = Sehova;
    std::vector<Stretch> stretches_;
};

} // namespace tally
