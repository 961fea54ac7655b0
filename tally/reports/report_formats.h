// The reports of batch mode in forms for other programs: CSV (RFC 4180) and JSON, both
// UTF-8, with the figures of the totals and maxima reports (reports.h).
//
// A city is given as the console shows it (console::dataAsUtf8, in the encoding of its
// file: code page 852 bytes as their characters, or UTF-8, control bytes as their
// glyphs), without the blank that stands between it and the Liverpool count in the data
// file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "console/console.h"
#include "tally/reports/per_city.h"

namespace tally {

// Where the formatted text goes, piece by piece.
class ReportSink {
  public:
    virtual void put(std::string_view text) = 0;
    // A row: `before`, a city's bytes as the console shows them in their encoding
    // (console::dataAsUtf8) with each ASCII byte of `escaped` preceded by `escape`, then
    // `after`. This one builds the text and puts it; a sink on the console's output
    // writes it there in one piece (console::writeFormRow).
    virtual void putRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                        char escape, console::DataEncoding encoding, std::string_view after);

  protected:
    ~ReportSink() = default;
};

// The header "city,loki,liverpool", then one row per element in list order; every line
// ends with CR LF, and a field is quoted when it holds a comma, a quote or a line break.
void writeCsv(TLista& L, ReportSink& out);
// {"list": [{"city", "loki", "liverpool"}...], "totals": {"loki", "liverpool"},
//  "maxima": {"loki": {"count", "city"}, "liverpool": {"count", "city"}}}, then a line
// feed. An empty list gives "list": [], totals 0 and maxima 0 with the city "", the
// values the figures start from (reports C and D write none for it).
void writeJson(TLista& L, ReportSink& out);
// The same for --per-city: one row per city (per_city.h) in place of each element, the
// maxima over the rows.
void writeCsv(const std::vector<CityRow>& rows, ReportSink& out);
void writeJson(const std::vector<CityRow>& rows, ReportSink& out);

} // namespace tally
