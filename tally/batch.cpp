#include "tally/batch.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "console/console.h"
#include "console/file_io.h"
#include "console/session.h"
#include "tally/merge.h"
#include "tally/report_formats.h"
#include "tally/reports.h"
#include "tally/texts.h"
#include "tally_version.h"

namespace tally {

namespace {

using Action = CommandLine::Action;

// Standard input as data, straight from its descriptor.
class DescriptorInput : public InputSource {
  public:
    Result read(std::string& chunk) override {
        constexpr std::size_t kPiece = 64 * 1024;
        const std::size_t had = chunk.size();
        chunk.resize(had + kPiece);
        std::size_t got = 0;
        const console::ReadStatus status =
            console::readFile(kStandardInputFd, chunk.data() + had, kPiece, got);
        chunk.resize(had + (status == console::ReadStatus::Data ? got : 0));
        if (status == console::ReadStatus::Failed) return Result::Error;
        return status == console::ReadStatus::End ? Result::End : Result::Data;
    }
    // Batch mode reads no answers: what follows an end-of-data mark is left unread.
    void giveBack(std::string_view) override {}

  private:
    static constexpr int kStandardInputFd = 0;
};

class StandardError : public Remarks {
  public:
    void line(std::string_view text) override {
        std::string whole = "tally: ";
        whole += text;
        whole += '\n';
        std::fwrite(whole.data(), 1, whole.size(), stderr);
    }
};

// Standard output for what the command line writes as it is: the csv and json forms, the
// usage text and the version, through the report session's output, as the text form. The
// first failed write ends the run (console::OutputFailed).
class StandardOutput : public ReportSink {
  public:
    void put(std::string_view text) override { console::writeFormText(text); }
    void putData(std::string_view bytes, std::string_view escaped, char escape) override {
        console::writeFormData(bytes, escaped, escape);
    }
    void finish() { console::flush(); }
};

void writeReports(TLista& L, ReportFormat format) {
    if (format == ReportFormat::Text) {
        Figures figures;
        B(L, figures);
        C(L, figures.sum);
        D(L, figures.most);
        console::flush(); // before the session goes, so that a failure is still reported
        return;
    }
    StandardOutput out;
    if (format == ReportFormat::Csv) {
        writeCsv(L, out);
    } else {
        writeJson(L, out);
    }
    out.finish();
}

int runBatch(TLista& L, const std::vector<std::string>& files, ReportFormat format) {
    // "-" is read and the reports are written as bytes.
    console::Session session(console::Session::Mode::Report);
    DescriptorInput standardInput;
    StandardError remarks;
    bool fileMissing;
    try {
        fileMissing = mergeFiles(L, files, standardInput, remarks);
    } catch (const MergeStop& stop) {
        // The list is never shown after a stop; a stop for want of memory needs some back
        // for its line.
        if (stop.text == kNincsEleg) Ures(L);
        remarks.line(console::dataAsUtf8(stop.FN) + console::dataAsUtf8(stop.text));
        return 1;
    }
    writeReports(L, format);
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
                Remarks& remarks) {
    bool fileMissing = false;
    Ures(L);
    for (const std::string& name : files) {
        // The dialogue opens standard input for an empty name; here "-" does.
        const std::string_view FN = name == kStandardInputName ? "" : std::string_view(name);
        DataFile F;
        bool opened = false;
        if (!name.empty()) {
            openDataFile(F, FN, standardInput);
            opened = fetchError(F) == kNoError;
        }
        if (!opened || atEndOfData(F)) {
            remarks.line(console::dataAsUtf8(name) + console::dataAsUtf8(kUresVagyNemLetezo));
            if (!opened) fileMissing = true;
        } else {
            HozzaMasol(L, name, F);
        }
        closeDataFile(F);
    }
    return fileMissing;
}

int runCommandLine(const CommandLine& line, TLista& L) {
    switch (line.action) {
    case Action::Dialogue:
        break;
    case Action::Batch:
        return runBatch(L, line.files, line.format);
    case Action::Help:
        writeOut(usageText());
        return 0;
    case Action::Version:
        writeOut("tally " + std::string(kTallyVersion) + "\n");
        return 0;
    case Action::UsageError: {
        const std::string message = "tally: " + line.error + "\n" + std::string(usageLine());
        std::fwrite(message.data(), 1, message.size(), stderr);
        return 2;
    }
    }
    throw std::logic_error("the dialogue is not run from the command line");
}

} // namespace tally
