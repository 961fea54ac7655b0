#include "tally/command_line.h"

#include <getopt.h>
#include <utility>

#include "text/utf8.h"

namespace tally {

namespace {

using Action = CommandLine::Action;

// The options without a short form: their codes lie outside the bytes.
constexpr int kFormatOption = 256;
constexpr int kPerCityOption = 257;
constexpr int kFilesFromOption = 258;

const option kLongOptions[] = {
    {"files0-from", required_argument, nullptr, kFilesFromOption},
    {"format", required_argument, nullptr, kFormatOption},
    {"help", no_argument, nullptr, 'h'},
    {"per-city", no_argument, nullptr, kPerCityOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// '-': a file comes back in its place (code 1), so nothing is reordered; ':': a missing
// value is told apart from an unknown option.
constexpr char kShortOptions[] = "-:hqV";
constexpr int kFileArgument = 1;

constexpr std::string_view kStandardInput = "-";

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

// A piece of an argument, its bytes as typed, in quotes.
std::string quoted(std::string_view s) {
    return "„" + std::string(s) + "”";
}

// The bytes of the UTF-8 character that starts at `at`, or the byte alone where none
// does.
std::string_view characterAt(std::string_view s, std::size_t at) {
    return s.substr(at, text::characterLengthAt(s, at));
}

// "--NAME" of the long option with this code, or "" for none.
std::string longName(int code) {
    for (const option& o : kLongOptions) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return {};
}

// The long options that begin with what `argument` names ("--NAME" or "--NAME=VALUE"),
// joined by " vagy ", when there are more than one; "" otherwise.
std::string optionsNamed(std::string_view argument) {
    if (!argument.starts_with("--")) return {};
    const std::string_view typed = argument.substr(2, argument.find('=') - 2);
    if (typed.empty()) return {};
    std::string names;
    int found = 0;
    for (const option& o : kLongOptions) {
        if (o.name == nullptr || !std::string_view(o.name).starts_with(typed)) continue;
        names += (found++ == 0 ? "" : " vagy ") + std::string("--") + o.name;
    }
    return found > 1 ? names : std::string{};
}

// What was wrong with `argument`, the one getopt_long stopped at with an error. An option
// is named in full, however much of it was typed.
std::string problem(std::string_view argument) {
    if (optopt == kFormatOption || optopt == kFilesFromOption)
        return "a(z) " + quoted(longName(optopt)) + " kapcsoló értéke hiányzik";
    if (optopt == 'h' || optopt == 'V' || optopt == 'q' ||
        optopt == kPerCityOption) // a long one given a value
        return "a(z) " + quoted(longName(optopt)) + " kapcsolónak nincs értéke";
    if (optopt == 0) { // a long one
        if (const std::string candidates = optionsNamed(argument); !candidates.empty())
            return "a(z) " + quoted(argument.substr(0, argument.find('='))) +
                   " kapcsoló nem egyértelmű: " + candidates;
        return "ismeretlen kapcsoló: " + quoted(argument);
    }
    // A short one. The options before it in the argument are ASCII, so an 8-bit byte is
    // the first one there, and it is shown with the rest of its character.
    const auto byte = static_cast<char>(optopt);
    const std::size_t at = argument.find(byte);
    if (static_cast<unsigned char>(byte) < 0x80 || at == std::string_view::npos)
        return "ismeretlen kapcsoló: " + quoted(std::string{'-', byte});
    return "ismeretlen kapcsoló: " + quoted("-" + std::string(characterAt(argument, at)));
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
    // getopt_long wants a program name first and writable strings.
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    std::string programName = "tally";
    std::vector<char*> argv{programName.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    CommandLine line;
    bool batchOptionGiven = false;
    optind = 0; // a fresh scan, in glibc and in the getopt of mingw-w64 alike
    opterr = 0; // the messages are the program's own
    for (;;) {
        const int at = optind == 0 ? 1 : optind; // the argument getopt looks at next
        const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (code == -1) {
            if (optind >= argc || (optind == at + 1 && std::string_view(argv[at]) == "--")) break;
            // Stopped at a file: a getopt that keeps the POSIX order (POSIXLY_CORRECT on
            // mingw-w64). The options after it still count.
            line.files.emplace_back(argv[optind++]);
            continue;
        }
        switch (code) {
        case kFileArgument:
            line.files.emplace_back(optarg);
            break;
        case 'h':
            line.action = Action::Help;
            return line;
        case 'V':
            line.action = Action::Version;
            return line;
        case 'q':
            line.quiet = true;
            batchOptionGiven = true;
            break;
        case kFormatOption:
            if (!formatNamed(optarg, line.format))
                return usageError("ismeretlen formátum: " + quoted(optarg) +
                                  " (text, csv vagy json)");
            batchOptionGiven = true;
            break;
        case kPerCityOption:
            line.perCity = true;
            batchOptionGiven = true;
            break;
        case kFilesFromOption:
            // Two lists are more likely a slip than a wish to drop the first one.
            if (line.filesFrom)
                return usageError("a(z) " + quoted(longName(kFilesFromOption)) +
                                  " kapcsoló csak egyszer adható meg");
            line.filesFrom.emplace(optarg);
            break;
        default:
            return usageError(problem(argv[at]));
        }
    }
    // After "--" every argument is a file.
    for (int i = optind; i < argc; ++i) line.files.emplace_back(argv[i]);
    if (line.filesFrom == kStandardInput) {
        for (const std::string& file : line.files) {
            if (file == kStandardInput)
                return usageError("a szabványos bemenet (" + quoted(kStandardInput) +
                                  ") nem lehet adatfájl, ha a fájlnevek listája is onnan jön");
        }
    }
    if (!line.files.empty() || line.filesFrom) {
        line.action = Action::Batch;
    } else if (batchOptionGiven) {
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
     vagy: tally [KAPCSOLÓ]... [FÁJL]... --files0-from=F
     vagy: tally
Városonkénti szavazatszámokat (Loki és Liverpool) fűz egybe a FÁJL-okból a városok
nevének sorrendjében, majd kiírja a listát, a két oldal összesítését és legnagyobb
számát a városával. A - a szabványos bemenet. FÁJL nélkül a program párbeszédben
kéri a fájlok nevét.

  --format=FORMA    a jelentések formája: text (alapértelmezés), csv vagy json
  --per-city        városonként egy sor: egy város rekordjainak számai összeadva
  --files0-from=F   a FÁJL-ok után az F fájlban felsorolt fájlokat is egybefűzi;
                    a nevek NUL bájtokkal elválasztva (ahogy a find -print0
                    írja őket); ha F a -, a szabványos bemenetről olvassa
  -q, --quiet       az üres fájlokról nem ír megjegyzést, és a haladást jelző
                    sort sem mutatja
  -h, --help        ez a súgó
  -V, --version     a változat
  --                a kapcsolók vége: ami utána jön, mind FÁJL

Kilépési kód: 0 rendben; 1 hiányzó fájl, olvasási hiba egy adatfájlban vagy elfogyott
memória; 2 hibás használat, olvashatatlan fájllista vagy a program saját hibája.

A kézikönyv angolul (manual in English): man tally
)";
}

std::string_view helpPointer() {
    return "Bővebben: tally --help\n";
}

} // namespace tally
