#include "tally/report_formats.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "tally/reports.h"
#include "tally/walk.h"

namespace tally {

void ReportSink::putRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                        char escape, console::DataEncoding encoding, std::string_view after) {
    std::string text(before);
    for (const char c : console::dataAsUtf8(bytes, encoding)) {
        if (escaped.find(c) != std::string_view::npos) text += escape;
        text += c;
    }
    text += after;
    put(text);
}

namespace {

// Numbers and the text around them, made in one piece before they are put.
class Piece {
  public:
    Piece& text(std::string_view t) {
        std::memcpy(at_, t.data(), t.size());
        at_ += t.size();
        return *this;
    }
    Piece& number(std::int64_t n) {
        at_ = std::to_chars(at_, end(), n).ptr;
        return *this;
    }
    Piece& number(std::int32_t n) {
        at_ = std::to_chars(at_, end(), n).ptr;
        return *this;
    }
    std::string_view text() const { return {bytes_, static_cast<std::size_t>(at_ - bytes_)}; }
    void putTo(ReportSink& out) { out.put(text()); }

  private:
    char* end() { return bytes_ + sizeof bytes_; }
    char bytes_[128]; // the longest: two 20-digit counts with the texts of a json row
    char* at_ = bytes_;
};

void putNumber(ReportSink& out, std::int64_t n) {
    Piece().number(n).putTo(out);
}

// The city of a record as the forms give it: without the blank that stands between it
// and the Liverpool count in the data file.
std::string_view cityBytes(const TVaros& city) {
    std::string_view bytes = Szoveg(city);
    if (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
    return bytes;
}

// A field is quoted when it holds a comma, a quote or a line break, its quotes doubled.
// The console shows the bytes of a data file as characters none of which is a line break
// or a control, and a comma or a quote only for the same byte, so the bytes tell.
template <class Row> void putCsvRow(ReportSink& out, const Row& E) {
    const std::string_view bytes = cityBytes(E.Varos);
    const bool plain =
        bytes.find(',') == std::string_view::npos && bytes.find('"') == std::string_view::npos;
    Piece after;
    if (!plain) after.text("\"");
    after.text(",").number(E.Loki).text(",").number(E.Livi).text("\r\n");
    if (plain) {
        out.putRow({}, bytes, {}, '"', shownAs(E.Varos.Kodolas), after.text());
    } else {
        out.putRow("\"", bytes, "\"", '"', shownAs(E.Varos.Kodolas), after.text());
    }
}

// The console shows no control character, so only the quote and the backslash need an
// escape in a JSON string.
constexpr std::string_view kJsonEscaped = "\"\\";

void putJsonCity(ReportSink& out, const TVaros& city) {
    out.putRow("\"", cityBytes(city), kJsonEscaped, '\\', shownAs(city.Kodolas), "\"");
}

// The list, the totals and the maxima on one walk: `eachRow` gives each element of L, or
// each city's row, to the function it is given, in order.
template <class EachRow> void writeJsonRows(ReportSink& out, EachRow&& eachRow) {
    out.put("{\n  \"list\": [");
    bool first = true;
    Figures f;
    eachRow([&](const auto& E) {
        Piece after;
        after.text("\", \"loki\": ")
            .number(E.Loki)
            .text(", \"liverpool\": ")
            .number(E.Livi)
            .text("}");
        out.putRow(first ? "\n    {\"city\": \"" : ",\n    {\"city\": \"", cityBytes(E.Varos),
                   kJsonEscaped, '\\', shownAs(E.Varos.Kodolas), after.text());
        first = false;
        addToFigures(f, E);
    });
    out.put(first ? "],\n" : "\n  ],\n");

    out.put("  \"totals\": {\"loki\": ");
    putNumber(out, f.sum.loki);
    out.put(", \"liverpool\": ");
    putNumber(out, f.sum.livi);
    out.put("},\n");

    out.put("  \"maxima\": {\n    \"loki\": {\"count\": ");
    putNumber(out, f.most.loki);
    out.put(", \"city\": ");
    putJsonCity(out, f.most.lokiCity);
    out.put("},\n    \"liverpool\": {\"count\": ");
    putNumber(out, f.most.livi);
    out.put(", \"city\": ");
    putJsonCity(out, f.most.liviCity);
    out.put("}\n  }\n}\n");
}

} // namespace

// The list's csv has a walk of its own: in a template shared with the rows it ran
// measurably slower, for the same instructions.
void writeCsv(TLista& L, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    walk(L, [&](const TElem& E) { putCsvRow(out, E); });
}

void writeJson(TLista& L, ReportSink& out) {
    writeJsonRows(out, [&L](auto&& handle) { walk(L, handle); });
}

void writeCsv(const std::vector<CityRow>& rows, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    for (const CityRow& row : rows) putCsvRow(out, row);
}

void writeJson(const std::vector<CityRow>& rows, ReportSink& out) {
    writeJsonRows(out, [&rows](auto&& handle) {
        for (const CityRow& row : rows) handle(row);
    });
}

} // namespace tally
