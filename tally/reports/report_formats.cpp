#include "tally/reports/report_formats.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"
#include "sysio/worker_thread.h"
#include "tally/reports/list_lines.h"
#include "tally/reports/reports.h"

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
std::string_view cityBytes(const CityName& city) {
    std::string_view bytes = bytesOf(city);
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
        out.putRow({}, bytes, {}, '"', shownAs(E.Varos.encoding), after.text());
    } else {
        out.putRow("\"", bytes, "\"", '"', shownAs(E.Varos.encoding), after.text());
    }
}

// The console shows no control character, so only the quote and the backslash need an
// escape in a JSON string.
constexpr std::string_view kJsonEscaped = "\"\\";

void putJsonCity(ReportSink& out, const CityName& city) {
    out.putRow("\"", cityBytes(city), kJsonEscaped, '\\', shownAs(city.encoding), "\"");
}

template <class Row> void putJsonRow(ReportSink& out, const Row& E, bool first) {
    Piece after;
    after.text("\", \"loki\": ").number(E.Loki).text(", \"liverpool\": ").number(E.Livi).text("}");
    out.putRow(first ? "\n    {\"city\": \"" : ",\n    {\"city\": \"", cityBytes(E.Varos),
               kJsonEscaped, '\\', shownAs(E.Varos.encoding), after.text());
}

void putCsvListRow(ReportSink& out, const TElem& E, bool) {
    putCsvRow(out, E);
}

void putJsonListRow(ReportSink& out, const TElem& E, bool first) {
    putJsonRow(out, E, first);
}

// A form's text kept as it is put, on any thread, as the console writes it.
class LinesSink final : public ReportSink {
  public:
    explicit LinesSink(console::DataLines& lines) : lines_(lines) {}
    void put(std::string_view text) override { console::addFormText(lines_, text); }
    void putRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                char escape, console::DataEncoding encoding, std::string_view after) override {
        console::addFormRow(lines_, before, bytes, escaped, escape, encoding, after);
    }

  private:
    console::DataLines& lines_;
};

// A form's rows, pieces of the list put together on other threads (list_lines.h).
template <void (*Row)(ReportSink&, const TElem&, bool)> class FormRows final : public PieceForm {
  public:
    explicit FormRows(ReportSink& out) : out_(out) {}
    bool takesPieces() override { return true; }
    bool putTogether(TMut first, std::size_t count, bool firstOfList, PieceOutput& piece) override {
        piece.lines.size = 0;
        LinesSink sink(piece.lines);
        TLista view{};
        view.Fej = view.Akt = first;
        TElem E;
        for (std::size_t i = 0; i < count; ++i) {
            ElemErtek(view, E);
            Row(sink, E, firstOfList && i == 0);
            Kovre(view);
        }
        return true;
    }
    bool write(const PieceOutput& piece) override {
        out_.put({piece.lines.bytes.data(), piece.lines.size});
        return true;
    }
    void writeOne(const TElem& E, bool firstOfList) override { Row(out_, E, firstOfList); }

  private:
    ReportSink& out_;
};

// What follows the list in the json form.
void putJsonFigures(ReportSink& out, const Figures& f) {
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

void writeCsv(TLista& L, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    FormRows<putCsvListRow> rows(out);
    Figures unused;
    writeInPieces(L, unused, sysio::helperThreads(), rows);
}

// The list, the totals and the maxima on one walk.
void writeJson(TLista& L, ReportSink& out) {
    out.put("{\n  \"list\": [");
    const bool none = Urese(L);
    Figures f;
    FormRows<putJsonListRow> rows(out);
    writeInPieces(L, f, sysio::helperThreads(), rows);
    out.put(none ? "],\n" : "\n  ],\n");
    putJsonFigures(out, f);
}

void writeCsv(const std::vector<CityRow>& rows, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    for (const CityRow& row : rows) putCsvRow(out, row);
}

void writeJson(const std::vector<CityRow>& rows, ReportSink& out) {
    out.put("{\n  \"list\": [");
    Figures f;
    for (const CityRow& row : rows) {
        putJsonRow(out, row, &row == &rows.front());
        addToFigures(f, row);
    }
    out.put(rows.empty() ? "],\n" : "\n  ],\n");
    putJsonFigures(out, f);
}

} // namespace tally
