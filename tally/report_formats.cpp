#include "tally/report_formats.h"

#include <charconv>
#include <cstdint>

#include "console/console.h"
#include "tally/reports.h"
#include "tally/walk.h"

namespace tally {

namespace {

void appendNumber(std::string& out, std::int64_t n) {
    char digits[20]; // "-9223372036854775808"
    const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The console shows no control character, but a JSON string must never hold one, so
// any would be escaped.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The city of a record as the forms give it: as the console shows it, without the blank
// that stands between it and the Liverpool count in the data file.
std::string cityText(const TVaros& city) {
    std::string_view bytes = Szoveg(city);
    if (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
    return console::dataAsUtf8(bytes);
}

} // namespace

// Each row is made in one string and handed over whole.
void writeCsv(TLista& L, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    std::string row;
    walk(L, [&](const TElem& E) {
        row.clear();
        appendCsvField(row, cityText(E.Varos));
        row += ',';
        appendNumber(row, E.Loki);
        row += ',';
        appendNumber(row, E.Livi);
        row += "\r\n";
        out.put(row);
    });
}

void writeJson(TLista& L, ReportSink& out) {
    out.put("{\n  \"list\": [");
    std::string text;
    bool first = true;
    walk(L, [&](const TElem& E) {
        text = first ? "\n    {\"city\": " : ",\n    {\"city\": ";
        first = false;
        appendJsonString(text, cityText(E.Varos));
        text += ", \"loki\": ";
        appendNumber(text, E.Loki);
        text += ", \"liverpool\": ";
        appendNumber(text, E.Livi);
        text += '}';
        out.put(text);
    });
    text = first ? "],\n" : "\n  ],\n";

    const Totals sum = totals(L);
    text += "  \"totals\": {\"loki\": ";
    appendNumber(text, sum.loki);
    text += ", \"liverpool\": ";
    appendNumber(text, sum.livi);
    text += "},\n";

    const Maxima most = maxima(L);
    text += "  \"maxima\": {\n    \"loki\": {\"count\": ";
    appendNumber(text, most.loki);
    text += ", \"city\": ";
    appendJsonString(text, cityText(most.lokiCity));
    text += "},\n    \"liverpool\": {\"count\": ";
    appendNumber(text, most.livi);
    text += ", \"city\": ";
    appendJsonString(text, cityText(most.liviCity));
    text += "}\n  }\n}\n";
    out.put(text);
}

} // namespace tally
