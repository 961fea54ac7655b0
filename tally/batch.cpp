#include "tally/batch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "console/console.h"
#include "console/session.h"
#include "console/status_line.h"
#include "sysio/file_io.h"
#include "tally/error_line.h"
#include "tally/file_list.h"
#include "tally/merge/file_parts.h"
#include "tally/merge/merge.h"
#include "tally/read_ahead.h"
#include "tally/reports/per_city.h"
#include "tally/reports/report_formats.h"
#include "tally/reports/reports.h"
#include "tally/texts.h"
#include "tally_version.h"

namespace tally {

namespace {

using Action = CommandLine::Action;

// Names given on the command line and the program's own texts are shown as given: each
// valid UTF-8 sequence as its character, every other byte as its glyph.
constexpr console::DataEncoding kAsGiven = console::DataEncoding::Utf8;

// Standard input as data, straight from its descriptor. What a data file left after its
// end-of-data mark is given first to the next one that reads standard input.
//
// A regular file as standard input ends as a named file does: a short read that reaches
// the size it had at the first read is its end, so the reader knows the whole file there
// (a sequence cut by its last byte is not UTF-8) without a read that gives nothing. A file
// whose size shows 0 is read until a read gives nothing.
class DescriptorInput : public InputSource {
  public:
    sysio::ReadStatus read(std::string& chunk) override {
        if (!givenBack_.empty()) {
            chunk += givenBack_;
            givenBack_.clear();
            return sysio::ReadStatus::Data;
        }
        if (!sizeLooked_) {
            sizeLooked_ = true;
            if (!sysio::bytesLeftInFile(kStandardInputFd, sizeLeft_)) sizeLeft_ = 0;
        }
        constexpr std::size_t kStandardInputReadSize = 64 * 1024;
        const std::size_t had = chunk.size();
        chunk.resize(had + kStandardInputReadSize);
        std::size_t got = 0;
        const sysio::ReadStatus status =
            sysio::readFile(kStandardInputFd, chunk.data() + had, kStandardInputReadSize, got);
        failure_ = status == sysio::ReadStatus::Failed ? errno : 0;
        chunk.resize(had + (status == sysio::ReadStatus::Data ? got : 0));
        if (status != sysio::ReadStatus::Data) return status;
        bytesRead_ += got;
        if (got < kStandardInputReadSize && sizeLeft_ != 0 && bytesRead_ >= sizeLeft_)
            atSize_ = true;
        return sysio::ReadStatus::Data;
    }
    void giveBack(std::string_view unread) override { givenBack_.insert(0, unread); }
    int failureReason() const override { return failure_; }
    bool allGiven() const override { return atSize_ && givenBack_.empty(); }

  private:
    static constexpr int kStandardInputFd = 0;
    std::string givenBack_;
    int failure_ = 0;
    bool sizeLooked_ = false;
    std::uint64_t sizeLeft_ = 0; // of a regular file at the first read; 0: not known
    std::uint64_t bytesRead_ = 0;
    bool atSize_ = false;
};

// Remarks and errors on standard error, each on a line of its own: the progress line, when
// one is shown, is erased first (the next update draws it again below).
class StandardError : public Remarks {
  public:
    explicit StandardError(ProgressLine* progress = nullptr) : progress_(progress) {}
    void line(std::string_view text) override {
        if (progress_ != nullptr) progress_->erase();
        writeErrorLine(text);
    }

  private:
    ProgressLine* progress_;
};

constexpr int kStandardErrorFd = 2;

// The progress line on standard error, a terminal.
class ProgressOnStandardError final : public ProgressOutput {
  public:
    void put(std::string_view text, std::size_t cells) override { line_.put(text, cells); }
    std::size_t width() override { return line_.width(); }
    bool mayDraw() override { return line_.mayDraw(); }
    bool isStandardInput() override { return line_.isStandardInput(); }
    bool takeGone() override { return line_.takeGone(); }

  private:
    console::StatusLine line_{kStandardErrorFd};
};

// Standard output for what the command line writes as it is: the csv and json forms, the
// usage text and the version, through the report session's output, as the text form. The
// first failed write ends the run (console::OutputFailed).
class StandardOutput : public ReportSink {
  public:
    void put(std::string_view text) override { console::writeFormText(text); }
    void putRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                char escape, console::DataEncoding encoding, std::string_view after) override {
        console::writeFormRow(before, bytes, escaped, escape, encoding, after);
    }
    void finish() { console::flush(); }
};

// With --per-city one row per city in place of the list; the totals are the list's all
// the same.
void writeReports(TLista& L, ReportFormat format, bool perCity) {
    std::vector<CityRow> rows;
    if (perCity) rows = sumPerCity(L); // a shortage is the run's (program.cpp)
    if (format == ReportFormat::Text) {
        if (perCity) {
            showReportsPerCity(L, rows);
        } else {
            showReports(L);
        }
        console::flush(); // before the session goes, so that a failure is still reported
        return;
    }
    StandardOutput out;
    if (format == ReportFormat::Csv) {
        perCity ? writeCsv(rows, out) : writeCsv(L, out);
    } else {
        perCity ? writeJson(rows, out) : writeJson(L, out);
    }
    out.finish();
}

// The system's reason for a failure, in the C library's words (batch mode never sets a
// locale, so they are the C locale's).
std::string systemReason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

std::string remark(std::string_view name, std::string_view why) {
    return shownName(name) + console::dataAsUtf8(kMissingOrEmptyRemark, kAsGiven) + " (" +
           std::string(why) + ")";
}

// The counts of the progress line: the files merged whole, and what the reader has read
// of the one it reads.
class FileProgress final : public BlockObserver {
  public:
    FileProgress(ProgressLine& line, std::size_t files) : line_(line) { done_.files = files; }
    void blockRead(const DataFile& F) override { show(F.recordsRead, F.bytesRead); }
    void fileStarts(std::string_view name) {
        line_.readingStandardInput(name == kStandardInputName);
    }
    void fileDone(const DataFile& F) {
        line_.readingStandardInput(false);
        done_.records += F.recordsRead;
        done_.bytes += F.bytesRead;
        ++done_.filesDone;
        show(0, 0);
    }

  private:
    void show(std::uint64_t records, std::uint64_t bytes) {
        ProgressCounts counts = done_;
        counts.records += records;
        counts.bytes += bytes;
        line_.update(counts, ProgressClock::now());
    }
    ProgressLine& line_;
    ProgressCounts done_;
};

// Whether the open failed for want of a descriptor.
bool noDescriptorLeft(const DataFile& F) {
    return F.pendingError == kFileNotFound &&
           (F.failure.systemError == EMFILE || F.failure.systemError == ENFILE);
}

// File i of the command line, from what was read ahead of it or by its name. A thread may
// hold the descriptor the open needed, which a run without threads would have had: then the
// threads are stopped, and the rest of the files are read in their turn.
void openInTurn(DataFile& F, std::size_t i, std::string_view FN, InputSource& standardInput,
                std::optional<ReadAhead>& ahead) {
    if (ahead && ahead->open(i, F)) return;
    openDataFile(F, FN, standardInput);
    if (ahead && noDescriptorLeft(F) && ahead->stopThreads()) openDataFile(F, FN, standardInput);
}

// What the merge of the files carries from one file to the next.
struct FilesMerge {
    TLista& L;
    InputSource& standardInput;
    Remarks& remarks;
    const MergeOptions& options;
    WaitingRecords waiting; // records of the files merged so far, not yet in the list
    std::optional<ReadAhead> ahead;
};

// File i of the names, `name`, merged into the list in its turn through F, or its remark
// made. Returns whether it is missing: it does not open, or cannot be a data file.
bool mergeInTurn(FilesMerge& merge, std::size_t i, const std::string& name, DataFile& F) {
    if (merge.options.list != nullptr) {
        if (const std::string error = listedNameError(*merge.options.list, i, name);
            !error.empty()) {
            merge.remarks.line(error);
            return true;
        }
    }
    if (name.empty()) {
        merge.remarks.line(remark(name, systemReason(ENOENT)));
        return true;
    }
    // The dialogue opens standard input for an empty name; here "-" does.
    const std::string_view FN = name == kStandardInputName ? "" : std::string_view(name);
    const auto open = [&] { openInTurn(F, i, FN, merge.standardInput, merge.ahead); };
    switch (openForMerge(name, F, open)) {
    case FileHolds::NoFile:
        merge.remarks.line(remark(name, systemReason(F.failure.systemError)));
        return true;
    case FileHolds::NoRecords:
        if (!merge.options.quiet) merge.remarks.line(remark(name, "nincs benne adat"));
        return false;
    case FileHolds::Records:
        break;
    }
    try {
        HozzaMasol(merge.L, name, F, merge.waiting);
    } catch (MergeStop& stop) {
        // The line of the record no memory was left for: the reader's.
        if (stop.failure.line == 0) stop.failure.line = currentLine(F);
        throw;
    }
    return false;
}

int runBatch(TLista& L, const CommandLine& line) {
    // "-" is read and the reports are written as bytes.
    console::Session session(console::Session::Mode::Report);
    DescriptorInput standardInput;
    // The list's names after the command line's, read before anything is merged.
    std::vector<std::string> listed;
    const std::vector<std::string>* files = &line.files;
    std::optional<ListedFiles> list;
    if (line.filesFrom) {
        std::string bytes;
        if (const int error = readList(*line.filesFrom, standardInput, bytes); error != 0) {
            StandardError{}.line(shownName(*line.filesFrom) +
                                 ": a fájlnevek listája nem olvasható: " + systemReason(error));
            return 2;
        }
        listed = line.files;
        list.emplace(ListedFiles{*line.filesFrom, listed.size()});
        appendListedNames(bytes, listed);
        files = &listed;
    }
    std::optional<ProgressOnStandardError> terminal;
    std::optional<ProgressLine> progress;
    if (!line.quiet && sysio::isTerminal(kStandardErrorFd))
        progress.emplace(terminal.emplace(), ProgressClock::now());
    ProgressLine* const shown = progress ? &*progress : nullptr;
    StandardError remarks(shown);
    bool fileMissing;
    try {
        fileMissing = mergeFiles(
            L, *files, standardInput, remarks,
            {line.quiet, shown, readAheadThreads(), list ? &*list : nullptr, partHelpers()});
    } catch (const MergeStop& stop) {
        // The list is never shown after a stop; a stop for want of memory needs some back
        // for its line.
        if (stop.kind == MergeStop::Kind::NoMemory) Ures(L);
        remarks.line(stopMessage(stop));
        return 1;
    }
    progress.reset(); // erased before the reports, which may go to the same terminal
    writeReports(L, line.format, line.perCity);
    return fileMissing ? 1 : 0;
}

// The usage text or the version: bytes as they are, on standard output.
void writeOut(std::string_view text) {
    console::Session session(console::Session::Mode::Report);
    StandardOutput out;
    out.put(text);
    out.finish();
}

} // namespace

bool mergeFiles(TLista& L, const std::vector<std::string>& files, InputSource& standardInput,
                Remarks& remarks, const MergeOptions& options) {
    bool fileMissing = false;
    Ures(L);
    std::optional<FileProgress> progress;
    if (options.progress != nullptr) progress.emplace(*options.progress, files.size());
    FilesMerge merge{L, standardInput, remarks, options, {}, std::nullopt};
    merge.waiting.helpers = options.partHelpers;
    if (options.readAheadThreads != 0 && files.size() > 1) {
        try {
            merge.ahead.emplace(files, options.readAheadThreads);
        } catch (const std::bad_alloc&) {
            // Without memory to read ahead, the merge reads every file in its turn.
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        DataFile F;
        F.observer = progress ? &*progress : nullptr;
        if (progress) progress->fileStarts(name);
        if (mergeInTurn(merge, i, name, F)) fileMissing = true;
        if (progress) progress->fileDone(F);
        closeDataFile(F);
    }
    handOverWaiting(L, merge.waiting);
    return fileMissing;
}

std::string stopMessage(const MergeStop& stop) {
    const ReadFailure& failure = stop.failure;
    std::string text = console::dataAsUtf8(stop.FN, kAsGiven) + ":" + std::to_string(failure.line) +
                       console::dataAsUtf8(stopText(stop), kAsGiven);
    if (stop.kind == MergeStop::Kind::NoMemory) return text;
    text += ": ";
    if (failure.error == kInvalidNumber) {
        text += "érvénytelen szám: „" +
                console::dataAsUtf8(std::string_view(failure.token, failure.tokenLength),
                                    shownAs(failure.tokenEncoding)) +
                "”";
    } else {
        text += systemReason(failure.systemError);
    }
    return text;
}

std::string usageErrorMessage(const CommandLine& line) {
    return console::dataAsUtf8(line.error, kAsGiven);
}

int runCommandLine(const CommandLine& line, TLista& L) {
    switch (line.action) {
    case Action::Dialogue:
        break;
    case Action::Batch:
        return runBatch(L, line);
    case Action::Help:
        writeOut(usageText());
        return 0;
    case Action::Version:
        writeOut("tally " + std::string(kTallyVersion) + "\n");
        return 0;
    case Action::UsageError: {
        const std::string message = usageErrorMessage(line);
        writeErrorLine(message, {usageLine(), helpPointer()});
        return 2;
    }
    }
    throw std::logic_error("the dialogue is not run from the command line");
}

} // namespace tally
