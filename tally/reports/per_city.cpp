#include "tally/reports/per_city.h"

#include <bit>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "tally/reports/reports.h"
#include "tally/reports/walk.h"

namespace tally {

namespace {

std::string shownName(const CityName& city) {
    return console::dataAsUtf8(bytesOf(city), shownAs(city.encoding));
}

// Whether a name needs to be looked up: the same bytes in the same encoding show the same,
// and equal names stand together in the list, so only a name that differs from the one
// before it can begin another city.
bool startsGroup(const CityName& city, const CityName& before) {
    return !(city == before) || city.encoding != before.encoding;
}

// The names that differ from the one before them: at most one row each.
std::size_t groupCount(TLista& L) {
    std::size_t groups = 0;
    CityName before{};
    walk(L, [&](const TElem& E) {
        if (groups == 0 || startsGroup(E.Varos, before)) {
            ++groups;
            before = E.Varos;
        }
    });
    return groups;
}

// The rows' cities by what they show: an open-addressing table, sized once for every
// group, of slots that each hold a row's number and 32 bits of its name's hash. It keeps
// no names (a name is made again from its row where the bits agree), so a lookup touches
// one slot mostly, and a list of many cities costs a few bytes per city beyond its row.
class CityIndex {
  public:
    CityIndex(std::vector<CityRow>& rows, std::size_t groups)
        : rows_(rows), slots_(std::bit_ceil(groups * 2 + 2), kFree) {
        // The slot's half for the row's number.
        if (groups >= kFree) throw std::bad_alloc();
        rows_.reserve(groups);
    }

    // The row of the city shown as `shown`, added (with the name `city`) if it has none.
    std::size_t rowOf(const std::string& shown, const CityName& city) {
        const std::size_t hash = std::hash<std::string_view>{}(shown);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        for (; slots_[at] != kFree; at = (at + 1) & mask) {
            const auto row = static_cast<std::size_t>(slots_[at] & kFree);
            if (slots_[at] >> 32 == tag && shownName(rows_[row].Varos) == shown) return row;
        }
        const std::size_t row = rows_.size();
        rows_.push_back({city, 0, 0});
        slots_[at] = std::uint64_t{tag} << 32 | row;
        return row;
    }

  private:
    static constexpr std::uint64_t kFree = 0xFFFFFFFF; // no row has this number

    std::vector<CityRow>& rows_;
    std::vector<std::uint64_t> slots_;
};

} // namespace

std::vector<CityRow> sumPerCity(TLista& L) {
    std::vector<CityRow> rows;
    CityIndex cities(rows, groupCount(L));
    CityName before{};
    std::size_t row = 0;
    bool first = true;
    walk(L, [&](const TElem& E) {
        if (first || startsGroup(E.Varos, before)) {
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
