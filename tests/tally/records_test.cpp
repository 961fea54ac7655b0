/*
 * Merges small data files into one linked list and compares the list, walked from its head, with
 * the records expected in it. The fixture keeps the list between merges, so a test builds it up
 * file by file and must empty it itself before starting a new case. The same plain record type
 * serves both sides: it is turned into file bytes on the way in and read back from the list
 * elements on the way out. The expected order is either spelled out or computed from the files
 * without the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ListaUni.h"
#include "datafile.h"
#include "records.h"
#include "temp_file.h"

using namespace tally;

namespace {

struct Rec {
    std::string name; // the city as stored, with its leading blank
    std::int32_t loki = 0;
    std::int32_t livi = 0;
    friend bool operator==(const Rec&, const Rec&) = default;
};

// gtest prints records through this when a comparison fails; the quotes make leading and trailing
// blanks of a name visible.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << '"' << r.name << "\" " << r.loki << '/' << r.livi;
}

std::string lines(const std::vector<Rec>& records, const char* lineEnd = "\r\n") {
    std::string bytes;
    for (const Rec& r : records) {
        // No blank is added before the name, since the stored name brings its own: {" Eger", 5, 6}
        // becomes "5 6 Eger" and the line end.
        bytes += std::to_string(r.loki) + " " + std::to_string(r.livi) + r.name + lineEnd;
    }
    return bytes;
}

// The list from its head, checking the links both ways and the count.
std::vector<Rec> contents(const TLista& L) {
    std::vector<Rec> out;
    TMut previous = Sehova;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov) {
        // For the head, previous is still Sehova, so this also checks that nothing precedes it.
        EXPECT_EQ(p->Elo, previous);
        out.push_back({std::string(Szoveg(p->Ertek.Varos)), p->Ertek.Loki, p->Ertek.Livi});
        previous = p;
    }
    EXPECT_EQ(L.Db, static_cast<std::int64_t>(out.size()));
    return out;
}

// What the list must hold after merging these files in turn: name order, and equal
// names with the record read last first. That is a stable sort of everything read,
// taken in reverse reading order.
std::vector<Rec> expectedMerge(const std::vector<std::vector<Rec>>& files) {
    std::vector<Rec> all;
    for (const auto& file : files) all.insert(all.end(), file.begin(), file.end());
    // Reversing first lets the stable sort put later records ahead among equals: B2, B3, B5 as
    // read become B5, B3, B2 and stay so. The comparison is the program's own, so the byte order
    // itself is pinned down by a test with a literal list.
    std::reverse(all.begin(), all.end());
    std::stable_sort(all.begin(), all.end(), [](const Rec& a, const Rec& b) {
        return VarosBol(a.name) < VarosBol(b.name);
    });
    return all;
}

class MergeTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A failed ASSERT in merge returns before its own close, so the file may still be open
        // here.
        closeDataFile(F);
        Ures(L);
    }

    // Merges the file as the dialogue does: open, skip an empty one, merge, close.
    void merge(const std::string& bytes, std::size_t readSize = kBlockSize) {
        const std::string path = dir.write("f" + std::to_string(++fileCount) + ".txt", bytes);
        openDataFile(F, path, readSize);
        ASSERT_EQ(fetchError(F), kNoError);
        if (!atEndOfData(F)) HozzaMasol(L, path, F);
        closeDataFile(F);
    }

    TempDir dir;
    DataFile F;
    TLista L{};
    int fileCount = 0;
};

TEST_F(MergeTest, OneFileInAnyOrderComesOutSorted) {
    // The literal is split after \x82 because the hex escape would otherwise take the c as a
    // further digit. The names are all different, so every reading order must give this one list.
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
    // Abony is read last but belongs before the head, after records of this file have already gone
    // in further back.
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
    // Written out, not computed, so the rule for equal names is checked apart from expectedMerge.
    // The first count tells the records apart: the B records were read as 2, 3, 5, 7, 9 and must
    // stand as 9, 7, 5, 3, 2.
    const std::vector<Rec> expected = {{" A", 8, 0}, {" A", 1, 0}, {" B", 9, 0},
                                       {" B", 7, 0}, {" B", 5, 0}, {" B", 3, 0},
                                       {" B", 2, 0}, {" C", 6, 0}, {" C", 4, 0}};
    EXPECT_EQ(contents(L), expected);
}

TEST_F(MergeTest, NameOrderIsByUnsignedBytesWithTheSeparator) {
    // Two blanks or a tab before the name sort before one blank; accents after z.
    merge("1 1 b\r\n2 2  z\r\n3 3\tz\r\n4 4 \x82\r\n5 5 Z\r\n6 6 9\r\n7 7 ab\r\n");
    // By first byte the tab (0x09) precedes the blank (0x20); after one blank the order is blank,
    // 9, Z, a, b, 0x82. Compared as signed bytes, 0x82 would be negative and come before them all.
    const std::vector<Rec> expected = {{"\tz", 3, 3}, {"  z", 2, 2}, {" 9", 6, 6},   {" Z", 5, 5},
                                       {" ab", 7, 7}, {" b", 1, 1},  {" \x82", 4, 4}};
    EXPECT_EQ(contents(L), expected);
}

TEST_F(MergeTest, TrailingWhiteSpaceAddsNoRecord) {
    merge("1 2 Eger\r\n\r\n   \r\n\t\n");
    merge("3 4 Abony\n\n\x1A");
    merge("\r\n\r\n"); // blank lines only: empty, nothing merged
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(contents(L), (std::vector<Rec>{{" Abony", 3, 4}, {" Eger", 1, 2}}));
}

TEST_F(MergeTest, CursorStaysOnTheRecordInsertedLast) {
    merge(lines({{" B", 1, 1}, {" D", 2, 2}}));
    merge(lines({{" C", 3, 3}, {" A", 4, 4}}));
    ASSERT_NE(L.Akt, Sehova);
    EXPECT_EQ(Szoveg(L.Akt->Ertek.Varos), " A"); // C went in as read, A after it
    // The cursor starts this merge on A at the head, while E belongs behind D at the tail.
    merge(lines({{" E", 5, 5}}));
    EXPECT_EQ(Szoveg(L.Akt->Ertek.Varos), " E");
    EXPECT_FALSE(L.Hiba);
}

TEST_F(MergeTest, ShuffledFilesWithManyEqualNamesMatchTheStableOrder) {
    // The fixed seed makes a failing round repeatable. The numbers are reduced with % because the
    // standard fixes the generator's output but not that of the library's distributions.
    std::mt19937 random(20240611);
    // Near misses on purpose: a prefix, a trailing blank, a second leading blank, a change of
    // case, bytes above 0x7F and an empty name. Ten names for up to 236 records make equal ones
    // frequent.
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
            // 0 to 59 records; a file with none is skipped by merge and adds nothing to the
            // expected list either.
            const std::size_t count = random() % 60;
            for (std::size_t i = 0; i < count; ++i) {
                // The serial number is unique within a round, so two records with equal names in
                // the wrong order cannot pass for each other.
                file.push_back({names[random() % names.size()], ++serial, round});
            }
            switch (random() % 3) {
            case 0: // ascending: the direct forward merge
                std::stable_sort(file.begin(), file.end(), [](const Rec& a, const Rec& b) {
                    return VarosBol(a.name) < VarosBol(b.name);
                });
                break;
            case 1: // descending
                // Swapped arguments give descending names, while equal names keep the order they
                // were drawn in.
                std::stable_sort(file.begin(), file.end(), [](const Rec& a, const Rec& b) {
                    return VarosBol(b.name) < VarosBol(a.name);
                });
                break;
            default: // as drawn
                break;
            }
        }
        // Even rounds pass a read size of 5, shorter than a record such as "12 0 Baja" with its
        // line end (11 bytes), so records straddle reads.
        for (const auto& file : files) merge(lines(file), round % 2 ? kBlockSize : 5);
        EXPECT_EQ(contents(L), expectedMerge(files)) << "round " << round;
        Ures(L);
    }
}

} // namespace
