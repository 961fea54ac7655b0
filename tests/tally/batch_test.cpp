// Batch mode's merge of the files named on the command line: the dialogue's reader and
// merge, with remarks and stops as lines for standard error. No console is installed,
// so anything that wrote to one or waited for a key would throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "canned_input.h"
#include "support/scarce_memory.h"
#include "support/temp_dir.h"
#include "tally/batch.h"

using namespace tally;

namespace {

struct Lines : Remarks {
    void line(std::string_view text) override { got.emplace_back(text); }
    std::vector<std::string> got;
};

const std::string kRemark = " <--\u00fcres vagy nem l\u00e9tez\u0151 f\u00e1jl!";

std::vector<std::string> cities(const TLista& L) {
    std::vector<std::string> out;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov) out.emplace_back(Szoveg(p->Ertek.Varos));
    return out;
}

class BatchMergeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("a.txt", "1 2 Baja\n3 4 Abony\n");
        dir.write("b.txt", "5 6 Celld\x94m\x94lk\n"); // code page 852 o with diaeresis
        dir.write("empty.txt", " \r\n\t\n");
        dir.write("bad.txt", "7 8 Eger\n9 1O Gyula\n");
    }
    MergeOutcome merge(const std::vector<std::string>& names, CannedInput& input) {
        std::vector<std::string> paths;
        // The name's bytes joined as they are: a path made of them would convert them
        // through the system's code page on Windows.
        for (const std::string& n : names)
            paths.push_back(n.empty() || n == "-" ? n : dir.path().string() + "/" + n);
        return mergeFiles(L, paths, input, remarks);
    }
    std::string remark(const std::string& name) const {
        return dir.path().string() + "/" + name + kRemark;
    }
    void TearDown() override { Ures(L); }

    TempDir dir;
    TLista L{};
    Lines remarks;
};

TEST_F(BatchMergeTest, FilesInOrderWithRemarksForMissingAndEmptyOnes) {
    CannedInput none;
    const MergeOutcome out = merge({"a.txt", "nowhere.txt", "empty.txt", "b.txt"}, none);
    EXPECT_TRUE(out.fileMissing);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(cities(L), (std::vector<std::string>{" Abony", " Baja", " Celld\x94m\x94lk"}));
    EXPECT_EQ(remarks.got, (std::vector<std::string>{remark("nowhere.txt"), remark("empty.txt")}));
    EXPECT_EQ(none.reads, 0) << "standard input is read only for \"-\"";
}

TEST_F(BatchMergeTest, AnEmptyFileAloneIsNoError) {
    CannedInput none;
    const MergeOutcome out = merge({"empty.txt"}, none);
    EXPECT_FALSE(out.fileMissing);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(remarks.got, std::vector<std::string>{remark("empty.txt")});
}

TEST_F(BatchMergeTest, DashIsStandardInputAndAnEmptyNameIsNoFile) {
    CannedInput typed({"9 9 Zirc\n", "8 8 Ajka\n"});
    const MergeOutcome out = merge({"-", "a.txt", "-", ""}, typed);
    EXPECT_TRUE(out.fileMissing) << "the empty name";
    EXPECT_EQ(cities(L), (std::vector<std::string>{" Abony", " Ajka", " Baja", " Zirc"}));
    // The second "-" finds standard input at its end: an empty file.
    EXPECT_EQ(remarks.got, (std::vector<std::string>{"-" + kRemark, kRemark}));
    EXPECT_TRUE(typed.allTaken());
}

TEST_F(BatchMergeTest, ReadErrorStopsWithTheNameAndTheText) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        CannedInput input;
        std::string line;
    };
    Case cases[] = {
        {"an invalid number",
         {"a.txt", "bad.txt", "b.txt"},
         CannedInput{},
         dir.path().string() + "/bad.txt: olvas\u00e1si hiba"},
        {"a failing read of standard input",
         {"-", "b.txt"},
         CannedInput({"1 1 Tata\n"}, CannedInput::Result::Error),
         "-: olvas\u00e1si hiba"},
    };
    for (Case& c : cases) {
        remarks.got.clear();
        const MergeOutcome out = merge(c.names, c.input);
        EXPECT_TRUE(out.stopped) << c.what;
        EXPECT_EQ(remarks.got, std::vector<std::string>{c.line}) << c.what;
        for (const std::string& city : cities(L))
            EXPECT_NE(city, " Celld\x94m\x94lk") << c.what << ": no file after the stop";
    }
}

TEST_F(BatchMergeTest, NoMemoryForARecordStops) {
    CannedInput none;
    MergeOutcome out;
    {
        support::ScarceMemory scarce;
        out = merge({"b.txt", "a.txt"}, none);
    }
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(remarks.got, std::vector<std::string>{dir.path().string() + "/b.txt" +
                                                    ": nincs el\u00e9g mem\u00f3ria"});
}

TEST_F(BatchMergeTest, NamesInRemarksAreShownAsTheConsoleShowsThem) {
    // A code page 852 byte becomes its character, a control byte its glyph: a name on
    // standard error can never drive the terminal.
    CannedInput none;
    merge({"nin\x82s\x1b[2J.txt"}, none);
    ASSERT_EQ(remarks.got.size(), 1u);
    const std::string& line = remarks.got[0];
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_NE(line.find("nin\u00e9s\u2190[2J.txt"), std::string::npos) << line;
}

} // namespace
