#include "tally/per_city.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "console/console.h"
#include "tally/reports.h"
#include "tally/walk.h"

namespace tally {

namespace {

std::string shownName(const TVaros& city) {
    return console::dataAsUtf8(Szoveg(city), shownAs(city.Kodolas));
}

// The rows' cities by what they show: an open-addressing table of row numbers. It keeps
// no names of its own (a name is made again from its row where two hashes agree), so a
// list of many cities costs a few words per city beyond its row.
class CityIndex {
  public:
    explicit CityIndex(std::vector<CityRow>& rows) : rows_(rows), slots_(kFirstSize, kFree) {}

    // The row of the city shown as `shown`, added (with the name `city`) if it has none.
    std::size_t rowOf(const std::string& shown, const TVaros& city) {
        const std::size_t hash = std::hash<std::string_view>{}(shown);
        std::size_t at = hash & (slots_.size() - 1);
        for (; slots_[at] != kFree; at = (at + 1) & (slots_.size() - 1)) {
            const std::size_t row = slots_[at];
            if (hashes_[row] == hash && shownName(rows_[row].Varos) == shown) return row;
        }
        const std::size_t row = rows_.size();
        rows_.push_back({city, 0, 0});
        hashes_.push_back(hash);
        slots_[at] = row;
        if (rows_.size() * 2 > slots_.size()) grow();
        return row;
    }

  private:
    static constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kFirstSize = 1024; // a power of two, as every size after

    void grow() {
        std::vector<std::size_t> larger(slots_.size() * 2, kFree);
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            std::size_t at = hashes_[row] & (larger.size() - 1);
            while (larger[at] != kFree) at = (at + 1) & (larger.size() - 1);
            larger[at] = row;
        }
        slots_.swap(larger);
    }

    std::vector<CityRow>& rows_;
    std::vector<std::size_t> hashes_; // of each row's shown name
    std::vector<std::size_t> slots_;
};

} // namespace

std::vector<CityRow> sumPerCity(TLista& L) {
    std::vector<CityRow> rows;
    CityIndex cities(rows);
    // Equal names stand together in the list, and the same bytes in the same encoding show
    // the same: only a name that differs from the one before it needs to be looked up.
    TVaros before{};
    std::size_t row = 0;
    bool first = true;
    walk(L, [&](const TElem& E) {
        if (first || !(E.Varos == before) || E.Varos.Kodolas != before.Kodolas) {
            row = cities.rowOf(shownName(E.Varos), E.Varos);
            before = E.Varos;
            first = false;
        }
        rows[row].Loki += E.Loki;
        rows[row].Livi += E.Livi;
    });
    return rows;
}

} // namespace tally
