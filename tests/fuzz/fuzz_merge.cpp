// Record reading and the sorted merge over one to three data files whose bytes come from
// memory, in pieces of sizes the fuzzer picks, with a failing read where it picks; with
// the settings byte also a small reading block (which then grows for larger pieces), small
// pieces of waiting records (so that a few KiB fill them), sources that tell when they have
// given everything (as a file read ahead does: the file then waits whole, with the files
// before it), and a heap that refuses a request, or every one from some request on.
//
// Input: a layout byte (bits 0..1: 1..3 files; bit 2: all of them are standard input, one
// after another, each ending at byte 26; bit 3: reads may fail; bit 4: the settings byte
// follows), the settings byte (bits 0..2: the block; bits 3..5: the records of a piece; bit
// 6: the sources tell their end; bit 7: the heap refuses, and a word follows: bits 0..6
// the requests given first, bit 15 only one refused), then for each source a byte
// choosing its read sizes, with bit 3 set a word choosing the offset of the failing read,
// and but for the last source a word choosing its length; the rest is the bytes. With the
// settings byte the files are opened and merged as the dialogue and batch mode do: records
// that wait go on waiting across files, and go to the list after the last one.
//
// The reference reads each file by the reading rules (support/oracle_data.h), not by the
// reader's code, and builds the list in its own name order, equal names later first, each
// city in its file's encoding (UTF-8 when the file is valid UTF-8 up to its end or mark,
// code page 852 otherwise; for a file that stopped, as the bytes read of it tell, all of
// them when the source had given everything). The merge must stop exactly when the
// reference stops (with the line, and the invalid number in the encoding it gives or the
// reason), or for want of memory, only when the heap refused, at the file the reference
// stops at or before it; a refusal that the merge gets over changes nothing, and one for
// the node of a record whose read fails leaves that read error the stop. The list is
// then read as the reports read it (its waiting runs merged on the first read): well
// formed, in name order, holding what the reference holds, the records read before a stop
// too, and giving the reference's totals and maxima; after a stop for want of memory,
// records of the reference only (the stopped file's in either encoding: the bytes read last
// may not have reached the reader). A file read as standard input must give back exactly
// what it read past its mark, so the next one starts right after it.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "support/merge_one_file.h"
#include "support/oracle_data.h"
#include "support/refusing_heap.h"
#include "tally/merge/merge.h"
#include "tally/reader/datafile.h"
#include "tally/reader/format.h"
#include "tally/reports/reports.h"
#include "tally/reports/walk.h"
#include "tally/texts.h"

using namespace tally;

namespace {

constexpr std::size_t kPieceSizes[8] = {1, 2, 3, 7, 64, 255, 4096, 1 << 20};
// Bytes asked for by one read, which make the reading block: the program's, or small ones
// that pieces outgrow.
constexpr std::size_t kReadSizes[8] = {kBlockSize, 1, 2, 5, 16, 64, 255, 1024};
// Records of a piece of waiting records: the program's, or a few.
constexpr std::size_t kPieceRecords[8] = {NameSortedRecords::kMostRecords, 1, 2, 3, 5, 8, 33, 100};

// A source of bytes as standard input gives them: pieces of the chosen sizes, or a line
// at a time; a failing read at the chosen offset. One that tells its end says when it has
// given everything it holds (never while a failing read is still to come).
class MemorySource final : public InputSource {
  public:
    MemorySource(std::string_view bytes, std::uint8_t sizes, std::optional<std::size_t> failAt,
                 bool tellsEnd)
        : bytes_(bytes), failAt_(failAt),
          byLine_(sizes == 0), sizes_{kPieceSizes[sizes & 7], kPieceSizes[(sizes >> 3) & 7]},
          tellsEnd_(tellsEnd) {}

    sysio::ReadStatus read(std::string& chunk) override {
        if (failAt_ && pos_ >= *failAt_) return sysio::ReadStatus::Failed; // as EIO would

        const std::size_t end = failAt_ ? *failAt_ : bytes_.size();
        if (pos_ >= end) {
            endSeen_ = true;
            return sysio::ReadStatus::End;
        }
        std::size_t n = sizes_[reads_++ % 2];
        if (byLine_) n = bytes_.substr(pos_, end - pos_).find('\n') + 1; // npos + 1 is 0
        if (n == 0 || n > end - pos_) n = end - pos_;
        chunk.append(bytes_.substr(pos_, n)); // may throw for want of memory: nothing given
        pos_ += n;
        return sysio::ReadStatus::Data;
    }
    // Only what was read last can come back, and it is read again next.
    int failureReason() const override { return EIO; }
    void giveBack(std::string_view unread) override {
        FUZZ_REQUIRE(unread.size() <= pos_);
        FUZZ_REQUIRE(bytes_.substr(pos_ - unread.size(), unread.size()) == unread);
        pos_ -= unread.size();
    }
    bool allGiven() const override { return tellsEnd_ && !failAt_ && pos_ == bytes_.size(); }
    std::size_t position() const { return pos_; }
    // Whether a read found the end: the reader then knows the bytes it was given are all.
    bool endSeen() const { return endSeen_; }

  private:
    std::string_view bytes_;
    std::optional<std::size_t> failAt_;
    bool byLine_;
    std::size_t sizes_[2];
    bool tellsEnd_;
    bool endSeen_ = false;
    std::size_t reads_ = 0;
    std::size_t pos_ = 0;
};

struct Source {
    std::string_view bytes;
    std::uint8_t sizes = 0;
    std::optional<std::size_t> failAt;
};

struct Layout {
    int files = 1;
    bool shared = false; // every file is standard input, one after another
    std::vector<Source> sources;
    // The settings byte: the files merged as the program merges them, with these.
    bool settings = false;
    std::size_t readSize = kBlockSize;
    std::size_t pieceRecords = NameSortedRecords::kMostRecords;
    bool tellsEnd = false;
    // The heap refuses after this many requests, once or from then on.
    std::optional<std::pair<std::size_t, bool>> refusal;
};

Layout layoutOf(FuzzInput& in) {
    Layout l;
    const std::uint8_t head = in.byte();
    l.files = 1 + (head & 3) % 3;
    l.shared = (head & 4) != 0;
    const bool faults = (head & 8) != 0;
    l.settings = (head & 16) != 0;
    if (l.settings) {
        const std::uint8_t settings = in.byte();
        l.readSize = kReadSizes[settings & 7];
        l.pieceRecords = kPieceRecords[(settings >> 3) & 7];
        l.tellsEnd = (settings & 64) != 0;
        if (settings & 128) {
            const std::uint16_t refusal = in.word();
            l.refusal = {refusal & 0x7F, (refusal & 0x8000) != 0};
        }
    }
    const int sources = l.shared ? 1 : l.files;
    struct Choice {
        std::uint8_t sizes;
        std::uint16_t fail, length;
    };
    std::vector<Choice> choices;
    for (int i = 0; i < sources; ++i) {
        Choice c{in.byte(), faults ? in.word() : std::uint16_t(0xFFFF), 0};
        if (i + 1 < sources) c.length = in.word();
        choices.push_back(c);
    }
    for (int i = 0; i < sources; ++i) {
        Source s;
        s.sizes = choices[static_cast<std::size_t>(i)].sizes;
        s.bytes = i + 1 < sources ? in.bytes(choices[static_cast<std::size_t>(i)].length % 2048)
                                  : in.rest();
        if (faults) s.failAt = choices[static_cast<std::size_t>(i)].fail % (s.bytes.size() + 1);
        l.sources.push_back(s);
    }
    return l;
}

// What the reference expects of the whole run.
struct Expected {
    bool stops = false;
    int stopFile = 0;      // the file that stops
    oracle::FileRead stop; // the read that stopped
    std::vector<oracle::Record> list;
    std::vector<std::size_t> nextStart; // shared: where the source stands after each file
    // Every record of each file, in its file's encoding (for a file that stopped, as far as
    // the reader knows it).
    std::vector<std::vector<oracle::Record>> records;
};

// stoppedAs: the encoding of the names of a file that stopped, which depends on how far
// the reader read it.
Expected expectedOf(const Layout& l, oracle::Encoding stoppedAs = oracle::Encoding::Utf8) {
    Expected e;
    oracle::MergedList list;
    std::size_t start = 0; // shared: where the next file begins in the one source
    for (int i = 0; i < l.files && !e.stops; ++i) {
        const Source& s = l.sources[l.shared ? 0 : static_cast<std::size_t>(i)];
        std::string_view bytes = s.bytes.substr(l.shared ? std::min(start, s.bytes.size()) : 0);
        const std::size_t offset = l.shared ? std::min(start, s.bytes.size()) : 0;
        bool faultAfter = false;
        if (s.failAt && *s.failAt >= offset) {
            bytes = bytes.substr(0, *s.failAt - offset);
            faultAfter = true;
        }
        oracle::FileRead r = oracle::readByRules(bytes, faultAfter);
        e.stops = r.failed();
        if (e.stops) oracle::setEncoding(r, stoppedAs);
        if (!r.empty()) list.add(r.records);
        e.records.push_back(r.records);
        if (e.stops) {
            e.stop = r;
            e.stopFile = i;
        }
        if (l.shared) {
            start = r.end == oracle::DataEnd::Mark ? offset + r.markAt + 1 : s.bytes.size();
            e.nextStart.push_back(start);
        }
    }
    e.list = list.elements();
    return e;
}

oracle::Encoding asOracle(NameEncoding k) {
    return k == NameEncoding::CodePage852 ? oracle::Encoding::CodePage852 : oracle::Encoding::Utf8;
}

// The list from its head: links both ways, the count, the cursor on a node of the list,
// names of at most 30 bytes, ascending order.
std::vector<TElem> checkedContents(const TLista& L) {
    std::vector<TElem> seen;
    TMut previous = Sehova;
    bool cursorFound = L.Akt == Sehova;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov) {
        FUZZ_REQUIRE(p->Elo == previous);
        FUZZ_REQUIRE(p->Ertek.Varos.length <= kCityNameMax);
        if (previous != Sehova)
            FUZZ_REQUIRE(
                !oracle::nameBefore(bytesOf(p->Ertek.Varos), bytesOf(previous->Ertek.Varos)));
        if (p == L.Akt) cursorFound = true;
        seen.push_back(p->Ertek);
        FUZZ_REQUIRE(static_cast<std::int64_t>(seen.size()) <= L.Db);
        previous = p;
    }
    FUZZ_REQUIRE(L.Db == static_cast<std::int64_t>(seen.size()));
    FUZZ_REQUIRE(cursorFound);
    return seen;
}

using RecordKey = std::tuple<std::string, std::int32_t, std::int32_t, oracle::Encoding>;

RecordKey keyOf(const oracle::Record& r) {
    return {r.city, r.loki, r.livi, r.encoding};
}

// After a stop for want of memory: the list holds records of the files up to the one that
// stopped, each at most as often as they hold it, in their files' encodings, those of the
// stopped file all in one of the two.
void checkRecordsOfTheReference(const std::vector<TElem>& merged, const Expected& e,
                                int stoppedFile) {
    std::vector<RecordKey> got;
    for (const TElem& m : merged)
        got.push_back({std::string(bytesOf(m.Varos)), m.Loki, m.Livi, asOracle(m.Varos.encoding)});
    std::sort(got.begin(), got.end());
    const auto allowedWith = [&](oracle::Encoding stoppedAs) {
        std::vector<RecordKey> allowed;
        for (int i = 0; i <= stoppedFile && i < static_cast<int>(e.records.size()); ++i) {
            for (oracle::Record r : e.records[static_cast<std::size_t>(i)]) {
                if (i == stoppedFile) r.encoding = stoppedAs;
                allowed.push_back(keyOf(r));
            }
        }
        std::sort(allowed.begin(), allowed.end());
        return std::includes(allowed.begin(), allowed.end(), got.begin(), got.end());
    };
    FUZZ_REQUIRE(allowedWith(oracle::Encoding::Utf8) || allowedWith(oracle::Encoding::CodePage852));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Layout layout = layoutOf(in);
    const Expected expected = expectedOf(layout);

    std::vector<MemorySource> sources;
    for (const Source& s : layout.sources)
        sources.emplace_back(s.bytes, s.sizes, s.failAt, layout.tellsEnd);
    TLista L;
    Ures(L);
    WaitingRecords waiting; // with the settings: across the files, as the program keeps them
    waiting.pieceRecords = layout.pieceRecords;
    std::optional<MergeStop> stop;
    int stoppedFile = 0;
    std::string_view stoppedFileRead; // the bytes handed to the file that stopped
    bool stoppedFileWhole = false;    // and whether they are all it holds
    bool refused = false;
    {
        // Only the program's own requests meet the refusal.
        std::optional<support::HeapRunsOutAfter> runsOut;
        std::optional<support::HeapRefusesOnce> refusesOnce;
        if (layout.refusal && layout.refusal->second) refusesOnce.emplace(layout.refusal->first);
        if (layout.refusal && !layout.refusal->second) runsOut.emplace(layout.refusal->first);
        const std::size_t refusalsBefore = support::heapRefusals();
        for (int i = 0; i < layout.files && !stop; ++i) {
            MemorySource& source = sources[layout.shared ? 0 : static_cast<std::size_t>(i)];
            const std::string_view sourceBytes =
                layout.sources[layout.shared ? 0 : static_cast<std::size_t>(i)].bytes;
            const std::size_t fileStart = source.position();
            DataFile F;
            try {
                // As the dialogue and batch mode do: only a file that holds data is merged.
                if (!layout.settings) {
                    openDataFile(F, "", source); // an empty name: standard input
                    FUZZ_REQUIRE(fetchError(F) == kNoError);
                    if (!atEndOfData(F)) support::mergeOneFile(L, "f", F);
                } else if (openForMerge("f", F, [&] {
                               openDataFile(F, "", source, layout.readSize);
                           }) == FileHolds::Records) {
                    HozzaMasol(L, "f", F, waiting);
                }
            } catch (const MergeStop& s) {
                stop = s;
                stoppedFile = i;
                stoppedFileRead = sourceBytes.substr(fileStart, source.position() - fileStart);
                stoppedFileWhole = source.endSeen() || source.allGiven();
                break;
            }
            FUZZ_REQUIRE(atEndOfData(F)); // the merge read the whole file
            closeDataFile(F);
            if (layout.shared)
                FUZZ_REQUIRE(source.position() == expected.nextStart[static_cast<std::size_t>(i)]);
        }
        // As the program does after its last file; after a stop the list is never shown,
        // and a stop within the merge of a file has handed over what waited.
        if (!stop) handOverWaiting(L, waiting);
        refused = support::heapRefusals() != refusalsBefore;
    }

    const bool outOfMemory = stop && stop->kind == MergeStop::Kind::NoMemory;
    if (stop) {
        FUZZ_REQUIRE(stop->FN == "f");
    }
    if (outOfMemory) {
        // Only when memory was refused, and never after the file the reference stops at.
        FUZZ_REQUIRE(refused);
        FUZZ_REQUIRE(!expected.stops || stoppedFile <= expected.stopFile);
    } else if (stop) {
        FUZZ_REQUIRE(expected.stops && stoppedFile == expected.stopFile);
        // What the reader recorded: the line of the invalid number and the number as it
        // stands, or the line where the failed read would have begun and the reason.
        const ReadFailure& failure = stop->failure;
        FUZZ_REQUIRE(failure.line == expected.stop.errorLine);
        if (expected.stop.end == oracle::DataEnd::InvalidNumber) {
            FUZZ_REQUIRE(failure.error == kInvalidNumber);
            FUZZ_REQUIRE(std::string_view(failure.token, failure.tokenLength) ==
                         expected.stop.badToken);
            // The number is shown in the encoding the bytes read so far tell.
            FUZZ_REQUIRE(
                asOracle(failure.tokenEncoding) ==
                oracle::encodingOf(stoppedFileRead, expected.stop.reachedEnd || stoppedFileWhole));
        } else {
            FUZZ_REQUIRE(failure.error == kReadFault && failure.systemError == EIO);
        }
    } else {
        FUZZ_REQUIRE(!expected.stops);
    }

    // Read as the reports read it: one walk through the cursor, the figures on the way.
    std::vector<TElem> walked;
    Figures figures;
    walk(L, [&](const TElem& E) {
        walked.push_back(E);
        addToFigures(figures, E);
    });
    const std::vector<TElem> merged = checkedContents(L);
    // No cursor operation of the merge or the walk may fail; a node that no memory was
    // left for sets the flag too. A record's node is asked for before the record is read,
    // so a read error of the record is the stop even when its node was refused: the flag
    // then goes with that stop (the list holding the reference's records, below).
    FUZZ_REQUIRE(!L.Hiba || outOfMemory || (stop && refused));
    FUZZ_REQUIRE(walked.size() == merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i)
        FUZZ_REQUIRE(bytesOf(walked[i].Varos) == bytesOf(merged[i].Varos));
    if (outOfMemory) {
        checkRecordsOfTheReference(merged, expected, stoppedFile);
        Ures(L);
        return 0;
    }

    const std::vector<oracle::Record> want =
        stop ? expectedOf(layout, oracle::encodingOf(stoppedFileRead,
                                                     expected.stop.reachedEnd || stoppedFileWhole))
                   .list
             : expected.list;
    FUZZ_REQUIRE(merged.size() == want.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        FUZZ_REQUIRE(bytesOf(merged[i].Varos) == want[i].city);
        FUZZ_REQUIRE(asOracle(merged[i].Varos.encoding) == want[i].encoding);
        FUZZ_REQUIRE(merged[i].Loki == want[i].loki && merged[i].Livi == want[i].livi);
    }
    const oracle::Figures f = oracle::figuresOf(want);
    FUZZ_REQUIRE(figures.sum.loki == f.lokiTotal && figures.sum.livi == f.liviTotal);
    FUZZ_REQUIRE(figures.most.loki == f.lokiMost && figures.most.livi == f.liviMost);
    FUZZ_REQUIRE(bytesOf(figures.most.lokiCity) == f.lokiCity &&
                 bytesOf(figures.most.liviCity) == f.liviCity);
    if (!f.lokiCity.empty())
        FUZZ_REQUIRE(asOracle(figures.most.lokiCity.encoding) == f.lokiEncoding);
    if (!f.liviCity.empty())
        FUZZ_REQUIRE(asOracle(figures.most.liviCity.encoding) == f.liviEncoding);
    Ures(L);
    return 0;
}
