#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ListaUni/ListaUni.h"
#include "canned_input.h"
#include "support/list_names.h"
#include "support/merge_one_file.h"
#include "support/scarce_memory.h"
#include "support/temp_dir.h"
#include "tally/merge/merge.h"
#include "tally/merge/sorted_records.h"
#include "tally/reader/format.h"
#include "tally/texts.h"

using namespace tally;

namespace {

struct Rec {
    std::string name; // the city as stored, with its leading blank
    std::int32_t loki = 0;
    std::int32_t livi = 0;
    friend bool operator==(const Rec&, const Rec&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << '"' << r.name << "\" " << r.loki << '/' << r.livi;
}

std::string lines(const std::vector<Rec>& records, const char* lineEnd = "\r\n") {
    std::string bytes;
    for (const Rec& r : records) {
        bytes += std::to_string(r.loki) + " " + std::to_string(r.livi) + r.name + lineEnd;
    }
    return bytes;
}

// The list from its head, its links and count checked.
std::vector<Rec> contents(TLista& L) {
    std::vector<Rec> out;
    for (const TElem& e : support::listElements(L))
        out.push_back({std::string(bytesOf(e.Varos)), e.Loki, e.Livi});
    return out;
}

// What the list must hold after merging these files in turn: name order, and equal
// names with the record read last first. That is a stable sort of everything read,
// taken in reverse reading order.
std::vector<Rec> expectedMerge(const std::vector<std::vector<Rec>>& files) {
    std::vector<Rec> all;
    for (const auto& file : files) all.insert(all.end(), file.begin(), file.end());
    std::reverse(all.begin(), all.end());
    std::stable_sort(all.begin(), all.end(), [](const Rec& a, const Rec& b) {
        return cityNameFrom(a.name) < cityNameFrom(b.name);
    });
    return all;
}

class MergeTest : public ::testing::Test {
  protected:
    void TearDown() override {
        closeDataFile(F);
        Ures(L);
    }

    // Merges the file as the dialogue does: open, skip an empty one, merge, close. With
    // `waiting`, its records may wait there after it, as the dialogue's do from file to
    // file. A file that one read takes whole (the default read size) can wait whole; one
    // read in small pieces goes in runs of its own.
    void merge(const std::string& bytes, std::size_t readSize = kBlockSize,
               WaitingRecords* waiting = nullptr) {
        const std::string path = dir.write("f" + std::to_string(++fileCount) + ".txt", bytes);
        openDataFile(F, path, noInput, readSize);
        ASSERT_EQ(fetchError(F), kNoError);
        if (!atEndOfData(F)) {
            if (waiting != nullptr) {
                HozzaMasol(L, path, F, *waiting);
            } else {
                support::mergeOneFile(L, path, F);
            }
        }
        closeDataFile(F);
    }

    TempDir dir;
    CannedInput noInput;
    DataFile F;
    TLista L{};
    int fileCount = 0;
};

TEST_F(MergeTest, OneFileInAnyOrderComesOutSorted) {
    const std::vector<Rec> ascending = {
        {" Budapest", 1, 2},
        {" Debrecen", 3, 4},
        {" Eger", 5, 6},
        {" Gy\x94r", 7, 8},
        {" P\x82"
         "cs",
         9, 10},
        {" Szeged", 11, 12},
        {" \x8e"
         "rd",
         13, 14},
    };
    std::vector<Rec> descending(ascending.rbegin(), ascending.rend());
    const std::vector<std::vector<Rec>> orders = {
        ascending,
        descending,
        {ascending[3], ascending[0], ascending[6], ascending[2], ascending[5], ascending[1],
         ascending[4]},
        // in order at first, then broken: the tail must still land before the head
        {ascending[2], ascending[4], ascending[5], ascending[0], ascending[6], ascending[1],
         ascending[3]},
        {ascending[6], ascending[0], ascending[1], ascending[2], ascending[3], ascending[4],
         ascending[5]},
    };
    for (const auto& order : orders) {
        merge(lines(order));
        EXPECT_EQ(contents(L), ascending) << "from " << order.front();
        Ures(L);
    }
}

TEST_F(MergeTest, InterleavingFilesMergeIntoOneOrder) {
    const std::vector<Rec> first = {{" Budapest", 1, 1}, {" Eger", 2, 2}, {" Szeged", 3, 3}};
    const std::vector<Rec> second = {
        {" Debrecen", 4, 4}, {" Gyor", 5, 5}, {" Zala", 6, 6}, {" Abony", 7, 7}};
    merge(lines(first));
    merge(lines(second, "\n"));
    EXPECT_EQ(contents(L), expectedMerge({first, second}));
    EXPECT_EQ(contents(L).front().name, " Abony");
}

TEST_F(MergeTest, EqualNamesComeOutLaterFirst) {
    // Within a file and across files, in order and out of order.
    const std::vector<Rec> first = {{" A", 1, 0}, {" B", 2, 0}, {" B", 3, 0}, {" C", 4, 0}};
    const std::vector<Rec> second = {
        {" B", 5, 0}, {" C", 6, 0}, {" B", 7, 0}, {" A", 8, 0}, {" B", 9, 0}};
    merge(lines(first));
    merge(lines(second));
    const std::vector<Rec> expected = {{" A", 8, 0}, {" A", 1, 0}, {" B", 9, 0},
                                       {" B", 7, 0}, {" B", 5, 0}, {" B", 3, 0},
                                       {" B", 2, 0}, {" C", 6, 0}, {" C", 4, 0}};
    EXPECT_EQ(contents(L), expected);
}

TEST_F(MergeTest, LongGroupsOfEqualNamesKeepLaterFirst) {
    // Groups of equal names longer and shorter than the ones whose values are moved into
    // place, going up and going down, within a file and against another file's.
    std::vector<Rec> up, down;
    int serial = 0;
    for (const char* name : {" A", " B", " C"}) {
        for (int i = 0; i < (name[1] == 'B' ? 90 : 5); ++i) up.push_back({name, ++serial, 1});
    }
    for (const char* name : {" D", " B", " A"}) {
        for (int i = 0; i < (name[1] == 'B' ? 70 : 3); ++i) down.push_back({name, ++serial, 2});
    }
    merge(lines(up));
    merge(lines(down));
    EXPECT_EQ(contents(L), expectedMerge({up, down}));
}

TEST_F(MergeTest, NameOrderIsByUnsignedBytesWithTheSeparator) {
    // Two blanks or a tab before the name sort before one blank; accents after z.
    merge("1 1 b\r\n2 2  z\r\n3 3\tz\r\n4 4 \x82\r\n5 5 Z\r\n6 6 9\r\n7 7 ab\r\n");
    const std::vector<Rec> expected = {{"\tz", 3, 3}, {"  z", 2, 2}, {" 9", 6, 6},   {" Z", 5, 5},
                                       {" ab", 7, 7}, {" b", 1, 1},  {" \x82", 4, 4}};
    EXPECT_EQ(contents(L), expected);
}

TEST_F(MergeTest, TrailingWhiteSpaceAddsNoRecord) {
    merge("1 2 Eger\r\n\r\n   \r\n\t\n");
    merge("3 4 Abony\n\n\x1A");
    merge("\r\n\r\n"); // blank lines only: empty, nothing merged
    EXPECT_EQ(contents(L), (std::vector<Rec>{{" Abony", 3, 4}, {" Eger", 1, 2}}));
}

TEST_F(MergeTest, TheListIsWholeAtItsFirstRead) {
    // The files' runs wait in the list, counted, until the first walk takes the list
    // from its head.
    merge(lines({{" B", 1, 1}, {" D", 2, 2}}));
    merge(lines({{" C", 3, 3}, {" A", 4, 4}}));
    EXPECT_EQ(L.Db, 4);
    EXPECT_FALSE(Urese(L));
    Elsore(L);
    ASSERT_NE(L.Akt, Sehova);
    EXPECT_EQ(L.Akt, L.Fej);
    EXPECT_EQ(bytesOf(L.Akt->Ertek.Varos), " A");
    merge(lines({{" E", 5, 5}, {" A", 6, 6}}));
    EXPECT_EQ(
        contents(L),
        (std::vector<Rec>{
            {" A", 6, 6}, {" A", 4, 4}, {" B", 1, 1}, {" C", 3, 3}, {" D", 2, 2}, {" E", 5, 5}}));
    EXPECT_FALSE(L.Hiba);
}

TEST_F(MergeTest, ShuffledFilesWithManyEqualNamesMatchTheStableOrder) {
    std::mt19937 random(20240611);
    const std::vector<std::string> names = {" Baja",
                                            " Baj",
                                            " Baja ",
                                            " \xa0"
                                            "rd",
                                            " Eger",
                                            " eger",
                                            "  Eger",
                                            " Tata",
                                            " T\xa0ta",
                                            ""};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<Rec>> files(1 + random() % 4);
        int serial = 0;
        for (auto& file : files) {
            const std::size_t count = random() % 60;
            for (std::size_t i = 0; i < count; ++i) {
                file.push_back({names[random() % names.size()], ++serial, round});
            }
            switch (random() % 3) {
            case 0: // ascending: the direct forward merge
                std::stable_sort(file.begin(), file.end(), [](const Rec& a, const Rec& b) {
                    return cityNameFrom(a.name) < cityNameFrom(b.name);
                });
                break;
            case 1: // descending
                std::stable_sort(file.begin(), file.end(), [](const Rec& a, const Rec& b) {
                    return cityNameFrom(b.name) < cityNameFrom(a.name);
                });
                break;
            default: // as drawn
                break;
            }
        }
        for (const auto& file : files) merge(lines(file), round % 2 ? kBlockSize : 5);
        EXPECT_EQ(contents(L), expectedMerge(files)) << "round " << round;
        Ures(L);
    }
}

TEST_F(MergeTest, ShortFilesWaitTogetherUntilHandedOver) {
    // Short files read whole wait as one piece; a file read in pieces hands the waiting
    // records over before its own runs, which come after them.
    WaitingRecords waiting;
    const std::vector<Rec> first = {{" C", 1, 1}, {" A", 2, 2}};
    const std::vector<Rec> second = {{" B", 3, 3}, {" C", 4, 4}};
    const std::vector<Rec> third = {{" A", 5, 5}, {" D", 6, 6}};
    merge(lines(first), kBlockSize, &waiting);
    merge(lines(second), kBlockSize, &waiting);
    EXPECT_EQ(L.Db, 0) << "nothing in the list yet";
    EXPECT_EQ(waiting.nodes.size(), 4u);
    merge(lines(third), 3, &waiting);
    EXPECT_TRUE(waiting.nodes.empty());
    EXPECT_EQ(L.Db, 6);
    const std::vector<Rec> fourth = {{" B", 7, 7}};
    merge(lines(fourth), kBlockSize, &waiting);
    EXPECT_EQ(L.Db, 6);
    handOverWaiting(L, waiting);
    EXPECT_EQ(contents(L), expectedMerge({first, second, third, fourth}));
}

TEST_F(MergeTest, RecordsWaitingAcrossFilesMatchTheStableOrder) {
    // Many files, some waiting whole, some in runs of their own with their rest waiting,
    // over several full pieces of waiting records.
    std::mt19937 random(77);
    const std::vector<std::string> names = {" Baja", " Baj",     " Eger", " eger", " \x8erd",
                                            " Tata", " T\xa0ta", "",      " Zirc"};
    for (int round = 0; round < 6; ++round) {
        WaitingRecords waiting;
        std::vector<std::vector<Rec>> files(round == 5 ? 30 : 1 + random() % 40);
        int serial = 0;
        for (auto& file : files) {
            const std::size_t count = round == 5 ? 1200 : random() % 30;
            for (std::size_t i = 0; i < count; ++i)
                file.push_back({names[random() % names.size()], ++serial, round});
            if (random() % 2 == 0) {
                std::stable_sort(file.begin(), file.end(), [](const Rec& a, const Rec& b) {
                    return cityNameFrom(a.name) < cityNameFrom(b.name);
                });
            }
        }
        for (const auto& file : files) merge(lines(file), random() % 3 ? kBlockSize : 7, &waiting);
        handOverWaiting(L, waiting);
        EXPECT_EQ(contents(L), expectedMerge(files)) << "round " << round;
        Ures(L);
    }
}

TEST(NameSort, AgreesWithAStableSortByTheListOrder) {
    // Names that agree in their first 8, 16 or 24 bytes, prefixes of each other, zero
    // bytes and bytes above 127, in ascending, descending and mixed input.
    const std::string base = "Szentmih\xA0lyfalva-Kisb\x82r";
    std::vector<std::string> names = {"",
                                      std::string(1, '\0'),
                                      std::string("A\0", 2),
                                      "A",
                                      "AB",
                                      base,
                                      base.substr(0, 8),
                                      base.substr(0, 15),
                                      base.substr(0, 16),
                                      base.substr(0, 17),
                                      base.substr(0, 16) + "\xFF",
                                      base.substr(0, 16) + std::string(1, '\0'),
                                      base + "x",
                                      base + "abcde", // differ only in the bytes past 24
                                      base + "abcdefg",
                                      base + "abcdefh",
                                      std::string(30, '\xFF'),
                                      std::string(29, '\xFF')};
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<TElem> records;
        const std::size_t count = random() % 300;
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back({cityNameFrom(names[random() % names.size()]), static_cast<int>(i),
                               -static_cast<int>(random() % 1000)});
            if (random() % 2 == 0) records.back().Varos.encoding = NameEncoding::CodePage852;
        }
        const auto byName = [](const TElem& a, const TElem& b) { return a.Varos < b.Varos; };
        if (round % 3 == 1) std::stable_sort(records.begin(), records.end(), byName);
        if (round % 3 == 2) {
            std::stable_sort(records.begin(), records.end(),
                             [](const TElem& a, const TElem& b) { return b.Varos < a.Varos; });
        }
        // By name, equal names later-first: a stable sort of the records turned round.
        std::vector<TElem> expected(records.rbegin(), records.rend());
        std::stable_sort(expected.begin(), expected.end(), byName);
        NameSortedRecords sorted;
        ASSERT_TRUE(sorted.reserve(records.size()));
        for (const TElem& e : records) sorted.add(e);
        sorted.sort(sorted.size());
        ASSERT_EQ(sorted.size(), expected.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const TElem got = sorted[i];
            ASSERT_EQ(bytesOf(got.Varos), bytesOf(expected[i].Varos)) << round << ", " << i;
            ASSERT_EQ(got.Loki, expected[i].Loki) << "stability, " << round << ", " << i;
            ASSERT_EQ(got.Livi, expected[i].Livi) << round << ", " << i;
            ASSERT_EQ(got.Varos.encoding, expected[i].Varos.encoding) << round << ", " << i;
        }
        // Shown as code page 852 after all: every record, nothing else changed.
        sorted.showAsCodePage852();
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(sorted[i].Varos.encoding, NameEncoding::CodePage852) << round << ", " << i;
            ASSERT_EQ(sorted[i].Loki, expected[i].Loki) << round << ", " << i;
        }
    }
}

// How many names in the list hold a byte of 128 or more and are not shown as `expected`
// (a name of ASCII bytes shows the same either way).
std::size_t namesNotShownAs(TLista& L, NameEncoding expected) {
    std::size_t wrong = 0;
    for (const TElem& e : support::listElements(L)) {
        const std::string_view name = bytesOf(e.Varos);
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 128; });
        wrong += !ascii && e.Varos.encoding != expected;
    }
    return wrong;
}

// A file's records are placed before the file is read to its end; a byte that is no
// UTF-8 anywhere in the file makes every name of it code page 852, wherever each was
// placed: in a run as it came, moved along among equal names, waiting in a gathered
// piece or handed over in one.
TEST_F(MergeTest, ByteThatIsNoUtf8MakesTheNamesPlacedBeforeItCodePage852) {
    const std::string a = " \xc3\xa1"; // a-acute as UTF-8
    // 30 bytes, all a name keeps: a longer line ends in its cut-off part.
    const std::string full = " " + std::string(27, 'x') + a.substr(1);
    std::string ascending, equal, shuffled;
    for (char c = 'a'; c <= 'y'; ++c) ascending += "1 1" + a + c + "\n";
    for (int i = 0; i < 20; ++i) equal += "1 1" + full + "\n";
    // Lines of 7 bytes: the room gathered for the rest (a record per 8 bytes) fills, and a
    // piece goes to the list before the end.
    for (int i = 0; i < 400; ++i) shuffled += i % 3 == 1 ? "1 1 \xc3\xa9\n" : "1 1 \xc3\xa1\n";
    struct Case {
        const char* what;
        std::string bytes;
        NameEncoding shown;
    };
    const Case cases[] = {
        {"valid throughout", ascending + equal + shuffled, NameEncoding::Utf8},
        {"a run going up, then the byte", ascending + "1 1" + a + "z\x8b\n",
         NameEncoding::CodePage852},
        {"equal names, the byte in the last one's cut-off part", equal + "2 2" + full + "\x8b\n",
         NameEncoding::CodePage852},
        {"gathered pieces, then the byte", shuffled + "2 2 \x8b\n", NameEncoding::CodePage852},
        {"the byte first", "2 2 \x8b\n" + ascending + shuffled, NameEncoding::CodePage852},
    };
    for (const Case& c : cases) {
        for (const std::size_t readSize : {std::size_t{16}, kBlockSize}) {
            merge(c.bytes, readSize);
            EXPECT_EQ(namesNotShownAs(L, c.shown), 0u) << c.what << ", reads of " << readSize;
            Ures(L);
        }
    }
}

TEST_F(MergeTest, EachRecordKeepsItsFilesEncoding) {
    const std::string name = " T\xd6\x81r"; // valid UTF-8, and code page 852 letters
    merge("1 1" + name + "\n");
    merge("2 2" + name + "\n3 3 Gy\x8br\n");
    merge("4 4" + name + "\n");
    std::vector<std::pair<std::int32_t, NameEncoding>> got;
    for (const TElem& e : support::listElements(L))
        if (bytesOf(e.Varos) == name) got.emplace_back(e.Loki, e.Varos.encoding);
    EXPECT_EQ(got,
              (std::vector<std::pair<std::int32_t, NameEncoding>>{{4, NameEncoding::Utf8},
                                                                  {2, NameEncoding::CodePage852},
                                                                  {1, NameEncoding::Utf8}}));
}

// Files that wait together, in one piece or across a full one, each keep their own
// encoding, also one found not to be UTF-8 only by its last byte (a sequence cut off).
TEST_F(MergeTest, FilesWaitingTogetherKeepEachTheirEncoding) {
    struct File {
        std::string bytes;
        NameEncoding shown;
        bool givenWhole;
    };
    const std::string utf8 = " T\xc3\xb6r";    // a UTF-8 name
    const std::string codePage852 = " T\x94r"; // the same in code page 852
    std::string longUtf8;                      // fills the waiting piece but for two records
    for (std::size_t i = 2; i < NameSortedRecords::kMostRecords; ++i)
        longUtf8 += "0 0 zz\xc3\xb6r\n"; // placed after the others' names
    const std::vector<std::vector<File>> cases = {
        {{"1 1" + utf8 + "\n", NameEncoding::Utf8, false},
         {"2 2" + codePage852 + "\n", NameEncoding::CodePage852, false},
         {"3 3" + utf8 + "\n4 4 Z\xc3", NameEncoding::CodePage852, false},
         {"5 5" + utf8 + "\n", NameEncoding::Utf8, false},
         {"6 6" + utf8 + "\n7 7 Z\xc3", NameEncoding::CodePage852, true},
         {"8 8" + utf8 + "\n", NameEncoding::Utf8, true}},
        {{longUtf8, NameEncoding::Utf8, false},
         {"1 1" + utf8 + "\n2 2" + utf8 + "\n3 3" + utf8 + "\n4 4 Z\xc3", NameEncoding::CodePage852,
          true},
         {"5 5" + utf8 + "\n", NameEncoding::Utf8, false}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        WaitingRecords waiting;
        std::map<std::int32_t, NameEncoding> expected;
        std::int32_t loki = 0;
        for (const File& file : cases[c]) {
            if (file.givenWhole) {
                GivenWhole input({file.bytes});
                openDataFile(F, "", input);
                ASSERT_FALSE(atEndOfData(F));
                HozzaMasol(L, "", F, waiting);
                closeDataFile(F);
            } else {
                merge(file.bytes, kBlockSize, &waiting);
            }
            // Each line a record, the last one also without its line end.
            const auto records = std::count(file.bytes.begin(), file.bytes.end(), '\n') +
                                 (file.bytes.ends_with('\n') ? 0 : 1);
            for (auto r = records; r > 0; --r)
                expected[file.bytes.starts_with("0 0") ? 0 : ++loki] = file.shown;
        }
        handOverWaiting(L, waiting);
        std::size_t wrong = 0;
        for (const TElem& e : support::listElements(L))
            wrong += e.Varos.encoding != expected[e.Loki];
        EXPECT_EQ(wrong, 0u) << "case " << c;
        Ures(L);
    }
}

// The stop a merge ended with, if it stopped.
std::optional<MergeStop> stopOf(const std::function<void()>& merge) {
    try {
        merge();
    } catch (const MergeStop& stop) {
        return stop;
    }
    return std::nullopt;
}

// The stops go to the caller with the name and the text and leave the console alone:
// none is installed here, so a write or a key wait would throw.
TEST_F(MergeTest, InvalidNumberStopsWithTheNameAsGivenAndKeepsWhatWasMerged) {
    merge("1 2 Abony\r\n");
    const std::string path = dir.write("bad.txt", "3 4 Baja\r\n5 6y Eger\r\n7 8 Zala\r\n");
    openDataFile(F, path, noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    const std::optional<MergeStop> stop =
        stopOf([&] { support::mergeOneFile(L, "my\\bad.txt", F); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, "my\\bad.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
    // Records merged before the bad one stay in the list.
    EXPECT_EQ(contents(L), (std::vector<Rec>{{" Abony", 1, 2}, {" Baja", 3, 4}}));
}

TEST_F(MergeTest, ElemBeStopsOnARecordItCannotRead) {
    openDataFile(F, dir.write("bad.txt", "1a 2 A\n"), noInput);
    const std::optional<MergeStop> stop = stopOf([&] { ElemBe("bad.txt", F); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, "bad.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
}

TEST_F(MergeTest, ReadFailureOfTheSystemStopsLikeAnInvalidNumber) {
    openDataFile(F, dir.write("x.txt", "1 2 A\n"), noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    const int unreadable = dir.openWriteOnly("unreadable"); // its reads fail
    ::dup2(unreadable, F.fd);
    ::close(unreadable);
    ASSERT_FALSE(atEndOfData(F)); // a failure is no end of data: the merge goes on to it
    const std::optional<MergeStop> stop = stopOf([&] { support::mergeOneFile(L, "x.txt", F); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, "x.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
    EXPECT_TRUE(Urese(L));
}

TEST_F(MergeTest, RecordThatCannotBeStoredStops) {
    // Into an empty list; then, with room for some records left in the list's last
    // block, a file in order and one whose sorted rest runs out of room.
    std::vector<Rec> ascending;
    for (int i = 0; i < 300; ++i) ascending.push_back({" N" + std::to_string(1000 + i), i, i});
    const std::vector<Rec> descending(ascending.rbegin(), ascending.rend());
    struct Case {
        const char* what;
        std::string bytes;
        bool listEmptyBefore;
    };
    const Case cases[] = {
        {"one record into an empty list", "1 1 A\n", true},
        {"a file in order", lines(ascending), false},
        {"a file out of order", lines(descending), false},
    };
    for (const Case& c : cases) {
        Ures(L);
        if (!c.listEmptyBefore) merge("0 0 A\n");
        const std::string path = dir.write("m.txt", c.bytes);
        openDataFile(F, path, noInput);
        ASSERT_EQ(fetchError(F), kNoError);
        std::optional<MergeStop> stop;
        {
            support::ScarceMemory scarce;
            stop = stopOf([&] { support::mergeOneFile(L, "m.txt", F); });
        }
        ASSERT_TRUE(stop) << c.what;
        EXPECT_EQ(stop->FN, "m.txt") << c.what;
        EXPECT_EQ(stop->kind, MergeStop::Kind::NoMemory) << c.what;
        // What was stored stays a well-formed list in name order.
        const std::vector<Rec> kept = contents(L);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const Rec& a, const Rec& b) {
            return cityNameFrom(a.name) < cityNameFrom(b.name);
        })) << c.what;
        if (c.listEmptyBefore) {
            EXPECT_TRUE(kept.empty()) << c.what;
        } else {
            EXPECT_GT(kept.size(), 1u) << c.what << ": the block's room was used";
            EXPECT_LT(kept.size(), 301u) << c.what;
        }
        closeDataFile(F);
    }
}

TEST_F(MergeTest, ReadErrorOfARecordIsTheStopEvenWithoutMemoryForIt) {
    // A record of the file's own run is read into its node, which is asked for first; one
    // that waits is read first. Either way its read error is the stop, not the shortage.
    struct Case {
        const char* what;
        std::size_t readSize;
    };
    const Case cases[] = {
        {"read in small pieces: a run of its own", 2},
        {"read whole: it waits", kBlockSize},
    };
    for (const Case& c : cases) {
        Ures(L);
        openDataFile(F, dir.write("n.txt", "1x 2 A\n"), noInput, c.readSize);
        ASSERT_EQ(fetchError(F), kNoError) << c.what;
        std::optional<MergeStop> stop;
        {
            support::ScarceMemory scarce;
            stop = stopOf([&] { support::mergeOneFile(L, "n.txt", F); });
        }
        ASSERT_TRUE(stop) << c.what;
        EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError) << c.what;
        EXPECT_EQ(stop->failure.error, kInvalidNumber) << c.what;
        EXPECT_EQ(stop->failure.line, 1u) << c.what;
        EXPECT_TRUE(Urese(L)) << c.what;
        closeDataFile(F);
    }
}

TEST_F(MergeTest, StopInAFileThatWaitsHandsTheWaitingRecordsOver) {
    WaitingRecords waiting;
    merge("1 1 D\n2 2 B\n", kBlockSize, &waiting);
    const std::string path = dir.write("w.txt", "3 3 C\n4 4x A\n5 5 E\n");
    openDataFile(F, path, noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    ASSERT_FALSE(atEndOfData(F));
    const std::optional<MergeStop> stop = stopOf([&] { HozzaMasol(L, "w.txt", F, waiting); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, "w.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
    EXPECT_EQ(stop->failure.line, 2u);
    EXPECT_TRUE(waiting.nodes.empty());
    EXPECT_EQ(contents(L), (std::vector<Rec>{{" B", 2, 2}, {" C", 3, 3}, {" D", 1, 1}}));
}

TEST_F(MergeTest, InvalidNumberInTheSortedRestStopsToo) {
    // Out of order from the third record on, which is gathered to be sorted; every
    // record read before the bad one stays.
    openDataFile(F, dir.write("s.txt", "1 2 B\n3 4 A\n7 8 D\n9 9 C\n5 6x C\n"), noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    const std::optional<MergeStop> stop = stopOf([&] { support::mergeOneFile(L, "dir/s.txt", F); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, "dir/s.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
    EXPECT_EQ(contents(L),
              (std::vector<Rec>{{" A", 3, 4}, {" B", 1, 2}, {" C", 9, 9}, {" D", 7, 8}}));
}

TEST_F(MergeTest, StandardInputIsADataFile) {
    // Its pieces become records until the input ends.
    CannedInput typed({"3 4 Szeged\n", "\n", "1 2 Abony\n"});
    openDataFile(F, "", typed);
    ASSERT_EQ(fetchError(F), kNoError);
    ASSERT_TRUE(F.isOpen);
    ASSERT_FALSE(atEndOfData(F));
    support::mergeOneFile(L, "", F);
    closeDataFile(F);
    EXPECT_EQ(contents(L), (std::vector<Rec>{{" Abony", 1, 2}, {" Szeged", 3, 4}}));
    EXPECT_TRUE(typed.allTaken());

    // Ending the input at once: no data.
    CannedInput none;
    openDataFile(F, "", none);
    ASSERT_EQ(fetchError(F), kNoError);
    EXPECT_TRUE(atEndOfData(F));
    closeDataFile(F);
}

TEST_F(MergeTest, StandardInputIsReadPieceByPiece) {
    // The end-of-data test and the record take the first piece and no more: on a
    // terminal a person types the next line only after seeing the program take this one.
    CannedInput typed({"1 2 Eger\n", "3 4 Vac\n"});
    openDataFile(F, "", typed);
    EXPECT_FALSE(atEndOfData(F));
    const TElem e = readRecord(F);
    EXPECT_EQ(fetchError(F), kNoError);
    EXPECT_EQ(bytesOf(e.Varos), " Eger");
    EXPECT_EQ(typed.reads, 1);
}

TEST_F(MergeTest, FailingStandardInputIsAReadError) {
    CannedInput failing({"1 2 Eger\n"}, sysio::ReadStatus::Failed);
    openDataFile(F, "", failing);
    ASSERT_FALSE(atEndOfData(F));
    readRecord(F);
    EXPECT_EQ(fetchError(F), kNoError);
    EXPECT_FALSE(atEndOfData(F)) << "a failure is no end of data";
    readRecord(F);
    EXPECT_EQ(fetchError(F), kReadFault);
}

} // namespace
