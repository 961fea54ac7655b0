// Batch mode and the command line, run in this process as the program runs them: the
// arguments read, the files merged, the reports written in each form to standard output
// and the remarks to standard error, the exit code.
//
// Data files are files in memory opened by name (three slots; a slot may be named twice,
// or with backslashes), standard input is one too and may be named more than once; their
// reads come in pieces of sizes the fuzzer picks and may fail at an offset it picks
// (read_plan.h). Names that open no file: one that does not exist, a folder, an empty one.
// Options in their long, short and shortened forms, before or after the files or "--".
//
// The reference (support/oracle_data.h, oracle_display.h) reads every file by the rules
// (each "-" up to byte 26 or the end, the next one from just after the mark) and builds
// the list, totals and maxima apart from the program. The text form must be byte for
// byte what the reports write; CSV and JSON are read back by strict readers of their own
// (support/oracle_report_readers.h) and compared field by field. Standard error holds a
// line per file that did not open (with the system's reason) or held no data (unless
// quiet), in order, then the line of a read error with its line number and the invalid
// number or the system's reason; the exit code is 0, 1 (a file missing, or a read error:
// then no report), or for the usage text, the version and a wrong command line 0, 0 and 2.
//
// Memory may run short: the list's blocks run out after a few, or the heap refuses the
// large requests (a reading block, the room for waiting records). The run then ends as
// without the shortage, or with the stop for want of memory (exit 1, nothing on standard
// output) at a file the reference reads, at or before the one it stops at, after the lines
// of the files before it. Standard output may fail from a byte on (write_plan.h): the run
// then writes exactly the bytes before it (for the text form, those of the reports), says
// why on standard error as the program's main does and ends with exit code 2.
//
// Input: a byte for the form of the reports and the command line, a byte for the other
// options (bit 5: memory runs short, bit 6: standard output fails), with bit 5 a byte of
// the shortage (bits 0..2 the list's blocks given, bit 3 the blocks run out, bit 4 large
// requests refused), with bit 6 a word for the byte the output fails at and a byte for the
// reason, a byte for the number of files and whether reads fail, a byte per file, then for
// standard input and each slot a byte of read sizes, a word for the offset of the failing
// read and a word for the length; the rest is the bytes of the slots in turn.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "ListaUni/ListaUni.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "read_plan.h"
#include "support/oracle_data.h"
#include "support/oracle_display.h"
#include "support/oracle_report_readers.h"
#include "support/refusing_heap.h"
#include "support/scarce_memory.h"
#include "support/shown_texts.h"
#include "tally/batch.h"
#include "tally/command_line.h"
#include "write_plan.h"

namespace {

using oracle::Record;

constexpr int kSlots = 3;
constexpr std::size_t kPieceSizes[8] = {1, 2, 3, 7, 64, 255, 4096, 1 << 20};
// Larger requests are refused when the heap is short: the output's buffer (64 KiB) and
// standard input's pieces still fit, a reading block (256 KiB) and the room for a piece of
// waiting records do not.
constexpr std::size_t kLargestGiven = 100 * 1024;
constexpr int kWriteErrors[4] = {ENOSPC, EIO, EPIPE, EFBIG};

enum class Form { Text, Csv, Json };

struct Data {
    std::string_view bytes;
    fuzz::ReadPlan plan;
};

struct Run {
    std::vector<std::string> arguments;
    enum class Special { None, Help, Version, Wrong } special = Special::None;
    Form form = Form::Text;
    bool quiet = false;
    // What each file argument is: a slot, standard input, or nothing that opens.
    struct File {
        std::string name;
        int slot = -1;     // 0..2, or kStandardInput, or kNoFile
        int openError = 0; // kNoFile: why it does not open
    };
    std::vector<File> files;
    Data input; // standard input
    Data slots[kSlots];
    // Memory short: the list's blocks given before they run out; large requests refused.
    std::optional<int> blocksGiven;
    bool largeRequestsRefused = false;
    // Standard output fails from this byte on, with this errno.
    std::optional<std::pair<std::size_t, int>> outputFails;
};
constexpr int kStandardInput = -2;
constexpr int kNoFile = -1;

const MemoryFile& slotFile(int i) {
    static const MemoryFile files[kSlots];
    return files[i];
}
const MemoryFile& inputFile() {
    static const MemoryFile file;
    return file;
}

Data dataOf(FuzzInput& in, bool faults, std::uint16_t& length) {
    Data d;
    const std::uint8_t sizes = in.byte();
    d.plan.pieces = {kPieceSizes[sizes & 7], kPieceSizes[(sizes >> 3) & 7]};
    const std::uint16_t fail = in.word();
    if (faults) d.plan.failAt = fail;
    length = in.word();
    return d;
}

Run runOf(FuzzInput& in) {
    Run r;
    const std::uint8_t form = in.byte();
    const std::uint8_t options = in.byte();
    if (options & 32) {
        const std::uint8_t shortage = in.byte();
        if (shortage & 8) r.blocksGiven = shortage & 7;
        r.largeRequestsRefused = (shortage & 16) != 0;
    }
    if (options & 64) {
        const std::uint16_t at = in.word();
        r.outputFails = {at % 8192, kWriteErrors[in.byte() % 4]};
    }
    const std::uint8_t files = in.byte();
    const bool faults = (files & 0x80) != 0;
    std::vector<std::uint8_t> kinds;
    for (int i = 0, n = 1 + (files & 0x7F) % 6; i < n; ++i) kinds.push_back(in.byte());
    std::uint16_t lengths[1 + kSlots];
    r.input = dataOf(in, faults, lengths[0]);
    for (int i = 0; i < kSlots; ++i) r.slots[i] = dataOf(in, faults, lengths[1 + i]);
    r.input.bytes = in.bytes(lengths[0] % 2048);
    for (int i = 0; i < kSlots; ++i)
        r.slots[i].bytes = i + 1 < kSlots ? in.bytes(lengths[1 + i] % 2048) : in.rest();
    // A regular file's reads end at the size it had at its open (standard input's at its
    // first read), so a failure of the read after its last byte is met only for an empty
    // one.
    if (r.input.plan.failAt)
        r.input.plan.failAt = *r.input.plan.failAt % std::max<std::size_t>(r.input.bytes.size(), 1);
    for (Data& d : r.slots)
        if (d.plan.failAt)
            d.plan.failAt = *d.plan.failAt % std::max<std::size_t>(d.bytes.size(), 1);

    for (const std::uint8_t kind : kinds) {
        Run::File f;
        const int slot = (kind >> 4) % kSlots;
        switch (kind % 7) {
        case 0:
        case 1:
            f.slot = slot;
            f.name = slotFile(slot).path();
            break;
        case 2: // the same file's name with '\' for '/': a name of no file (a '\' is a byte
                // of a name given on the command line)
            f.name = slotFile(slot).path();
            for (char& c : f.name)
                if (c == '/') c = '\\';
            f.openError = ENOENT;
            break;
        case 3:
            f.slot = kStandardInput;
            f.name = "-";
            break;
        case 4:
            f.name = "/no/such/folder/x";
            f.openError = ENOENT;
            break;
        case 5:
            f.name = "/proc";
            f.openError = EISDIR;
            break;
        default:
            f.name = "";
            f.openError = ENOENT;
            break;
        }
        r.files.push_back(f);
    }

    // The command line: the form (--format X or --format=X, the option's name maybe
    // shortened), quiet (-q, --quiet, --qu), before or after the files, "--" before the
    // files, and at most one argument that decides alone (maybe joined to -q).
    static const char* const kForms[] = {nullptr, "text", "csv", "json"};
    static const char* const kFormatNames[] = {"--format", "--form", "--for", "--fo"};
    static const char* const kQuietNames[] = {nullptr, "-q", "--quiet", "--qu"};
    r.form = (form & 3) == 2 ? Form::Csv : (form & 3) == 3 ? Form::Json : Form::Text;
    std::vector<std::string> optionArguments;
    if (kForms[form & 3] != nullptr) {
        const std::string name = kFormatNames[(options >> 2) & 3];
        if (form & 4) {
            optionArguments = {name + "=" + kForms[form & 3]};
        } else {
            optionArguments = {name, kForms[form & 3]};
        }
    }
    if (const char* quiet = kQuietNames[options & 3]) {
        optionArguments.emplace_back(quiet);
        r.quiet = true;
    }
    const bool optionsAfter = (form & 8) != 0;
    const bool dashDash = (form & 16) != 0;
    const bool joined = (options & 16) != 0;
    static const char* const kWrong[] = {"--bogus", "-x", "--format=xml", "--help=yes"};
    switch (form >> 5) {
    case 5:
        r.special = Run::Special::Help;
        r.arguments.emplace_back(joined ? "-qh" : (form & 1) ? "-h" : "--he");
        break;
    case 6:
        r.special = Run::Special::Version;
        r.arguments.emplace_back(joined ? "-qV" : (form & 1) ? "-V" : "--version");
        break;
    case 7:
        r.special = Run::Special::Wrong;
        r.arguments.emplace_back(kWrong[(form >> 2) & 3]);
        break;
    default:
        break;
    }
    const auto addOptions = [&] {
        r.arguments.insert(r.arguments.end(), optionArguments.begin(), optionArguments.end());
    };
    if (!optionsAfter || dashDash) addOptions();
    if (dashDash) r.arguments.emplace_back("--");
    for (const Run::File& f : r.files) r.arguments.push_back(f.name);
    if (optionsAfter && !dashDash) addOptions();
    return r;
}

// Everything the run wrote, and its exit code; whether the list's blocks were refused and
// the output failed.
struct Outcome {
    int exitCode = 0;
    std::string out, err;
    bool blocksRefused = false;
    bool outputFailed = false;
};

// Runs the command line with standard input and output in memory files and standard
// error in memory, each put back after.
Outcome runInProcess(const Run& r) {
    const MemoryFile& input = inputFile();
    static const MemoryFile output;
    output.fill("");
    const ClosesWhatItOpened leftOpen;
    std::fflush(stdout);
    const int savedIn = dup(0), savedOut = dup(1);
    FUZZ_REQUIRE(savedIn >= 0 && savedOut >= 0);
    FUZZ_REQUIRE(dup2(input.fd(), 0) == 0 && dup2(output.fd(), 1) == 1);
    char* errText = nullptr;
    std::size_t errSize = 0;
    FILE* const errors = open_memstream(&errText, &errSize);
    FUZZ_REQUIRE(errors != nullptr);
    FILE* const savedErr = stderr;
    stderr = errors;

    Outcome o;
    std::string failure;
    static TLista L;
    const int blocksRefusedBefore = support::refusedBlocks();
    if (r.outputFails) fuzz::planWrites(output.fd(), r.outputFails->first, r.outputFails->second);
    try {
        std::vector<std::string_view> arguments(r.arguments.begin(), r.arguments.end());
        const tally::CommandLine line = tally::parseCommandLine(arguments);
        std::optional<support::BlocksRunOutAfter> blocks;
        std::optional<support::HeapRefusesAbove> heap;
        if (r.blocksGiven) blocks.emplace(*r.blocksGiven);
        if (r.largeRequestsRefused) heap.emplace(kLargestGiven);
        o.exitCode = tally::runCommandLine(line, L);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    Ures(L);
    o.blocksRefused = support::refusedBlocks() != blocksRefusedBefore;
    o.outputFailed = fuzz::writeFailed();
    fuzz::clearWritePlan();

    std::fflush(stdout);
    stderr = savedErr;
    std::fclose(errors);
    o.err.assign(errText, errSize);
    std::free(errText);
    FUZZ_REQUIRE(dup2(savedIn, 0) == 0 && dup2(savedOut, 1) == 1);
    close(savedIn);
    close(savedOut);
    // Only output that cannot be written ends the run by an exception, which the
    // program's main writes on standard error with exit code 2.
    if (!failure.empty() && !o.outputFailed)
        std::fprintf(stderr, "the run threw: %s\n", failure.c_str());
    FUZZ_REQUIRE(failure.empty() || o.outputFailed);
    if (!failure.empty()) {
        o.err += "tally: " + failure + "\n";
        o.exitCode = 2;
    }
    o.out = output.contents();
    return o;
}

// What the forms give for a city: as the console shows it, without the blank before it.
std::string formCity(std::string_view city, oracle::Encoding encoding) {
    if (!city.empty() && city.front() == ' ') city.remove_prefix(1);
    return oracle::streamData(city, encoding);
}

// A typed name or an argument: shown as the system gave it, so as UTF-8; an empty one as
// the quotes around nothing.
std::string argumentShown(std::string_view name) {
    if (name.empty()) return "\u201e\u201d";
    return oracle::streamData(name, oracle::Encoding::Utf8);
}

std::string textReports(const std::vector<Record>& list) {
    namespace s = shown::stream;
    std::string t = s::kListTitle;
    for (const Record& r : list)
        t += oracle::streamData(r.city, r.encoding) + ": " + std::to_string(r.loki) + " / " +
             std::to_string(r.livi) + "\n";
    t += s::kTotalsTitle;
    const oracle::Figures f = oracle::figuresOf(list);
    if (!list.empty()) {
        t += shown::kLokiTotal + std::to_string(f.lokiTotal) + "\n";
        t += shown::kLiviTotal + std::to_string(f.liviTotal) + "\n";
    }
    t += s::kMaximaTitle;
    if (!list.empty()) {
        t += shown::kLokiMost + std::to_string(f.lokiMost) + shown::kWhere +
             oracle::streamData(f.lokiCity, f.lokiEncoding) + "\n";
        t += shown::kLiviMost + std::to_string(f.liviMost) + shown::kWhere +
             oracle::streamData(f.liviCity, f.liviEncoding) + "\n";
    }
    return t;
}

void checkCsv(const std::string& out, const std::vector<Record>& list) {
    std::string error;
    const auto rows = oracle::readCsv(out, error);
    if (!rows) std::fprintf(stderr, "CSV: %s\n", error.c_str());
    FUZZ_REQUIRE(rows.has_value());
    FUZZ_REQUIRE(rows->size() == list.size() + 1);
    FUZZ_REQUIRE(((*rows)[0] == std::vector<std::string>{"city", "loki", "liverpool"}));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::vector<std::string>& row = (*rows)[i + 1];
        FUZZ_REQUIRE(row.size() == 3);
        FUZZ_REQUIRE(row[0] == formCity(list[i].city, list[i].encoding));
        FUZZ_REQUIRE(row[1] == std::to_string(list[i].loki) &&
                     row[2] == std::to_string(list[i].livi));
    }
}

// An object with exactly these members.
void requireMembers(const oracle::Json& v, std::initializer_list<std::string_view> names) {
    FUZZ_REQUIRE(v.kind == oracle::Json::Kind::Object && v.names.size() == names.size());
    for (std::string_view n : names) FUZZ_REQUIRE(v.member(n) != nullptr);
}
void requireInteger(const oracle::Json* v, std::int64_t n) {
    FUZZ_REQUIRE(v->kind == oracle::Json::Kind::Number && v->isInteger && v->integer == n);
}
void requireString(const oracle::Json* v, const std::string& s) {
    FUZZ_REQUIRE(v->kind == oracle::Json::Kind::String && v->text == s);
}

void checkJson(const std::string& out, const std::vector<Record>& list) {
    oracle::JsonReader reader;
    const auto doc = reader.read(out);
    if (!doc) std::fprintf(stderr, "JSON: %s\n", reader.error().c_str());
    FUZZ_REQUIRE(doc.has_value());
    requireMembers(*doc, {"list", "totals", "maxima"});
    const oracle::Json& items = *doc->member("list");
    FUZZ_REQUIRE(items.kind == oracle::Json::Kind::Array && items.items.size() == list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const oracle::Json& item = items.items[i];
        requireMembers(item, {"city", "loki", "liverpool"});
        requireString(item.member("city"), formCity(list[i].city, list[i].encoding));
        requireInteger(item.member("loki"), list[i].loki);
        requireInteger(item.member("liverpool"), list[i].livi);
    }
    const oracle::Figures f = oracle::figuresOf(list);
    const oracle::Json& totals = *doc->member("totals");
    requireMembers(totals, {"loki", "liverpool"});
    requireInteger(totals.member("loki"), f.lokiTotal);
    requireInteger(totals.member("liverpool"), f.liviTotal);
    const oracle::Json& maxima = *doc->member("maxima");
    requireMembers(maxima, {"loki", "liverpool"});
    for (const auto& [side, count, city, encoding] :
         {std::tuple{"loki", f.lokiMost, f.lokiCity, f.lokiEncoding},
          std::tuple{"liverpool", f.liviMost, f.liviCity, f.liviEncoding}}) {
        const oracle::Json& most = *maxima.member(side);
        requireMembers(most, {"count", "city"});
        requireInteger(most.member("count"), count);
        requireString(most.member("city"), formCity(city, encoding));
    }
}

// The line of a read error: the name, the line, and the invalid number (in the encoding
// of the bytes read of the file) or the system's reason (the reads that fail here fail
// with EIO).
std::string stopLine(const std::string& name, const oracle::FileRead& read,
                     oracle::Encoding tokenEncoding) {
    std::string line = "tally: " + argumentShown(name) + ":" + std::to_string(read.errorLine) +
                       shown::kReadError + ": ";
    if (read.end == oracle::DataEnd::InvalidNumber)
        return line + "\u00e9rv\u00e9nytelen sz\u00e1m: \u201e" +
               oracle::streamData(read.badToken, tokenEncoding) + "\u201d";
    return line + std::strerror(EIO);
}

std::string remarkLine(const std::string& name, std::string_view why) {
    return "tally: " + argumentShown(name) + shown::kRemark + " (" + std::string(why) + ")";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Run r = runOf(in);
    inputFile().fill(r.input.bytes);
    for (int i = 0; i < kSlots; ++i) slotFile(i).fill(r.slots[i].bytes);
    fuzz::clearReadPlans();
    const int inputPlan = fuzz::planReads(inputFile().fd(), r.input.plan);
    int slotPlans[kSlots];
    // A named file is read ahead on another thread, and may be named twice: each open
    // of it fails where the first did.
    for (int i = 0; i < kSlots; ++i) {
        fuzz::ReadPlan plan = r.slots[i].plan;
        plan.failsEveryTime = true;
        slotPlans[i] = fuzz::planReads(slotFile(i).fd(), std::move(plan));
    }
    const Outcome o = runInProcess(r);
    // How far each file was read: a stop shows the invalid number as those bytes tell.
    std::size_t handedOut[1 + kSlots] = {fuzz::bytesHandedOut(inputPlan)};
    for (int i = 0; i < kSlots; ++i) handedOut[1 + i] = fuzz::bytesHandedOut(slotPlans[i]);
    fuzz::clearReadPlans();

    // Output that failed: what came before the failing byte, the reason, exit code 2.
    const std::string cannotWrite = r.outputFails ? "tally: " + shown::kCannotWrite +
                                                        std::strerror(r.outputFails->second) + "\n"
                                                  : std::string();
    if (o.outputFailed) FUZZ_REQUIRE(o.exitCode == 2 && o.out.size() == r.outputFails->first);
    if (r.outputFails && !o.outputFailed) FUZZ_REQUIRE(o.out.size() <= r.outputFails->first);

    if (r.special != Run::Special::None) {
        FUZZ_REQUIRE(!o.blocksRefused);
        if (r.special == Run::Special::Wrong) {
            FUZZ_REQUIRE(o.exitCode == 2 && o.out.empty() && o.err.starts_with("tally: "));
        } else if (o.outputFailed) {
            FUZZ_REQUIRE(o.err == cannotWrite);
        } else {
            FUZZ_REQUIRE(o.exitCode == 0 && o.err.empty());
            FUZZ_REQUIRE(o.out.starts_with(r.special == Run::Special::Help ? "Haszn\u00e1lat: tally"
                                                                           : "tally "));
        }
        return 0;
    }

    // The reference: each file by the rules, in the order named; standard input read on
    // from where the last "-" left it. For each file, the lines on standard error before it,
    // and the most lines it has.
    oracle::MergedList list;
    std::vector<std::string> expectedLines;
    std::vector<std::size_t> linesBefore;
    std::vector<std::size_t> mostLines;
    bool missing = false, stopped = false;
    std::size_t inputAt = 0;
    for (std::size_t i = 0; i < r.files.size() && !stopped; ++i) {
        const Run::File& f = r.files[i];
        linesBefore.push_back(expectedLines.size());
        mostLines.push_back(1);
        if (f.slot == kNoFile) {
            missing = true;
            expectedLines.push_back(remarkLine(f.name, std::strerror(f.openError)));
            continue;
        }
        const Data& d = f.slot == kStandardInput ? r.input : r.slots[f.slot];
        const std::size_t from = f.slot == kStandardInput ? inputAt : 0;
        std::string_view bytes = d.bytes.substr(from);
        mostLines.back() =
            1 + static_cast<std::size_t>(std::count_if(
                    bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; }));
        if (d.plan.failAt) bytes = bytes.substr(0, *d.plan.failAt - from);
        const oracle::FileRead read = oracle::readByRules(bytes, d.plan.failAt.has_value());
        if (f.slot == kStandardInput)
            inputAt = read.end == oracle::DataEnd::Mark ? from + read.markAt + 1 : d.bytes.size();
        if (read.empty()) {
            if (!r.quiet) expectedLines.push_back(remarkLine(f.name, "nincs benne adat"));
        } else if (read.failed()) {
            stopped = true;
            // Every file here is a regular one: once its last byte is read, named, read
            // ahead or as standard input, the reader knows it whole, as at its end.
            // (A run stopped for want of memory before it may not have read so far.)
            const std::size_t readTo =
                std::max(handedOut[f.slot == kStandardInput ? 0 : 1 + f.slot], from);
            const bool whole = read.reachedEnd || readTo == d.bytes.size();
            const oracle::Encoding seen =
                oracle::encodingOf(d.bytes.substr(from, readTo - from), whole);
            expectedLines.push_back(stopLine(f.name, read, seen));
        } else {
            list.add(read.records);
        }
    }
    const auto errorsOf = [&](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) text += expectedLines[i] + "\n";
        return text;
    };
    const std::string expectedErrors = errorsOf(expectedLines.size());

    // Memory run short: the stop for want of memory at a file named, up to the one the
    // reference stops at, after the lines of the files before it (a name is opened into a
    // reading block, which takes memory before the name is looked at). A list that ran
    // out of blocks always stops: here, or at the read error of the record whose node it
    // could not give.
    if (o.err.ends_with(shown::kNoMemory + "\n")) {
        FUZZ_REQUIRE(r.blocksGiven || r.largeRequestsRefused);
        FUZZ_REQUIRE(o.exitCode == 1 && o.out.empty());
        bool placed = false;
        for (std::size_t j = 0; j < linesBefore.size() && !placed; ++j) {
            const Run::File& f = r.files[j];
            const std::string before = errorsOf(linesBefore[j]);
            const std::string head = "tally: " + argumentShown(f.name) + ":";
            if (f.name.empty() || !o.err.starts_with(before + head)) continue;
            const std::string line = o.err.substr(before.size() + head.size());
            const std::size_t digits = line.find_first_not_of("0123456789");
            if (digits == 0 || digits == std::string::npos ||
                line.substr(digits) != shown::kNoMemory + "\n")
                continue;
            const unsigned long number = std::stoul(line.substr(0, digits));
            placed = number >= 1 && number <= mostLines[j];
        }
        if (!placed) std::fprintf(stderr, "standard error:\n%s", o.err.c_str());
        FUZZ_REQUIRE(placed);
        return 0;
    }
    // A record's node is asked for before the record is read: blocks refused with no stop
    // for want of memory only where the read error is the stop, after the lines of the
    // files before it (the whole of standard error, below).
    FUZZ_REQUIRE(!o.blocksRefused || stopped);

    const std::string wanted = o.outputFailed ? expectedErrors + cannotWrite : expectedErrors;
    if (o.err != wanted)
        std::fprintf(stderr, "standard error:\n%sexpected:\n%s", o.err.c_str(), wanted.c_str());
    FUZZ_REQUIRE(o.err == wanted);
    if (stopped) {
        FUZZ_REQUIRE(o.exitCode == 1 && o.out.empty());
        return 0;
    }
    if (!o.outputFailed) FUZZ_REQUIRE(o.exitCode == (missing ? 1 : 0));
    const std::string text = textReports(list.elements());
    if (r.form == Form::Text && r.outputFails)
        FUZZ_REQUIRE(o.outputFailed == (r.outputFails->first < text.size()));
    if (o.outputFailed) {
        // The forms are read back whole only; the text form is known byte for byte.
        if (r.form == Form::Text) FUZZ_REQUIRE(o.out == text.substr(0, o.out.size()));
        return 0;
    }
    switch (r.form) {
    case Form::Text:
        FUZZ_REQUIRE(o.out == text);
        break;
    case Form::Csv:
        checkCsv(o.out, list.elements());
        break;
    case Form::Json:
        checkJson(o.out, list.elements());
        break;
    }
    return 0;
}
