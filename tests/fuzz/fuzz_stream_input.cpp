// Stream mode's input: line input, key waits, standard input as a data file and what is
// given back to it, over one input of arbitrary bytes (lines of any length, CR, byte 26,
// no line end at the end) read in pieces of sizes the fuzzer picks, with a failing read
// at an offset it picks (read_plan.h).
//
// The reference is the rule for stream mode, kept apart: line input takes the next line
// up to its line feed (a CR just before it dropped), keeps its first 254 characters (a
// valid UTF-8 sequence is one) and echoes them with a line feed; at the end of the input
// it gives what is left, possibly nothing. A key wait takes the next line and answers its
// first byte, 13 for an empty line and at the end. Standard input as data gives, in one
// piece, everything read from the descriptor and not taken yet (reading once when nothing
// is), the end when nothing is left, a failure at the failing read; what is given back
// is read again first. The echo goes out as the display model (support/oracle_display.h)
// says, the cursor moves as its window says.
//
// What a failing read means to line input and key waits is the console's to decide (the
// run ends there); the script stops before an operation the reference says would meet
// it, and after standard input as data gave the failure (the merge stops there).
//
// Input: a byte of flags (bit 0: a read fails), a byte of read sizes, a word for the
// offset of the failing read, a word for the length of the input, the input, then one
// byte per operation: bits 0..1 line input, key wait, standard input, give back; bits
// 2..7 how many bytes of the last piece of standard input to give back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/src/backend.h"
#include "console/src/stream_backend.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "read_plan.h"
#include "support/oracle_display.h"

namespace {

constexpr std::size_t kPieceSizes[8] = {1, 2, 3, 7, 64, 255, 4096, 1 << 20};
constexpr std::size_t kMaxLine = 254;

// The input as the reference reads it: bytes before the failing read; the first read
// past them fails, the later ones find the end.
class InputModel {
  public:
    InputModel(std::string_view input, std::optional<std::size_t> failAt)
        : input_(input), failAt_(failAt),
          end_(failAt ? std::min(*failAt, input.size()) : input.size()) {}

    // Whether taking the next line would need a read past the failing one.
    bool lineMeetsFailure() const {
        if (!failAt_ || failed_) return false;
        const std::size_t nl = input_.find('\n', pos_);
        return nl == std::string_view::npos || nl >= end_;
    }
    std::string takeLine() {
        const std::size_t nl = input_.find('\n', pos_);
        if (nl == std::string_view::npos || nl >= end_) {
            const std::string rest(input_.substr(pos_, end_ - pos_));
            pos_ = end_;
            return rest;
        }
        std::string line(input_.substr(pos_, nl - pos_));
        pos_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    std::string readLine() {
        std::string line = takeLine();
        std::size_t at = 0;
        for (std::size_t kept = 0; at < line.size() && kept < kMaxLine; ++kept)
            at += std::max<std::size_t>(oracle::utf8At(line, at).length, 1);
        line.resize(at);
        return line;
    }
    std::uint8_t waitKey() {
        const std::string line = takeLine();
        return line.empty() ? 13 : static_cast<std::uint8_t>(line[0]);
    }

    // Standard input as data, given how far the descriptor has been read (`handedOut`
    // before the call, `after` once it returned).
    sysio::ReadStatus expectedResult(std::size_t handedOut) {
        if (pos_ < handedOut || pos_ < end_) return sysio::ReadStatus::Data;
        if (failAt_ && !failed_) {
            failed_ = true;
            return sysio::ReadStatus::Failed;
        }
        return sysio::ReadStatus::End;
    }
    std::string_view dataUpTo(std::size_t after) const { return input_.substr(pos_, after - pos_); }
    void take(std::size_t after) { pos_ = after; }
    void giveBack(std::size_t n) { pos_ -= n; }

  private:
    std::string_view input_;
    std::optional<std::size_t> failAt_;
    std::size_t end_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t sizes = in.byte();
    const std::uint16_t fail = in.word();
    const std::string_view input = in.bytes(in.word() % 8192);
    std::optional<std::size_t> failAt;
    if (flags & 1) failAt = fail % (input.size() + 1);

    static const MemoryFile inputFile, outputFile;
    inputFile.fill(input);
    outputFile.fill("");
    fuzz::clearReadPlans();
    const int plan = fuzz::planReads(
        inputFile.fd(), {{kPieceSizes[sizes & 7], kPieceSizes[(sizes >> 3) & 7]}, failAt});

    InputModel model(input, failAt);
    oracle::Window cursor(console::kDefaultWidth, console::kDefaultHeight, false);
    std::string expectedOutput;
    {
        console::StreamBackend stream(inputFile.fd(), outputFile.fd());
        console::InstalledBackend installed(stream);
        std::string lastPiece;
        while (!in.empty()) {
            const std::uint8_t op = in.byte();
            const std::size_t handedOut = fuzz::bytesHandedOut(plan);
            switch (op & 3) {
            case 0: {
                if (model.lineMeetsFailure()) break;
                const std::string want = model.readLine();
                FUZZ_REQUIRE(console::readLine() == want);
                cursor.write(want + "\r\n");
                expectedOutput += oracle::streamText(want + "\r\n");
                FUZZ_REQUIRE(stream.screen.x == cursor.x() && stream.screen.y == cursor.y());
                lastPiece.clear();
                continue;
            }
            case 1:
                if (model.lineMeetsFailure()) break;
                FUZZ_REQUIRE(console::waitKey() == model.waitKey());
                lastPiece.clear();
                continue;
            case 2: {
                const sysio::ReadStatus want = model.expectedResult(handedOut);
                std::string chunk = "before";
                const sysio::ReadStatus got = console::readStandardInput(chunk);
                FUZZ_REQUIRE(got == want);
                FUZZ_REQUIRE(chunk.starts_with("before")); // appended to, never replaced
                chunk.erase(0, 6);
                if (got == sysio::ReadStatus::Data) {
                    const std::size_t after = fuzz::bytesHandedOut(plan);
                    FUZZ_REQUIRE(!chunk.empty() && chunk == model.dataUpTo(after));
                    model.take(after);
                } else {
                    FUZZ_REQUIRE(chunk.empty());
                }
                lastPiece = chunk;
                if (got == sysio::ReadStatus::Failed) break; // a read error ends the run
                continue;
            }
            default: {
                const std::size_t n = std::min<std::size_t>(op >> 2, lastPiece.size());
                console::giveBackStandardInput(
                    std::string_view(lastPiece).substr(lastPiece.size() - n));
                model.giveBack(n);
                lastPiece.resize(lastPiece.size() - n);
                continue;
            }
            }
            break; // the run ends: a read failed, or the next operation would meet it
        }
    }
    fuzz::clearReadPlans();
    FUZZ_REQUIRE(outputFile.contents() == expectedOutput);
    return 0;
}
