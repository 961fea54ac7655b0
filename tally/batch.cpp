#include "tally/batch.h"

#include <cerrno>
#include <cstdio>

#include "console/console.h"
#include "console/file_io.h"
#include "console/session.h"
#include "tally/merge.h"
#include "tally/program_end.h"
#include "tally/reports.h"
#include "tally/texts.h"

namespace tally {

namespace {

class StopAsRemark : public MergeStop {
  public:
    explicit StopAsRemark(Remarks& remarks) : remarks_(remarks) {}
    void report(std::string_view FN, std::string_view text) override {
        remarks_.line(console::dataAsUtf8(FN) + console::dataAsUtf8(text));
    }

  private:
    Remarks& remarks_;
};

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

// The csv and json forms on standard output.
class StandardOutput : public ReportSink {
  public:
    // The first failed write ends the run, as on the console.
    void put(std::string_view text) override {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            throw console::OutputFailed(errno);
    }
    void finish() {
        if (std::fflush(stdout) != 0) throw console::OutputFailed(errno);
    }
};

void writeReports(TLista& L, ReportFormat format) {
    if (format == ReportFormat::Text) {
        B(L);
        C(L);
        D(L);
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

} // namespace

MergeOutcome mergeFiles(TLista& L, const std::vector<std::string>& files,
                        InputSource& standardInput, Remarks& remarks) {
    MergeOutcome outcome;
    StopAsRemark stop(remarks);
    Ures(L);
    try {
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
                if (!opened) outcome.fileMissing = true;
            } else {
                HozzaMasol(L, name, F, stop);
            }
            closeDataFile(F);
        }
    } catch (const ProgramEnd&) {
        outcome.stopped = true;
    }
    return outcome;
}

int runBatch(TLista& L, const std::vector<std::string>& files, ReportFormat format) {
    // "-" is read and the reports are written as bytes.
    console::Session session(console::Session::Mode::Report);
    DescriptorInput standardInput;
    StandardError remarks;
    const MergeOutcome merged = mergeFiles(L, files, standardInput, remarks);
    if (merged.stopped) return 1;
    writeReports(L, format);
    return merged.fileMissing ? 1 : 0;
}

} // namespace tally
