#include "tally/command_line.h"

#include <utility>

namespace tally {

namespace {

using Action = CommandLine::Action;

CommandLine usageError(std::string message) {
    CommandLine line;
    line.action = Action::UsageError;
    line.error = std::move(message);
    return line;
}

bool formatNamed(std::string_view name, ReportFormat& format) {
    if (name == "text") {
        format = ReportFormat::Text;
    } else if (name == "csv") {
        format = ReportFormat::Csv;
    } else if (name == "json") {
        format = ReportFormat::Json;
    } else {
        return false;
    }
    return true;
}

std::string quoted(std::string_view s) {
    return "„" + std::string(s) + "”";
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    bool formatGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            line.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            const std::string_view name = arg.substr(0, equals);
            const bool hasValue = equals != std::string_view::npos;
            if (name == "--help" || name == "--version") {
                if (hasValue)
                    return usageError("a(z) " + quoted(name) + " kapcsolónak nincs értéke");
                line.action = name == "--help" ? Action::Help : Action::Version;
                return line;
            }
            if (name != "--format") return usageError("ismeretlen kapcsoló: " + quoted(arg));
            std::string_view value;
            if (hasValue) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return usageError("a(z) " + quoted(name) + " kapcsoló értéke hiányzik");
            }
            if (!formatNamed(value, line.format))
                return usageError("ismeretlen formátum: " + quoted(value) +
                                  " (text, csv vagy json)");
            formatGiven = true;
        } else {
            // Short options joined: the first one decides, as every one of them ends
            // the reading (help, version or an error).
            const char c = arg[1];
            if (c != 'h' && c != 'V')
                return usageError("ismeretlen kapcsoló: " + quoted(std::string("-") + c));
            line.action = c == 'h' ? Action::Help : Action::Version;
            return line;
        }
    }
    if (!line.files.empty()) {
        line.action = Action::Batch;
    } else if (formatGiven) {
        return usageError("nincs megadva fájl");
    }
    return line;
}

std::string_view usageLine() {
    const std::string_view text = usageText();
    return text.substr(0, text.find('\n') + 1);
}

// The texts here are written as UTF-8, the encoding they are printed in.
std::string_view usageText() {
    return R"(Használat: tally [KAPCSOLÓ]... FÁJL...
     vagy: tally
Városonkénti szavazatszámokat (Loki és Liverpool) fűz egybe a FÁJL-okból a városok
nevének sorrendjében, majd kiírja a listát, a két oldal összesítését és legnagyobb
számát a városával. A - a szabványos bemenet. FÁJL nélkül a program párbeszédben
kéri a fájlok nevét.

  --format=FORMA  a jelentések formája: text (alapértelmezés), csv vagy json
  -h, --help      ez a súgó
  -V, --version   a változat
  --              a kapcsolók vége: ami utána jön, mind FÁJL

Kilépési kód: 0 rendben; 1 hiányzó fájl, olvasási hiba egy adatfájlban vagy elfogyott
memória; 2 hibás használat vagy a program saját hibája.
)";
}

} // namespace tally
