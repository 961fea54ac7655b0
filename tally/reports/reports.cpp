#include "tally/reports/reports.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "sysio/worker_thread.h"
#include "tally/reports/list_lines.h"
#include "tally/texts.h"

namespace tally {

namespace {

void title(std::string_view text) {
    console::write(CRLF);
    console::write(text);
    console::write(CRLF);
    console::endLine();
}

} // namespace

// The city, ": ", Loki, " / ", Livi and the line end go out as one piece: the console
// shows the same as for the separate writes (only ASCII follows the city, so no
// character spans two of them). The city is data: its control bytes are drawn as
// glyphs, so a city can never move the cursor over what is shown already.
char* putCounts(char* at, const TElem& E) {
    constexpr std::size_t kCount = 11; // "-2147483648"
    *at++ = ':';
    *at++ = ' ';
    at = std::to_chars(at, at + kCount, E.Loki).ptr;
    std::memcpy(at, " / ", 3);
    at = std::to_chars(at + 3, at + 3 + kCount, E.Livi).ptr;
    *at++ = '\r'; // the console's line end, as endLine writes it
    *at++ = '\n';
    return at;
}

void ElemKi(const TElem& E) {
    char line[sizeof(CityName) + kCountsRoom];
    // The whole name record, its length byte first, as it was copied into E: read back
    // in the pieces it was written in, it is forwarded from those writes, where the 30
    // bytes on their own would wait for them to land.
    std::memcpy(line, &E.Varos, sizeof(CityName));
    const char* const city = line + offsetof(CityName, bytes);
    const char* const put = putCounts(line + offsetof(CityName, bytes) + E.Varos.length, E);
    console::writeWithData({city, static_cast<std::size_t>(put - city)}, E.Varos.length,
                           shownAs(E.Varos.encoding));
}

namespace {

template <class Row> void addRow(Figures& f, const Row& r) {
    f.sum.loki += r.Loki;
    f.sum.livi += r.Livi;
    if (r.Loki > f.most.loki) {
        f.most.loki = r.Loki;
        f.most.lokiCity = r.Varos;
    }
    if (r.Livi > f.most.livi) {
        f.most.livi = r.Livi;
        f.most.liviCity = r.Varos;
    }
}

// A city's row as ElemKi writes an element, its counts as long as 64 bits make them.
void writeCityRow(const CityRow& row) {
    constexpr std::size_t kCount = 20; // "-9223372036854775808"
    char line[kCityNameMax + 2 + kCount + 3 + kCount + 2];
    char* put = line;
    std::memcpy(put, row.Varos.bytes, kCityNameMax);
    put += row.Varos.length;
    *put++ = ':';
    *put++ = ' ';
    put = std::to_chars(put, put + kCount, row.Loki).ptr;
    std::memcpy(put, " / ", 3);
    put = std::to_chars(put + 3, put + 3 + kCount, row.Livi).ptr;
    *put++ = '\r';
    *put++ = '\n';
    console::writeWithData({line, static_cast<std::size_t>(put - line)}, row.Varos.length,
                           shownAs(row.Varos.encoding));
}

} // namespace

void addToFigures(Figures& f, const TElem& E) {
    addRow(f, E);
}

void addToFigures(Figures& f, const CityRow& row) {
    addRow(f, row);
}

void listPerCity(const std::vector<CityRow>& rows, Figures& gathered) {
    title(kListTitle);
    for (const CityRow& row : rows) {
        writeCityRow(row);
        addToFigures(gathered, row);
    }
    console::waitKey();
}

void B(TLista& L, Figures& gathered) {
    title(kListTitle);
    writeList(L, gathered, sysio::helperThreads());
    console::waitKey();
}

void C(TLista& L, const Totals& sum) {
    title(kStatisticsTitle);
    if (!Urese(L)) {
        console::write(kLokiTotalLabel);
        console::writeNumber(sum.loki);
        console::endLine();
        console::write(kLiverpoolTotalLabel);
        console::writeNumber(sum.livi);
        console::endLine();
    }
    console::waitKey();
}

void D(TLista& L, const Maxima& most) {
    title(kMostVotesTitle);
    if (!Urese(L)) {
        console::write(kLokiMostLabel);
        console::writeNumber(most.loki);
        console::write(kPlaceLabel);
        console::writeData(bytesOf(most.lokiCity), shownAs(most.lokiCity.encoding));
        console::endLine();
        console::write(kLiverpoolMostLabel);
        console::writeNumber(most.livi);
        console::write(kPlaceLabel);
        console::writeData(bytesOf(most.liviCity), shownAs(most.liviCity.encoding));
        console::endLine();
    }
    console::waitKey();
}

void showReports(TLista& L) {
    Figures figures;
    B(L, figures);
    C(L, figures.sum);
    D(L, figures.most);
}

void showReportsPerCity(TLista& L, const std::vector<CityRow>& rows) {
    Figures figures;
    listPerCity(rows, figures);
    C(L, figures.sum);
    D(L, figures.most);
}

} // namespace tally
