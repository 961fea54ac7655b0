// Whole runs of the real program in stream mode: data files and answers in, the exact
// standard output bytes and the exit code out.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test writes its data files into a
// TempDir of its own.
class StreamRunTest : public ::testing::Test {
  protected:
    void file(const std::string& name, const std::string& bytes) { dir.write(name, bytes); }
    support::ProgramRun run(const std::string& input) {
        return support::runProgram(TALLY_BIN, dir, input);
    }
    TempDir dir;
};

using namespace shown::stream; // the texts as the stream shows them
using shown::kLiviMost, shown::kLiviTotal, shown::kLokiMost, shown::kLokiTotal, shown::kWhere;

// Both "i" and "I" ask for another file, and a name that cannot be found costs only a remark: the
// question follows as usual and the session goes on.
TEST_F(StreamRunTest, WholeSessionWithTwoFilesAndAMissingName) {
    // One file in code page 852 bytes (\x8B is o with double acute), one in UTF-8,
    // interleaving, with one name in both.
    file("west.txt", "150 95 Gy\x8Br\r\n10 20 Pecs\r\n2147483647 1 Szeged\r\n");
    // Szeged and this last record share the largest first number, 2147483647; the report is
    // expected to name Szeged, which comes earlier in the list. The first numbers add up to
    // 2147483807 in west.txt and 2147483712 here, together 4294967519.
    file("east.txt", "60 75 Eger\n5 7 Pecs\n2147483647 300 Z\xc3\xa1hony\n");
    const auto r = run("west.txt\ni\nnowhere.txt\nI\neast.txt\nn\n");

    // The typed names are part of the output, the answers to the question are not.
    const std::string expected = kHeader + kPrompt + "west.txt\n" + kQuestion +    //
                                 kPrompt + "nowhere.txt\n" + kRemark + kQuestion + //
                                 kPrompt + "east.txt\n" + kQuestion +              //
                                 kListTitle +                                      //
                                 " Eger: 60 / 75\n"                                //
                                 " Gy\u0151r: 150 / 95\n"                          //
                                 " Pecs: 5 / 7\n"                   // the later file's record first
                                 " Pecs: 10 / 20\n"                 //
                                 " Szeged: 2147483647 / 1\n"        //
                                 " Z\u00e1hony: 2147483647 / 300\n" //
                                 + kTotalsTitle +                   //
                                 kLokiTotal + "4294967519\n" +      // beyond 32 bits, exact
                                 kLiviTotal + "498\n" +             //
                                 kMaximaTitle +                     //
                                 kLokiMost + "2147483647" + kWhere + " Szeged\n" + //
                                 kLiviMost + "300" + kWhere + " Z\u00e1hony\n";
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.end.exitCode, 0);
}

TEST_F(StreamRunTest, EmptyNameReadsTheRestOfTheInputAsRecords) {
    // The records use up the input, so the question after them meets its end, which counts as a
    // no. B is read first but listed second, as the list goes by name; the totals are -3 + 1 = -2
    // and 4 - 2 = 2.
    const auto r = run("\n-3 4 B\n1 -2 A\n");
    const std::string expected = kHeader + kPrompt + "\n" + kQuestion + kListTitle +
                                 " A: 1 / -2\n B: -3 / 4\n" + kTotalsTitle + kLokiTotal + "-2\n" +
                                 kLiviTotal + "2\n" + kMaximaTitle + kLokiMost + "1" + kWhere +
                                 " A\n" + kLiviMost + "4" + kWhere + " B\n";
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.end.exitCode, 0);
}

TEST_F(StreamRunTest, ReadErrorShowsTheNameAndEndsWithExitCode1) {
    file("bad.txt", "1 2 Ok\n1x 2 Bad\n");
    // The name appears twice, first as typed and then in front of the error text. The valid first
    // record is not reported either: no question, list or totals follow.
    const auto r = run("bad.txt\n");
    EXPECT_EQ(r.output, kHeader + kPrompt + "bad.txt\nbad.txt" + shown::kReadError + "\n");
    EXPECT_EQ(r.end.exitCode, 1);
}

TEST_F(StreamRunTest, NoInputAtAllEndsWithEmptyReports) {
    // The end of the input at the prompt acts as an empty name, line end included, and then as a
    // no to the question. Without records the reports are bare titles, with no total or maximum
    // lines.
    const auto r = run("");
    const std::string expected =
        kHeader + kPrompt + "\n" + kRemark + kQuestion + kListTitle + kTotalsTitle + kMaximaTitle;
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.end.exitCode, 0);
}

} // namespace
