// The encoding of a data file's names, as the real program shows them: a file whose bytes
// are valid UTF-8 throughout is UTF-8, any other file's names are code page 852 byte by
// byte, and each record keeps its file's kind, in the dialogue's stream mode, in batch
// mode's text reports and in csv and json.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using support::ProgramRun;
using namespace shown::stream; // the texts as the stream shows them
using shown::kLiviMost, shown::kLiviTotal, shown::kLokiMost, shown::kLokiTotal, shown::kWhere;

// Code page 852 bytes that happen to be valid UTF-8 pairs: I with acute before u with
// diaeresis (D6 81, U+0581 as UTF-8) and before e with acute (D6 82, U+0582), and e and z
// with caron (D8 A7, U+0627). The o with double acute (8B) is no UTF-8, so the file is not.
const std::string kCodePage852File = "5 6 Gy\x8Br\r\n"
                                     "70 80 T\xd6\x81r\r\n"
                                     "3 4 \xd6\x82j\r\n"
                                     "7 8 M\xd8\xa7\r\n";
// Valid UTF-8 throughout, one name with the same bytes as one of the file above.
const std::string kUtf8File = "9 99 T\xd6\x81r\n"
                              "2 2 P\xc3\xa9"
                              "cs\n";

// What the program writes from the list title on, in the text form.
std::string textReports(const std::string& list, const std::string& totals,
                        const std::string& maxima) {
    return kListTitle + list + kTotalsTitle + totals + kMaximaTitle + maxima;
}

// What the dialogue writes from the first report title on.
std::string reportPart(const std::string& dialogueOutput) {
    const std::size_t at = dialogueOutput.rfind(kQuestion);
    return at == std::string::npos ? "" : dialogueOutput.substr(at + kQuestion.size());
}

class DataEncodingTest : public ::testing::Test {
  protected:
    ProgramRun batch(const std::vector<std::string>& args, const std::string& input = "") {
        return support::runWithArguments(TALLY_BIN, args, dir, input);
    }
    ProgramRun dialogue(const std::string& answers) {
        return support::runProgram(TALLY_BIN, dir, answers);
    }
    // The dialogue's reports and batch mode's text form for the same data, which must be
    // `expected`; the dialogue names the files in `answers`, batch mode in `files`.
    void expectTextReports(const std::string& what, const std::string& answers,
                           const std::vector<std::string>& files, const std::string& input,
                           const std::string& expected) {
        const ProgramRun asked = dialogue(answers);
        EXPECT_EQ(asked.end.exitCode, 0) << what;
        EXPECT_EQ(reportPart(asked.output), expected) << what << ": the dialogue";
        const ProgramRun run = batch(files, input);
        EXPECT_EQ(run.end.exitCode, 0) << what << ": " << run.errors;
        EXPECT_EQ(run.output, expected) << what << ": batch mode";
    }
    TempDir dir;
};

TEST_F(DataEncodingTest, EachRecordIsShownInItsFilesEncodingInEveryForm) {
    dir.write("cp852.txt", kCodePage852File);
    dir.write("utf8.txt", kUtf8File);
    // Equal bytes, equal names: the later file's record first, each in its own letters.
    const std::string list = " Gy\u0151r: 5 / 6\n"
                             " M\u011b\u017e: 7 / 8\n"
                             " P\u00e9cs: 2 / 2\n"
                             " T\u0581r: 9 / 99\n"
                             " T\u00cd\u00fcr: 70 / 80\n"
                             " \u00cd\u00e9j: 3 / 4\n";
    const std::string totals = kLokiTotal + "96\n" + kLiviTotal + "199\n";
    const std::string maxima =
        kLokiMost + "70" + kWhere + " T\u00cd\u00fcr\n" + kLiviMost + "99" + kWhere + " T\u0581r\n";
    expectTextReports("both files", "cp852.txt\ni\nutf8.txt\nn\n", {"cp852.txt", "utf8.txt"}, "",
                      textReports(list, totals, maxima));

    const ProgramRun csv = batch({"--format", "csv", "cp852.txt", "utf8.txt"});
    EXPECT_EQ(csv.output, "city,loki,liverpool\r\n"
                          "Gy\u0151r,5,6\r\n"
                          "M\u011b\u017e,7,8\r\n"
                          "P\u00e9cs,2,2\r\n"
                          "T\u0581r,9,99\r\n"
                          "T\u00cd\u00fcr,70,80\r\n"
                          "\u00cd\u00e9j,3,4\r\n");
    const ProgramRun json = batch({"--format", "json", "cp852.txt", "utf8.txt"});
    EXPECT_EQ(json.output, "{\n  \"list\": [\n"
                           "    {\"city\": \"Gy\u0151r\", \"loki\": 5, \"liverpool\": 6},\n"
                           "    {\"city\": \"M\u011b\u017e\", \"loki\": 7, \"liverpool\": 8},\n"
                           "    {\"city\": \"P\u00e9cs\", \"loki\": 2, \"liverpool\": 2},\n"
                           "    {\"city\": \"T\u0581r\", \"loki\": 9, \"liverpool\": 99},\n"
                           "    {\"city\": \"T\u00cd\u00fcr\", \"loki\": 70, \"liverpool\": 80},\n"
                           "    {\"city\": \"\u00cd\u00e9j\", \"loki\": 3, \"liverpool\": 4}\n"
                           "  ],\n"
                           "  \"totals\": {\"loki\": 96, \"liverpool\": 199},\n"
                           "  \"maxima\": {\n"
                           "    \"loki\": {\"count\": 70, \"city\": \"T\u00cd\u00fcr\"},\n"
                           "    \"liverpool\": {\"count\": 99, \"city\": \"T\u0581r\"}\n"
                           "  }\n}\n");
}

TEST_F(DataEncodingTest, StandardInputAsDataIsJudgedLikeAFile) {
    const std::string codePage852 = "70 80 T\xd6\x81r\n5 6 Gy\x8Br\n";
    const std::string utf8 = "70 80 T\xd6\x81r\n5 6 Gy\xc5\x91r\n";
    struct Case {
        const char* what;
        std::string records;
        std::string list;
        std::string city; // of both maxima
    };
    const Case cases[] = {
        {"code page 852", codePage852, " Gy\u0151r: 5 / 6\n T\u00cd\u00fcr: 70 / 80\n",
         " T\u00cd\u00fcr"},
        {"UTF-8", utf8, " Gy\u0151r: 5 / 6\n T\u0581r: 70 / 80\n", " T\u0581r"},
    };
    for (const Case& c : cases) {
        const std::string expected = textReports(c.list, kLokiTotal + "75\n" + kLiviTotal + "86\n",
                                                 kLokiMost + "70" + kWhere + c.city + "\n" +
                                                     kLiviMost + "80" + kWhere + c.city + "\n");
        expectTextReports(c.what, "\n" + c.records, {"-"}, c.records, expected);
    }
}

// Records of the common form, `count` of them, valid UTF-8: names with an accented letter,
// ascending at first, then out of order, with runs of equal names, so that every way a
// record is placed (the runs as they come, the gathered pieces, equal names moved along)
// is passed.
std::string manyUtf8Records(int count) {
    std::string records;
    std::uint32_t random = 12345;
    for (int i = 0; i < count; ++i) {
        int key = i;
        if (i >= count / 3) {
            random = random * 1103515245 + 12345;
            key = static_cast<int>((random >> 8) % static_cast<std::uint32_t>(count));
        }
        if (i % 7 == 0) key = 100; // a name met again and again
        records += std::to_string(i % 1000) + " " + std::to_string(i % 997) + " Sz\xc3\xa9p" +
                   std::to_string(100000 + key) + "\n";
    }
    return records;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(DataEncodingTest, OneInvalidByteAfterManyBlocksMakesTheWholeFileCodePage852) {
    constexpr int kRecords = 40000; // about 900 KB: several blocks of the reader
    const std::string valid = manyUtf8Records(kRecords);
    ASSERT_GT(valid.size(), 3u * 256 * 1024);
    const std::string utf8Name = "Sz\u00e9p";              // C3 A9 as UTF-8
    const std::string codePage852Name = "Sz\u251c\u0119p"; // C3 and A9 each as code page 852
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown; // how every name of the file is shown
        std::string other;
    };
    const Case cases[] = {
        {"valid throughout", valid, utf8Name, codePage852Name},
        {"one invalid byte in the last record", valid + "1 1 Gy\x8Br\n", codePage852Name, utf8Name},
        {"one invalid byte in the name limit's cut-off part",
         valid + "1 1 " + std::string(30, 'x') + "\x8B\n", codePage852Name, utf8Name},
    };
    for (const Case& c : cases) {
        dir.write("many.txt", c.bytes);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"many.txt"}, {"--format", "csv", "many.txt"}, {"-"}}) {
            const std::string input = args[0] == "-" ? c.bytes : "";
            const ProgramRun run = batch(args, input);
            const std::string how = std::string(c.what) + ", " + args.back();
            EXPECT_EQ(run.end.exitCode, 0) << how;
            // Every record's name; the text form shows the two maxima's again.
            const std::size_t maxima = args.size() == 1 ? 2 : 0;
            EXPECT_EQ(occurrences(run.output, c.shown), kRecords + maxima) << how;
            EXPECT_EQ(occurrences(run.output, c.other), 0u) << how;
        }
    }
}

TEST_F(DataEncodingTest, SequenceCutByTheNameLimitShowsByteByByteInAUtf8File) {
    // The name keeps 30 bytes: the blank, 28 letters and the first byte of a-acute.
    dir.write("cut.txt", "1 2 " + std::string(28, 'a') + "\xc3\xa1\n3 4 \xc3\xa1\n");
    const ProgramRun csv = batch({"--format", "csv", "cut.txt"});
    EXPECT_EQ(csv.output,
              "city,loki,liverpool\r\n" + std::string(28, 'a') + "\u251c,1,2\r\n\u00e1,3,4\r\n");
    const ProgramRun text = batch({"cut.txt"});
    EXPECT_NE(text.output.find(kListTitle + " " + std::string(28, 'a') + "\u251c: 1 / 2\n"),
              std::string::npos)
        << text.output;
}

TEST_F(DataEncodingTest, BytesAfterTheEndOfDataMarkDoNotCount) {
    // What follows byte 26 is never read: the file stays UTF-8.
    dir.write("mark.txt", "70 80 T\xd6\x81r\n\x1a"
                          "1 1 Gy\x8Br\n\xff");
    const ProgramRun csv = batch({"--format", "csv", "mark.txt"});
    EXPECT_EQ(csv.output, "city,loki,liverpool\r\nT\u0581r,70,80\r\n");
    // Standard input in the dialogue: the answer after the mark is no data either.
    const ProgramRun asked = dialogue("\n70 80 T\xd6\x81r\n\x1a\x8B\n");
    EXPECT_EQ(reportPart(asked.output),
              textReports(" T\u0581r: 70 / 80\n", kLokiTotal + "70\n" + kLiviTotal + "80\n",
                          kLokiMost + "70" + kWhere + " T\u0581r\n" + kLiviMost + "80" + kWhere +
                              " T\u0581r\n"));
}

} // namespace
