// A large file read in parts on threads gives the list, the encodings and the stop of the
// merge of the whole file, whatever the number of threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "support/list_names.h"
#include "support/random_lines.h"
#include "support/temp_dir.h"
#include "tally/merge/file_parts.h"
#include "tally/merge/merge.h"
#include "tally/texts.h"

using namespace tally;

namespace {

// Files this large and larger are read in parts here, so that small files make many.
constexpr std::uint64_t kPartsFrom = 8 * 1024;

struct Outcome {
    std::vector<std::string> list; // each element as "name|loki|livi|encoding"
    bool stopped = false;
    std::string stop; // the text, line, error and token of the stop
    bool operator==(const Outcome&) const = default;
};

// The files merged in turn, as batch mode merges them, each large one read in parts on
// `helpers` threads besides this one.
Outcome mergeWith(unsigned helpers, const std::vector<std::string>& paths) {
    TLista L{};
    Ures(L);
    Outcome out;
    WaitingRecords waiting;
    waiting.helpers = helpers;
    waiting.partsFrom = kPartsFrom;
    DataFile F;
    struct NoInput : InputSource {
        sysio::ReadStatus read(std::string&) override { return sysio::ReadStatus::End; }
        void giveBack(std::string_view) override {}
    } noInput;
    try {
        for (const std::string& path : paths) {
            openDataFile(F, path, noInput);
            EXPECT_EQ(fetchError(F), kNoError) << path;
            if (!atEndOfData(F)) HozzaMasol(L, path, F, waiting);
            closeDataFile(F);
        }
        handOverWaiting(L, waiting);
    } catch (const MergeStop& stop) {
        out.stopped = true;
        out.stop = std::string(stopText(stop)) + " line " + std::to_string(stop.failure.line) +
                   " error " + std::to_string(stop.failure.error) + " token " +
                   std::string(stop.failure.token, stop.failure.tokenLength);
        closeDataFile(F);
    }
    for (const TElem& e : support::listElements(L))
        out.list.push_back(std::string(bytesOf(e.Varos)) + "|" + std::to_string(e.Loki) + "|" +
                           std::to_string(e.Livi) + "|" +
                           (e.Varos.encoding == NameEncoding::Utf8 ? "utf8" : "852"));
    Ures(L);
    return out;
}

// Whether the file is read in parts at all (not left to the merge of the whole file).
bool readInParts(const std::string& path, unsigned helpers) {
    struct NoInput : InputSource {
        sysio::ReadStatus read(std::string&) override { return sysio::ReadStatus::End; }
        void giveBack(std::string_view) override {}
    } noInput;
    TLista L{};
    DataFile F;
    openDataFile(F, path, noInput);
    const bool parts = !atEndOfData(F) && mergeInParts(L, path, F, helpers, kPartsFrom);
    closeDataFile(F);
    Ures(L);
    return parts;
}

std::vector<std::string> someNames(std::mt19937& random, int count, const char* accent) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(" N" + std::to_string(random() % 100000) + (i % 3 == 0 ? accent : ""));
    std::sort(names.begin(), names.end());
    return names;
}

class FilePartsTest : public ::testing::Test {
  protected:
    // The same outcome with 0, 1, 2 and 3 helpers; the first file is read in parts with 2
    // and 3 helpers when `inParts` says so, or left to the merge of the whole file. (The
    // files are always the same, so where the parts begin is too.)
    void expectSameForEveryCount(const std::vector<std::string>& paths, bool inParts) {
        const Outcome alone = mergeWith(0, paths);
        for (const unsigned helpers : {1u, 2u, 3u}) {
            SCOPED_TRACE("helpers " + std::to_string(helpers));
            if (helpers > 1) {
                EXPECT_EQ(readInParts(paths.front(), helpers), inParts);
            }
            const Outcome threaded = mergeWith(helpers, paths);
            EXPECT_EQ(threaded.stopped, alone.stopped);
            EXPECT_EQ(threaded.stop, alone.stop);
            EXPECT_EQ(threaded.list.size(), alone.list.size());
            EXPECT_TRUE(threaded.list == alone.list);
        }
    }
    TempDir dir;
    std::mt19937 random{27};
};

TEST_F(FilePartsTest, SortedShuffledAndDescendingFilesGiveTheOneList) {
    const std::vector<std::string> names = someNames(random, 300, "\xA0");
    for (const char* order : {"sorted", "shuffled", "descending"}) {
        SCOPED_TRACE(order);
        const std::string a = dir.write("a.txt", support::randomLines(random, 4000, names, order));
        const std::string b =
            dir.write("b.txt", support::randomLines(random, 3000, names, order, "\n"));
        const std::string small =
            dir.write("small.txt", support::randomLines(random, 20, names, "shuffled"));
        expectSameForEveryCount({a, small, b}, true);
        EXPECT_FALSE(mergeWith(3, {a, small, b}).stopped);
    }
}

TEST_F(FilePartsTest, EqualNamesAcrossEveryPartKeepLaterFirst) {
    // One name only: no line start between different names, every part's group meets
    // the next one's.
    const std::string one =
        dir.write("one.txt", support::randomLines(random, 5000, {" Same"}, "sorted"));
    expectSameForEveryCount({one}, true);
    const Outcome out = mergeWith(3, {one});
    ASSERT_EQ(out.list.size(), 5000u);
}

TEST_F(FilePartsTest, EncodingIsTheWholeFilesWhereverItsBytesBreakUtf8) {
    const std::vector<std::string> utf8 = someNames(random, 200, "\xC3\xA1");
    const std::string valid =
        dir.write("valid.txt", support::randomLines(random, 4000, utf8, "sorted"));
    // Valid UTF-8 up to a code page 852 byte in the last lines (farther than the first
    // part's reads go), or in the first.
    std::string late = support::randomLines(random, 40000, utf8, "sorted");
    late += "1 2 \xA0"
            "late\r\n";
    const std::string lateBreak = dir.write("late.txt", late);
    const std::string early =
        dir.write("early.txt", "1 2 \xA0"
                               "early\r\n" +
                                   support::randomLines(random, 4000, utf8, "sorted"));
    for (const std::string& path : {valid, lateBreak, early}) {
        SCOPED_TRACE(path);
        expectSameForEveryCount({path}, true);
    }
    const Outcome v = mergeWith(3, {valid});
    const Outcome l = mergeWith(3, {lateBreak});
    EXPECT_NE(v.list.front().find("|utf8"), std::string::npos);
    EXPECT_NE(l.list.front().find("|852"), std::string::npos);
}

TEST_F(FilePartsTest, DataEndsAtByte26InAnyPart) {
    const std::vector<std::string> names = someNames(random, 100, "");
    std::string bytes = support::randomLines(random, 4000, names, "sorted");
    bytes.insert(bytes.find('\n', bytes.size() / 3) + 1, "\x1A");
    // What follows the mark is never read: not even an invalid number.
    bytes += "x y z\r\n";
    const std::string marked = dir.write("marked.txt", bytes);
    expectSameForEveryCount({marked}, true);
    EXPECT_FALSE(mergeWith(2, {marked}).stopped);
}

TEST_F(FilePartsTest, RecordsOverTwoLinesAndStopsAreTheWholeFilesMerge) {
    // Records whose second count stands lines further on, which a part that begins
    // between them reads otherwise (its first count from the line with the second): no
    // part ends where the next begins, and the whole file is merged in one.
    std::string split;
    for (int i = 0; i < 2000; ++i)
        split +=
            std::to_string(i) + std::string(40, '\n') + "5 " + std::to_string(i % 300) + "\r\n";
    const std::string overTwoLines = dir.write("split.txt", split);
    expectSameForEveryCount({overTwoLines}, false);

    const std::vector<std::string> names = someNames(random, 100, "");
    std::string bad = support::randomLines(random, 4000, names, "sorted");
    bad.insert(bad.find('\n', bad.size() * 3 / 4) + 1, "12 3x4 Bad\r\n");
    const std::string invalid = dir.write("invalid.txt", bad);
    expectSameForEveryCount({invalid}, false);
    const Outcome stopped = mergeWith(3, {invalid});
    ASSERT_TRUE(stopped.stopped);
    EXPECT_NE(stopped.stop.find("token 3x4"), std::string::npos) << stopped.stop;
}

TEST_F(FilePartsTest, PartsBeyondTheThreadsAreReadHere) {
    // Twelve parts for eleven helpers: kMostParts - 1 of them go to threads, the rest are
    // read on this thread, a stop in the last one too.
    const std::vector<std::string> names = someNames(random, 300, "\xA0");
    const std::string sorted = support::randomLines(random, 12000, names, "sorted");
    std::string bad = sorted;
    bad.insert(bad.find('\n', bad.size() * 19 / 20) + 1, "12 3x4 Bad\r\n");
    const std::string many = dir.write("many.txt", sorted);
    const std::string invalid = dir.write("invalid.txt", bad);
    EXPECT_TRUE(readInParts(many, 11));
    EXPECT_FALSE(readInParts(invalid, 11));
    for (const std::string& path : {many, invalid}) {
        SCOPED_TRACE(path);
        const Outcome alone = mergeWith(0, {path});
        EXPECT_TRUE(mergeWith(11, {path}) == alone);
        EXPECT_EQ(alone.stopped, path == invalid);
    }
}

TEST_F(FilePartsTest, BlankLinesAndLoneCarriageReturnsBetweenRecords) {
    const std::vector<std::string> names = someNames(random, 50, "\x82");
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += support::randomLines(random, 1, names, "shuffled", i % 3 == 0 ? "\r" : "\r\n");
        if (i % 7 == 0) bytes += "\r\n  \t\r\n";
    }
    const std::string odd = dir.write("odd.txt", bytes);
    const Outcome alone = mergeWith(0, {odd});
    for (const unsigned helpers : {1u, 3u}) EXPECT_TRUE(mergeWith(helpers, {odd}) == alone);
}

} // namespace
