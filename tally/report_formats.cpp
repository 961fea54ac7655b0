#include "tally/report_formats.h"

#include <charconv>
#include <cstdint>

#include "console/console.h"
#include "tally/reports.h"
#include "tally/walk.h"

namespace tally {

namespace {

void putNumber(ReportSink& out, std::int64_t n) {
    char digits[20]; // "-9223372036854775808"
    const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.put({digits, static_cast<std::size_t>(end - digits)});
}

void putCsvField(ReportSink& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.put(field);
        return;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    out.put(quoted);
}

void putJsonString(ReportSink& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            escaped += "\\u00";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        } else {
            escaped += c;
        }
    }
    escaped += '"';
    out.put(escaped);
}

} // namespace

std::string cityText(const TVaros& city) {
    std::string_view bytes = Szoveg(city);
    if (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
    return console::dataAsUtf8(bytes);
}

void writeCsv(TLista& L, ReportSink& out) {
    out.put("city,loki,liverpool\r\n");
    walk(L, [&](const TElem& E) {
        putCsvField(out, cityText(E.Varos));
        out.put(",");
        putNumber(out, E.Loki);
        out.put(",");
        putNumber(out, E.Livi);
        out.put("\r\n");
    });
}

void writeJson(TLista& L, ReportSink& out) {
    out.put("{\n  \"list\": [");
    bool first = true;
    walk(L, [&](const TElem& E) {
        out.put(first ? "\n    {\"city\": " : ",\n    {\"city\": ");
        first = false;
        putJsonString(out, cityText(E.Varos));
        out.put(", \"loki\": ");
        putNumber(out, E.Loki);
        out.put(", \"liverpool\": ");
        putNumber(out, E.Livi);
        out.put("}");
    });
    out.put(first ? "],\n" : "\n  ],\n");

    const Totals sum = totals(L);
    out.put("  \"totals\": {\"loki\": ");
    putNumber(out, sum.loki);
    out.put(", \"liverpool\": ");
    putNumber(out, sum.livi);
    out.put("},\n");

    const Maxima most = maxima(L);
    out.put("  \"maxima\": {\n    \"loki\": {\"count\": ");
    putNumber(out, most.loki);
    out.put(", \"city\": ");
    putJsonString(out, cityText(most.lokiCity));
    out.put("},\n    \"liverpool\": {\"count\": ");
    putNumber(out, most.livi);
    out.put(", \"city\": ");
    putJsonString(out, cityText(most.liviCity));
    out.put("}\n  }\n}\n");
}

} // namespace tally
