// Record reading and the sorted merge over one or two arbitrary data files.
//
// Input: byte 0 chooses the layout (bit 0: two files; bit 1: the first file comes from
// standard input, a line at a time; bits 2..4: the size of one block read), byte 1
// where the rest is split between the two files. After each input the list must be
// well formed and in name order, and it must hold exactly what reading the same files
// field by field, as the rules say, gives, merged stably with equal names later-first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "ListaUni/ListaUni.h"
#include "fuzz_check.h"
#include "tally/merge.h"
#include "tally/reader/format.h"
#include "tally/texts.h"

using namespace tally;

namespace {

constexpr std::size_t kReadSizes[8] = {1, 2, 3, 7, 64, 255, 4096, kBlockSize};

struct Input {
    std::string files[2];
    int count = 1;
    bool firstTyped = false;
    std::size_t readSize = kBlockSize;
};

Input split(const std::uint8_t* data, std::size_t size) {
    Input in;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size < 2) {
        in.files[0] = std::string(bytes);
        return in;
    }
    in.count = (data[0] & 1) ? 2 : 1;
    in.firstTyped = (data[0] & 2) != 0;
    in.readSize = kReadSizes[(data[0] >> 2) & 7];
    const std::string_view rest = bytes.substr(2);
    const std::size_t cut = in.count == 2 ? rest.size() * data[1] / 255 : rest.size();
    in.files[0] = std::string(rest.substr(0, cut));
    in.files[1] = std::string(rest.substr(cut));
    return in;
}

// The data files live in memory and are opened by name through /proc, like any file.
std::string fileNamed(int slot, const std::string& bytes) {
    static int fds[2] = {-1, -1};
    if (fds[slot] < 0) fds[slot] = memfd_create("fuzz-data", 0);
    FUZZ_REQUIRE(fds[slot] >= 0);
    FUZZ_REQUIRE(ftruncate(fds[slot], 0) == 0);
    FUZZ_REQUIRE(pwrite(fds[slot], bytes.data(), bytes.size(), 0) ==
                 static_cast<ssize_t>(bytes.size()));
    return "/proc/self/fd/" + std::to_string(fds[slot]);
}

// Standard input as a terminal gives it: one line a piece.
class TypedLines : public InputSource {
  public:
    explicit TypedLines(std::string_view bytes) : rest_(bytes) {}
    Result read(std::string& chunk) override {
        if (!givenBack_.empty()) {
            chunk += givenBack_;
            givenBack_.clear();
            return Result::Data;
        }
        if (rest_.empty()) return Result::End;
        const std::size_t cut = std::min(rest_.find('\n'), rest_.size() - 1) + 1;
        chunk.append(rest_.substr(0, cut));
        rest_.remove_prefix(cut);
        return Result::Data;
    }
    void giveBack(std::string_view unread) override { givenBack_.insert(0, unread); }

  private:
    std::string_view rest_;
    std::string givenBack_;
};

// Opens file i of the input (an empty name is standard input).
void open(DataFile& F, const Input& in, int i, TypedLines& typed) {
    const bool fromTyped = i == 0 && in.firstTyped;
    openDataFile(F, fromTyped ? std::string() : fileNamed(i, in.files[i]), typed, in.readSize);
    FUZZ_REQUIRE(fetchError(F) == kNoError);
}

struct Outcome {
    std::vector<TElem> records; // reading order
    bool failed = false;        // a read error ended the program
};

// Reference: every record read field by field, as the rules say, file after file, up
// to the first error.
Outcome readRecords(const Input& in) {
    TypedLines typed(in.files[0]);
    Outcome out;
    DataFile F;
    for (int i = 0; i < in.count && !out.failed; ++i) {
        open(F, in, i, typed);
        while (!atEndOfData(F)) {
            TElem e;
            e.Loki = readNumber(F);
            e.Livi = readNumber(F);
            e.Varos = readCity(F);
            skipLine(F);
            if (fetchError(F) != kNoError) {
                out.failed = true;
                break;
            }
            out.records.push_back(e);
        }
        closeDataFile(F);
    }
    return out;
}

// The list from its head: links both ways, the count, the cursor on a node of the list,
// names of at most 30 bytes, ascending order.
std::vector<TElem> checkedContents(const TLista& L) {
    std::vector<TElem> seen;
    TMut previous = Sehova;
    bool cursorFound = L.Akt == Sehova;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov) {
        FUZZ_REQUIRE(p->Elo == previous);
        FUZZ_REQUIRE(p->Ertek.Varos.Hossz <= kVarosMax);
        if (previous != Sehova) FUZZ_REQUIRE(!(p->Ertek.Varos < previous->Ertek.Varos));
        if (p == L.Akt) cursorFound = true;
        seen.push_back(p->Ertek);
        FUZZ_REQUIRE(static_cast<std::int64_t>(seen.size()) <= L.Db);
        previous = p;
    }
    FUZZ_REQUIRE(L.Db == static_cast<std::int64_t>(seen.size()));
    FUZZ_REQUIRE(cursorFound);
    return seen;
}

bool same(const TElem& a, const TElem& b) {
    return a.Varos == b.Varos && a.Loki == b.Loki && a.Livi == b.Livi;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = split(data, size);
    const Outcome reference = readRecords(in);

    TLista L;
    Ures(L);
    bool failed = false;
    {
        TypedLines typed(in.files[0]);
        DataFile F;
        try {
            for (int i = 0; i < in.count; ++i) {
                open(F, in, i, typed);
                // As the dialogue does: only a file that holds data is merged.
                if (!atEndOfData(F)) {
                    HozzaMasol(L, "f", F);
                    FUZZ_REQUIRE(atEndOfData(F)); // the merge read the whole file
                }
                closeDataFile(F);
            }
        } catch (const MergeStop& stop) {
            FUZZ_REQUIRE(stop.text == kOlvasasiHiba);
            failed = true;
        }
        closeDataFile(F);
    }
    Osszefesul(L); // the runs waiting in the list, as its first read merges them
    const std::vector<TElem> merged = checkedContents(L);
    FUZZ_REQUIRE(!L.Hiba); // no cursor operation of the merge may fail
    FUZZ_REQUIRE(failed == reference.failed);
    if (!failed) {
        // Equal names later-first: a stable sort of the records in reverse reading order.
        std::vector<TElem> expected(reference.records.rbegin(), reference.records.rend());
        std::stable_sort(expected.begin(), expected.end(),
                         [](const TElem& a, const TElem& b) { return a.Varos < b.Varos; });
        FUZZ_REQUIRE(merged.size() == expected.size());
        for (std::size_t i = 0; i < merged.size(); ++i) FUZZ_REQUIRE(same(merged[i], expected[i]));
    }
    Ures(L);
    return 0;
}
