#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "canned_input.h"
#include "support/temp_dir.h"
#include "tally/reader/format.h"
#include "text/utf8.h"

using namespace std::string_literals;
using namespace tally;

namespace {

struct Record {
    std::int32_t loki = 0;
    std::int32_t livi = 0;
    std::string city;
    friend bool operator==(const Record&, const Record&) = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
    os << '{' << r.loki << ", " << r.livi << ", \"";
    for (unsigned char c : r.city) {
        if (c < 32 || c >= 127) {
            os << "\\x" << std::hex << int{c} << std::dec;
        } else {
            os << c;
        }
    }
    return os << "\"}";
}

struct ReadResult {
    std::vector<Record> records;
    int error = kNoError;                // the error that stopped the reading, if any
    std::vector<NameEncoding> encodings; // of each record's name, as it was read
    NameEncoding fileEncoding{};         // the file's, when the reading ended
};

// Reads records until the end of the data or the first error: field by field, or as
// whole records (the merge's way, with its fast path inside the block). Both must agree.
enum class Way { Fields, Records };

ReadResult readAll(DataFile& F, Way way = Way::Records) {
    ReadResult result;
    while (!atEndOfData(F)) {
        Record r;
        if (way == Way::Fields) {
            r.loki = readNumber(F);
            r.livi = readNumber(F);
            r.city = std::string(bytesOf(readCity(F)));
            skipLine(F);
        } else {
            const TElem e = readRecord(F);
            r = {e.Loki, e.Livi, std::string(bytesOf(e.Varos))};
            result.encodings.push_back(e.Varos.encoding);
        }
        result.error = fetchError(F);
        if (result.error != kNoError) break;
        result.records.push_back(r);
    }
    result.fileEncoding = namesEncoding(F);
    return result;
}

// Small reads put the block boundaries everywhere: inside tokens, between CR and LF,
// inside the city. The result must never depend on them.
const std::size_t kReadSizes[] = {1, 2, 3, 7, 31, 256, kBlockSize};

class DataFileTest : public ::testing::Test {
  protected:
    void TearDown() override { closeDataFile(F); }

    ReadResult readBytes(const std::string& bytes, std::size_t readSize, Way way = Way::Records) {
        const std::string path = dir.write("data.txt", bytes);
        openDataFile(F, path, noInput, readSize);
        EXPECT_EQ(fetchError(F), kNoError);
        ReadResult r = readAll(F, way);
        closeDataFile(F);
        return r;
    }

    TempDir dir;
    CannedInput noInput;
    DataFile F;
};

TEST(NumberToken, SignsPrefixesAndLimits) {
    struct Case {
        std::string token;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", 0},
        {"120", 120},
        {"-5", -5},
        {"+7", 7},
        {"000042", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"+2147483647", INT32_MAX},
        {"00000000000000000002147483647", INT32_MAX},
        {"$1F", 31},
        {"$1f", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0XfF", 255},
        {"%101", 5},
        {"&17", 15},
        {"-$10", -16},
        {"+$10", 16},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", INT32_MIN},
        {"-$1", -1},
        {"$0000000000FFFFFFFF", -1},
        {"%11111111111111111111111111111111", -1},
        {"&37777777777", -1},
        {"&20000000000", INT32_MIN},
        {"-x1", -1},
    };
    for (const Case& c : cases) {
        std::int32_t value = 12345;
        EXPECT_TRUE(parseNumberToken(c.token, value)) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
}

TEST(NumberToken, InvalidTokens) {
    const std::string cases[] = {
        "", "-", "+", "$", "x", "X", "0x", "%", "&", "-$", "12a", "a12", "1,2", "1.5", "1e5", "--5",
        "+-5", "$1G", "%102", "&8", "0x-5", "5-", "00x1", "$$1", "2147483648", "-2147483649",
        "99999999999999999999",
        // Past 2^64, where a 64-bit value without the clamp would wrap to 1.
        "18446744073709551617", "-18446744073709551617", "$10000000000000001", "$100000000",
        "-$100000000", "%100000000000000000000000000000000", "&40000000000",
        "\xEF\xBB\xBF"
        "1", // UTF-8 byte-order mark
        "\xA0"
        "1", // bytes above 127 are no digits and no white space
    };
    for (const std::string& token : cases) {
        std::int32_t value = 12345;
        EXPECT_FALSE(parseNumberToken(token, value)) << token;
    }
}

// Bytes of a data file and what reading them gives.
struct BytesCase {
    const char* what;
    std::string bytes;
    std::vector<Record> records;
    int error = kNoError;
};

TEST_F(DataFileTest, RecordsFromBytes) {
    const std::string thirtyNine(39, 'n');
    const std::string twentyNine(29, 'n'); // the part of a name that is kept
    const std::string bom = "\xEF\xBB\xBF";
    const BytesCase cases[] = {
        {"one blank before the name", "120 340 Budapest\r\n", {{120, 340, " Budapest"}}},
        {"tabs", "120\t340\tBudapest\r\n", {{120, 340, "\tBudapest"}}},
        {"blanks kept at both ends", "1 2   Eger  \r\n", {{1, 2, "   Eger  "}}},
        {"control bytes kept in the city",
         "1 2 A\x01\x00"
         "B\n"s,
         {{1, 2,
           " A\x01\x00"
           "B"s}}},
        {"only two numbers", "1 2\r\n3 4 B\r\n", {{1, 2, ""}, {3, 4, " B"}}},
        {"limits",
         "-2147483648 2147483647 X\n$FFFFFFFF -$80000000 Y\n",
         {{INT32_MIN, INT32_MAX, " X"}, {-1, INT32_MIN, " Y"}}},
        {"nine and ten digits",
         "123456789 1234567890 A\n000000000123 -1 B\n",
         {{123456789, 1234567890, " A"}, {123, -1, " B"}}},
        {"signs and prefixes",
         "-5 +7 a\n$1F x10 b\n%101 &17 c\n0X1f -0x10 d\n",
         {{-5, 7, " a"}, {31, 16, " b"}, {5, 15, " c"}, {31, -16, " d"}}},
        {"a record across two lines",
         "1\r\n2 Pecs\r\n3 4 Gyor\r\n",
         {{1, 2, " Pecs"}, {3, 4, " Gyor"}}},
        {"white space of every kind before a number",
         "\x00\x01\x1F\x0C 1\x0B\t2 A\n"s,
         {{1, 2, " A"}}},
        {"the 30-byte cut, the rest of the line skipped",
         "1 2 " + thirtyNine + "\r\n3 4 Gyor\r\n",
         {{1, 2, " " + twentyNine}, {3, 4, " Gyor"}}},
        {"exactly 30 bytes, then the line end",
         "1 2 " + twentyNine + "\r\n3 4 B",
         {{1, 2, " " + twentyNine}, {3, 4, " B"}}},
        {"LF line ends", "1 2 A\n3 4 B\n", {{1, 2, " A"}, {3, 4, " B"}}},
        {"CR line ends", "1 2 A\r3 4 B\r", {{1, 2, " A"}, {3, 4, " B"}}},
        {"CRLF line ends", "1 2 A\r\n3 4 B\r\n", {{1, 2, " A"}, {3, 4, " B"}}},
        {"LF CR line ends", "1 2 A\n\r3 4 B\n\r", {{1, 2, " A"}, {3, 4, " B"}}},
        {"blank lines between records",
         "1 2 A\r\n\r\n  \r\n\n3 4 B\r\n",
         {{1, 2, " A"}, {3, 4, " B"}}},
        {"last line without a line end", "1 2 A\n3 4 B", {{1, 2, " A"}, {3, 4, " B"}}},
        {"a missing second number at the end", "5", {{5, 0, ""}}},
        {"trailing blank lines add nothing", "1 2 A\r\n\r\n \t\r\n", {{1, 2, " A"}}},
        {"trailing white space before byte 26",
         "1 2 A\n \n\x1A"
         "7 8 Z\n",
         {{1, 2, " A"}}},
        {"a stray CR at the end", "1 2 A\n\r", {{1, 2, " A"}}},
        {"byte 26 ends the city and the file",
         "1 2 Bu\x1A"
         "dapest\n3 4 C\n",
         {{1, 2, " Bu"}}},
        {"byte 26 directly after the last line end", "1 2 A\r\n\x1A\r\n", {{1, 2, " A"}}},
        {"byte 26 in place of the second number", "1 \x1A 3 A\n", {{1, 0, ""}}},
        {"a file that begins with byte 26",
         "\x1A"
         "1 2 A\n",
         {}},
        {"an empty file", "", {}},
        {"blank lines only", "\r\n\n  \r\n\t", {}},
        {"a token of 256 bytes is split after 255",
         std::string(255, '0') + "7 8 A\n",
         {{0, 7, " 8 A"}}},
        {"a letter in the first number", "1 2 A\n1a 2 B\n3 4 C\n", {{1, 2, " A"}}, kInvalidNumber},
        {"2147483648", "2147483648 1 A\n", {}, kInvalidNumber},
        {"-2147483649", "1 -2147483649 A\n", {}, kInvalidNumber},
        {"numbers joined by commas", "1,2 A\n", {}, kInvalidNumber},
        {"a sign apart from its digits", "- 5 6 A\n", {}, kInvalidNumber},
        {"a number joined to the name", "1 2Budapest\n", {}, kInvalidNumber},
        {"a UTF-8 byte-order mark", bom + "1 2 A\n", {}, kInvalidNumber},
        {"a UTF-16 byte-order mark",
         "\xFF\xFE"
         "1 2 A\n",
         {},
         kInvalidNumber},
        {"the city on its own line", "1 2\nBudapest\n", {{1, 2, ""}}, kInvalidNumber},
        {"a 256-digit number", std::string(256, '1') + " 2 A\n", {}, kInvalidNumber},
    };
    for (const BytesCase& c : cases) {
        for (Way way : {Way::Fields, Way::Records}) {
            for (std::size_t readSize : kReadSizes) {
                const ReadResult r = readBytes(c.bytes, readSize, way);
                const char* how = way == Way::Fields ? " (fields)" : " (records)";
                EXPECT_EQ(r.records, c.records) << c.what << how << ", reads of " << readSize;
                EXPECT_EQ(r.error, c.error) << c.what << how << ", reads of " << readSize;
            }
        }
    }
}

TEST_F(DataFileTest, WholeRecordsAgreeWithFieldByFieldReading) {
    // Records that the one-pass path takes and records it must leave to the fields, side
    // by side. The one-pass path needs 64 bytes ahead in the block, so reads of every size
    // from 1 to well past 64 put the block's end at every point of its window and
    // beyond: in a count, after long white space, in the city, between CR and LF, in the
    // rest of a long name. The fuzz target of the merge checks the same on arbitrary
    // bytes.
    const std::string lines[] = {
        "1200 3400 Budapest\r\n",
        "1234567 7654321 Seven digits\n",
        "12345678 1 Eight digits\r\n",
        "-5 $1F Sign and prefix\n",
        "  7   8   Blanks before each\r\n",
        "1 2 " + std::string(29, 'n') + "\r\n",
        "3 4 " + std::string(100, 'm') + " cut\r\n",
        "5 6 A\tTab in the name\n",
        std::string(70, ' ') + "17 18 After blanks\n",
        "9 10\n",
        "11 12 LF CR\n\r",
        "13 14 CR\r",
        "15\r\n16 Across lines\r\n",
    };
    std::string mixed;
    for (const std::string& line : lines) mixed += line;
    struct Case {
        std::string bytes;
        std::size_t records;
        int error;
    };
    const Case cases[] = {
        {mixed, std::size(lines), kNoError},
        {mixed + "19 20 Last\x1A" + "21 22 Never read\n", std::size(lines) + 1, kNoError},
        {mixed + "23 24 Z\n25x 26 Bad\r\n27 28 Unread\n", std::size(lines) + 1, kInvalidNumber},
    };
    for (const Case& c : cases) {
        const ReadResult fields = readBytes(c.bytes, kBlockSize, Way::Fields);
        ASSERT_EQ(fields.records.size(), c.records);
        ASSERT_EQ(fields.error, c.error);
        const std::string path = dir.write("mixed.txt", c.bytes);
        for (std::size_t readSize = 1; readSize <= 160; ++readSize) {
            openDataFile(F, path, noInput, readSize);
            const ReadResult records = readAll(F, Way::Records);
            closeDataFile(F);
            ASSERT_EQ(records.records, fields.records) << "reads of " << readSize;
            ASSERT_EQ(records.error, fields.error) << "reads of " << readSize;
        }
    }
}

// Byte 26 before the second count and a count joined to the name, where the one-pass path
// has room to look at them (lines enough after them to fill its window): the mark ends the
// data after the record 1 0, and the joined count is the read error, as field by field.
TEST_F(DataFileTest, OnePassPathLeavesByteTwentySixAndJoinedNamesToTheFields) {
    std::string after;
    for (int i = 0; i < 20; ++i) after += "3 4 After\n";
    const BytesCase cases[] = {
        {"byte 26 before the second count",
         "1 \x1a"
         "2 X\n" +
             after,
         {{1, 0, ""}}},
        {"byte 26 after the record before",
         "5 6 A\n1 \x1a"
         "2 X\n" +
             after,
         {{5, 6, " A"}, {1, 0, ""}}},
        {"a count joined to the name", "1 2X\n" + after, {}, kInvalidNumber},
        {"a count joined to the name after a record",
         "5 6 A\r\n1 2X\r\n" + after,
         {{5, 6, " A"}},
         kInvalidNumber},
    };
    for (const BytesCase& c : cases) {
        for (const std::size_t readSize : {std::size_t{100}, kBlockSize}) {
            const ReadResult r = readBytes(c.bytes, readSize);
            EXPECT_EQ(r.records, c.records) << c.what << ", reads of " << readSize;
            EXPECT_EQ(r.error, c.error) << c.what << ", reads of " << readSize;
        }
    }
}

TEST_F(DataFileTest, LineEndsAsSkipSeesThem) {
    // LF CR is a line end and then a byte of the next line, so the city read after the
    // skip meets the CR at once; every other line end is consumed whole.
    struct Case {
        std::string bytes;
        std::string cityAfterSkip;
    };
    const Case cases[] = {
        {"A\nB", "B"},  {"A\rB", "B"}, {"A\r\nB", "B"},  {"A\n\rB", ""},      {"A\r\rB", ""},
        {"A\n\nB", ""}, {"A", ""},     {"A\x1A\nB", ""}, {"xyz\r\nB\n", "B"}, {"\r\n\r\nB", ""},
    };
    for (const Case& c : cases) {
        for (std::size_t readSize : kReadSizes) {
            openDataFile(F, dir.write("skip.txt", c.bytes), noInput, readSize);
            skipLine(F);
            EXPECT_EQ(bytesOf(readCity(F)), c.cityAfterSkip)
                << c.bytes << ", reads of " << readSize;
            EXPECT_EQ(fetchError(F), kNoError);
            closeDataFile(F);
        }
    }
}

TEST_F(DataFileTest, ByteTwentySixIsNeverConsumed) {
    openDataFile(F,
                 dir.write("eof.txt", "1 2 A\x1A"
                                      "3 4 B\n"),
                 noInput, 2);
    EXPECT_EQ(readNumber(F), 1);
    EXPECT_EQ(readNumber(F), 2);
    EXPECT_EQ(bytesOf(readCity(F)), " A");
    skipLine(F);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(atEndOfData(F));
        EXPECT_EQ(readNumber(F), 0);
        EXPECT_EQ(bytesOf(readCity(F)), "");
        skipLine(F);
    }
    EXPECT_EQ(fetchError(F), kNoError);
}

// Standard input ends its data at byte 26, and what follows the mark is the next input
// for whoever reads standard input after the reader: the same bytes whatever the sizes of
// the pieces it came in. A file's mark gives nothing back.
TEST_F(DataFileTest, StandardInputGivesBackWhatFollowsByteTwentySix) {
    struct Case {
        std::string data; // up to the mark
        std::vector<Record> records;
    };
    const std::string after = "i\nnext.txt\n\x1a 5 6 C\n";
    const Case cases[] = {
        {"1 2 A\r\n3 4 B\n\x1a", {{1, 2, " A"}, {3, 4, " B"}}},
        {"1 2 A\x1a", {{1, 2, " A"}}}, // the mark ends the city
        {"\x1a", {}},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.data + after;
        for (std::size_t pieceSize :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
            std::vector<std::string> pieces;
            for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
                pieces.push_back(bytes.substr(at, pieceSize));
            CannedInput typed(pieces);
            openDataFile(F, "", typed);
            const ReadResult r = readAll(F);
            closeDataFile(F);
            EXPECT_EQ(r.records, c.records)
                << testing::PrintToString(c.data) << ", pieces of " << pieceSize;
            EXPECT_EQ(r.error, kNoError);
            std::string next;
            while (typed.read(next) == sysio::ReadStatus::Data) {
            }
            EXPECT_EQ(next, after) << testing::PrintToString(c.data) << ", pieces of " << pieceSize;
            EXPECT_LE(typed.givenBack.size(), 1u);
        }
    }
    for (std::size_t readSize : kReadSizes) {
        ASSERT_EQ(readBytes("1 2 A\n\x1a" + after, readSize).records,
                  (std::vector<Record>{{1, 2, " A"}}));
    }
    EXPECT_TRUE(noInput.givenBack.empty());
}

// Valid UTF-8 as the console takes it when it draws: ASCII, or a whole valid sequence at
// a time (text/utf8.h).
bool validByTheConsolesRule(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const text::Utf8Sequence s = text::decodeUtf8(p + i, bytes.size() - i);
        if (s.status != text::Utf8Sequence::Status::Complete) return false;
        i += s.length;
    }
    return true;
}

bool checkedValid(std::string_view bytes, std::size_t cut) {
    Utf8Check check;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    checkUtf8(check, p, cut);
    checkUtf8(check, p + cut, bytes.size() - cut);
    endUtf8Check(check);
    return check.valid;
}

TEST(Utf8Check, AgreesWithTheConsolesRuleWhereverTheBlocksEnd) {
    // Every byte as a lead, followed by the bytes at the edges of the continuation ranges;
    // after ASCII of every length up to two words, so that a sequence starts anywhere in
    // the word the ASCII is passed over in.
    const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    std::vector<std::string> cases;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char second : edges) {
            const std::string two = {char(lead), char(second)};
            cases.push_back(two);
            if (lead < 0xE0) continue;
            for (const unsigned char third : {0x7F, 0x80, 0xBF, 0xC0}) {
                cases.push_back(two + char(third));
                if (lead >= 0xF0)
                    for (const unsigned char fourth : {0x7F, 0x80, 0xBF, 0xC0})
                        cases.push_back(two + char(third) + char(fourth));
            }
        }
    }
    int valid = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string bytes = "1 2 " + std::string(i % 17, 'a') + cases[i] + "x\n";
        const bool expected = validByTheConsolesRule(bytes);
        valid += expected;
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            ASSERT_EQ(checkedValid(bytes, cut), expected)
                << testing::PrintToString(bytes) << " cut at " << cut;
    }
    EXPECT_GT(valid, 100) << "the cases hold valid sequences of every length";
}

TEST_F(DataFileTest, RecordsCarryTheFilesEncodingAsFarAsItIsRead) {
    constexpr NameEncoding kUtf8 = NameEncoding::Utf8, k852 = NameEncoding::CodePage852;
    struct Case {
        const char* what;
        std::string bytes; // two records
        NameEncoding file;
        // The first record's, when the file is read a byte at a time and in one read.
        NameEncoding firstByByte;
        NameEncoding firstInOne;
    };
    const Case cases[] = {
        {"valid throughout", "1 2 \xc3\xa1\n3 4 \xf0\x90\x80\x80\r\n", kUtf8, kUtf8, kUtf8},
        {"no UTF-8 in the last record", "1 2 \xc3\xa1\n3 4 \x8b\n", k852, kUtf8, k852},
        // Known when the end is read: after the last record, or with a read that reaches
        // the file's size.
        {"a sequence cut by the end of the file", "1 2 a\n3 4 \xc3", k852, kUtf8, k852},
        {"a sequence cut by the end-of-data mark", "1 2 a\n3 4 \xc3\x1a", k852, kUtf8, k852},
        {"no UTF-8 after the mark", "1 2 a\n3 4 \xc3\xa1\x1a\x8b\xc3", kUtf8, kUtf8, kUtf8},
        {"no UTF-8 past the name's 30 bytes", "1 2 " + std::string(40, 'a') + "\xff\n3 4 b\n", k852,
         k852, k852},
        {"a surrogate", "1 2 \xed\xa0\x80\n3 4 b\n", k852, k852, k852},
    };
    for (const Case& c : cases) {
        for (std::size_t readSize : kReadSizes) {
            const ReadResult r = readBytes(c.bytes, readSize);
            ASSERT_EQ(r.encodings.size(), 2u) << c.what;
            EXPECT_EQ(r.fileEncoding, c.file) << c.what << ", reads of " << readSize;
            // A record has what was read by its line's end: its own line at least, the whole
            // file when one read took it.
            EXPECT_EQ(r.encodings[1], c.file) << c.what << ", reads of " << readSize;
            if (readSize == 1) {
                EXPECT_EQ(r.encodings[0], c.firstByByte) << c.what;
            }
            if (readSize >= c.bytes.size()) {
                EXPECT_EQ(r.encodings[0], c.firstInOne) << c.what;
            }
        }
    }
    // Standard input likewise, and opening again starts afresh.
    CannedInput typed({"1 2 \xc3\xa1\n", "3 4 \x8b\n"});
    openDataFile(F, "", typed);
    ReadResult r = readAll(F);
    EXPECT_EQ(r.encodings,
              (std::vector<NameEncoding>{NameEncoding::Utf8, NameEncoding::CodePage852}));
    CannedInput valid({"1 2 \xc3\xa1\n"});
    openDataFile(F, "", valid);
    r = readAll(F);
    EXPECT_EQ(r.fileEncoding, NameEncoding::Utf8);
}

// An invalid number stands in its file's encoding as far as the reader knows it: once it
// holds the whole file (a regular file read to its size, a source that has given all it
// holds), a sequence cut by the last byte makes the file code page 852. Without that, the
// bytes read so far decide.
TEST_F(DataFileTest, InvalidNumberTakesTheWholeFilesEncodingOnceAllIsRead) {
    const std::string cut = "\xc3\xa9\n\xc3"; // a UTF-8 letter, a line end, a cut sequence
    const std::string path = dir.write("cut.dat", cut);
    GivenWhole whole({cut});
    CannedInput untold({cut});
    struct Case {
        const char* what;
        std::function<void()> open;
        NameEncoding shown;
    };
    const Case cases[] = {
        {"named, one read", [&] { openDataFile(F, path, noInput); }, NameEncoding::CodePage852},
        {"named, a byte a read", [&] { openDataFile(F, path, noInput, 1); }, NameEncoding::Utf8},
        {"a source given whole", [&] { openDataFile(F, "", whole); }, NameEncoding::CodePage852},
        {"a source that does not tell", [&] { openDataFile(F, "", untold); }, NameEncoding::Utf8},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_EQ(fetchError(F), kNoError) << c.what;
        EXPECT_EQ(readAll(F).error, kInvalidNumber) << c.what;
        EXPECT_EQ(std::string(F.failure.token, F.failure.tokenLength), "\xc3\xa9") << c.what;
        EXPECT_EQ(F.failure.tokenEncoding, c.shown) << c.what;
        closeDataFile(F);
    }
    // Once a source has given all it holds, it is asked for nothing more.
    GivenWhole records({"1 1 A\n2 2 B\n"});
    openDataFile(F, "", records);
    EXPECT_EQ(readAll(F).records.size(), 2u);
    EXPECT_EQ(records.reads, 1);
}

TEST_F(DataFileTest, PendingErrorBlocksTheRestOfTheRecordUntilFetched) {
    openDataFile(F, dir.write("bad.txt", "1x 22 Eger\n3 4 B\n"), noInput);
    EXPECT_EQ(readNumber(F), 0);
    EXPECT_EQ(readNumber(F), 0); // "22" is not read while the error is pending
    EXPECT_EQ(bytesOf(readCity(F)), "");
    skipLine(F); // discards nothing
    EXPECT_EQ(fetchError(F), kInvalidNumber);
    EXPECT_EQ(fetchError(F), kNoError); // fetching cleared it
    // Reading goes on where it stopped: the first error kept "22 Eger" unread.
    EXPECT_EQ(readNumber(F), 22);
    EXPECT_EQ(fetchError(F), kNoError);
    EXPECT_EQ(readNumber(F), 0); // "Eger" as a number
    EXPECT_EQ(fetchError(F), kInvalidNumber);
}

// Where an invalid number stands: its line, counting line ends as the reader does (LF,
// CR, CR LF as one), and the token as it is, whatever the block boundaries.
TEST_F(DataFileTest, InvalidNumberIsRecordedWithItsLineAndToken) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t line;
        std::string token;
    };
    const std::string longLine = "1 2 " + std::string(3000, 'n') + "\n";
    const Case cases[] = {
        {"the first line", "1x 2 A\n", 1, "1x"},
        {"LF", "1 2 A\n3 4 B\n5 6x C\n", 3, "6x"},
        {"CR LF", "1 2 A\r\n3 4 B\r\n\r\n5 $G C\r\n", 4, "$G"},
        {"lone CRs", "1 2 A\r3 4 B\r\r9 z C\r", 4, "z"},
        {"LF CR is two line ends", "1 2 A\n\r3x 4 B\n", 3, "3x"},
        {"a record across lines", "1\n\n2 A\n3\r\n\r\n4x B\n", 6, "4x"},
        {"a long line and a long cut city",
         longLine + longLine + "7 8 " + std::string(40, 'c') + "\r\n-- 1 A\n", 4, "--"},
        {"a 255-byte token", "1 2 A\n" + std::string(254, '9') + "x 2 B\n", 2,
         std::string(254, '9') + "x"},
        {"a token of control and 8-bit bytes", "1 2 A\r\n\x7f\x9b\xc3 1 B\r\n", 2, "\x7f\x9b\xc3"},
    };
    for (const Case& c : cases) {
        for (std::size_t readSize : kReadSizes) {
            openDataFile(F, dir.write("bad.txt", c.bytes), noInput, readSize);
            const ReadResult r = readAll(F);
            ASSERT_EQ(r.error, kInvalidNumber) << c.what;
            EXPECT_EQ(F.failure.error, kInvalidNumber) << c.what;
            EXPECT_EQ(F.failure.line, c.line) << c.what << ", reads of " << readSize;
            EXPECT_EQ(std::string(F.failure.token, F.failure.tokenLength), c.token)
                << c.what << ", reads of " << readSize;
            closeDataFile(F);
        }
    }
}

// The line of the record read last, as a message about that record names it.
TEST_F(DataFileTest, CurrentLineIsTheLineOfTheRecordReadLast) {
    const std::string bytes = "1 2 A\r\n\r\n3 4 B\r5 6 C\n\n\n7\n8 D\n\r\n9 9 E";
    const std::vector<std::uint64_t> lines = {1, 3, 4, 8, 10};
    for (std::size_t readSize : kReadSizes) {
        openDataFile(F, dir.write("lines.txt", bytes), noInput, readSize);
        EXPECT_EQ(currentLine(F), 1u);
        std::vector<std::uint64_t> seen;
        while (!atEndOfData(F)) {
            readRecord(F);
            ASSERT_EQ(fetchError(F), kNoError);
            seen.push_back(currentLine(F));
        }
        EXPECT_EQ(seen, lines) << "reads of " << readSize;
        closeDataFile(F);
    }
}

// Every block read is counted and told to the observer; so is every record.
TEST_F(DataFileTest, BlocksAndRecordsAreCountedAsTheyAreRead) {
    struct Blocks : BlockObserver {
        void blockRead(const DataFile& file) override { bytes.push_back(file.bytesRead); }
        std::vector<std::uint64_t> bytes; // read so far, at each block
    } blocks;
    const std::string data = "1 2 A\n3 4 B\n5 6 C\n7 8 D\n9 1 E\n"; // 30 bytes
    F.observer = &blocks;
    openDataFile(F, dir.write("count.txt", data), noInput, 7);
    EXPECT_EQ(readAll(F).records.size(), 5u);
    EXPECT_EQ(F.bytesRead, data.size());
    EXPECT_EQ(F.recordsRead, 5u);
    EXPECT_EQ(blocks.bytes, (std::vector<std::uint64_t>{7, 14, 21, 28, 30}));

    CannedInput typed({"1 2 A\n", "3 4 B\n"});
    openDataFile(F, "", typed);
    EXPECT_EQ(readAll(F).records.size(), 2u);
    EXPECT_EQ(F.recordsRead, 2u) << "counted from the open on";
    EXPECT_EQ(blocks.bytes.size(), 7u);
    EXPECT_EQ(blocks.bytes.back(), 12u);
}

TEST_F(DataFileTest, TokensAndLinesAcrossTheDefaultBlockBoundary) {
    // Records of varying width, so that the boundaries of 256 KiB reads fall into
    // numbers, cities and line ends alike.
    std::string bytes;
    std::vector<Record> expected;
    for (int i = 0; bytes.size() < 3 * kBlockSize + 1000; ++i) {
        Record r{i * 7919 % 100003 - 50000, i,
                 " City" + std::string(static_cast<std::size_t>(i % 26), 'a' + i % 26)};
        bytes += std::to_string(r.loki) + " " + std::to_string(r.livi) + r.city +
                 (i % 3 ? "\r\n" : "\n");
        expected.push_back(r);
    }
    for (std::size_t readSize : {kBlockSize, std::size_t{4093}}) {
        const ReadResult r = readBytes(bytes, readSize);
        EXPECT_EQ(r.error, kNoError);
        ASSERT_EQ(r.records.size(), expected.size());
        EXPECT_TRUE(r.records == expected) << "reads of " << readSize;
    }
}

TEST_F(DataFileTest, LongRunsPassThroughAFixedBlock) {
    // A 2 MB city, 2 MB of blanks before a record and a 2 MB token each cross the
    // 256 KiB block several times: read as they stream past, the block never grows.
    const std::string two(2 << 20, 'x');
    const BytesCase cases[] = {
        {"a long city",
         "1 2 " + two + "\n3 4 Next\n",
         {{1, 2, " " + two.substr(0, 29)}, {3, 4, " Next"}}},
        {"long white space", std::string(2 << 20, ' ') + "5 6 Far\n", {{5, 6, " Far"}}},
        {"a long number", std::string(2 << 20, '7') + "\n", {}, kInvalidNumber},
    };
    for (const BytesCase& c : cases) {
        openDataFile(F, dir.write("long.txt", c.bytes), noInput);
        const std::size_t capacity = F.capacity;
        const ReadResult r = readAll(F);
        EXPECT_EQ(r.records, c.records) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(F.capacity, capacity) << c.what;
        closeDataFile(F);
    }
}

TEST_F(DataFileTest, MissingFilesAndFoldersCountAsMissing) {
    dir.write("sub/present.txt", "1 2 A\n");
    const std::pair<std::string, int> names[] = {
        {(dir.path() / "absent.txt").string(), ENOENT},
        {(dir.path() / "nofolder/absent.txt").string(), ENOENT},
        {(dir.path() / "sub").string(), EISDIR},
        {dir.path().string() + "/sub/", EISDIR},
        {(dir.path() / "sub/present.txt").string() + "\0"s + "x", ENOENT},
#ifdef _WIN32
        {(dir.path() / "sub/present.txt/x").string(), ENOENT},
#else
        {(dir.path() / "sub/present.txt/x").string(), ENOTDIR},
#endif
    };
    for (const auto& [name, reason] : names) {
        openDataFile(F, name, noInput);
        EXPECT_EQ(fetchError(F), kFileNotFound) << name;
        EXPECT_EQ(F.failure.systemError, reason) << name << ": the system's reason is kept";
        EXPECT_FALSE(F.isOpen) << name;
        EXPECT_EQ(F.fd, -1) << name;
        EXPECT_EQ(fetchError(F), kNoError) << "fetching clears: " << name;
        closeDataFile(F);
    }
}

// The name is the file's as given: a '\\' is a byte of it on POSIX (the dialogue turns a
// typed one into '/' itself) and a folder separator on Windows, as the systems take it.
TEST_F(DataFileTest, BackslashIsTheSystemsOwn) {
    dir.write("sub/deeper/data.txt", "5 6 Vac\n");
    const std::string separated = (dir.path() / "sub\\deeper\\data.txt").string();
#ifdef _WIN32
    openDataFile(F, separated, noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    EXPECT_EQ(readAll(F).records, (std::vector<Record>{{5, 6, " Vac"}}));
#else
    openDataFile(F, separated, noInput);
    EXPECT_EQ(fetchError(F), kFileNotFound) << "no folder sub\\deeper";
    EXPECT_EQ(F.failure.systemError, ENOENT);
    openDataFile(F, dir.write("back\\slash.txt", "7 8 Zirc\n"), noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    EXPECT_EQ(readAll(F).records, (std::vector<Record>{{7, 8, " Zirc"}}));
#endif
}

// Bytes of a regular file not yet consumed: those past the descriptor's position and those
// read and not consumed (0 when unknown, as for standard input).
std::uint64_t remainingBytes(const DataFile& F) {
    std::uint64_t inFile = 0;
    if (F.fd < 0 || !sysio::bytesLeftInFile(F.fd, inFile)) return 0;
    return inFile + bytesInHand(F);
}

TEST_F(DataFileTest, RemainingBytesCountWhatIsNotConsumed) {
    openDataFile(F, dir.write("r.txt", "1 2 Abc\r\n3 4 Def\r\n"), noInput, 4);
    EXPECT_EQ(remainingBytes(F), 18u);
    ASSERT_FALSE(atEndOfData(F)); // 4 bytes in the block, none consumed
    EXPECT_EQ(remainingBytes(F), 18u);
    readRecord(F);
    EXPECT_EQ(remainingBytes(F), 9u);
    closeDataFile(F);
    openDataFile(F, "", noInput);
    EXPECT_EQ(remainingBytes(F), 0u) << "unknown for standard input";
}

TEST_F(DataFileTest, AShortFileIsAllReadByItsFirstRead) {
    // A regular file that one read takes whole needs no read that gives nothing; read in
    // smaller pieces it is all read only once its end is seen. Bytes added after the open
    // that the read took are read all the same.
    const std::string path = dir.write("s.txt", "1 2 Abc\r\n3 4 Def\r\n");
    openDataFile(F, path, noInput);
    EXPECT_FALSE(allBytesRead(F)) << "nothing read yet";
    dir.write("s.txt", "1 2 Abc\r\n3 4 Def\r\n5 6 Ghi\r\n");
    ASSERT_FALSE(atEndOfData(F));
    EXPECT_TRUE(allBytesRead(F));
    EXPECT_EQ(readAll(F).records,
              (std::vector<Record>{{1, 2, " Abc"}, {3, 4, " Def"}, {5, 6, " Ghi"}}));
    closeDataFile(F);

    openDataFile(F, path, noInput, 8);
    ASSERT_FALSE(atEndOfData(F));
    EXPECT_FALSE(allBytesRead(F));
    EXPECT_EQ(readAll(F).records.size(), 3u);
    EXPECT_TRUE(allBytesRead(F));
    closeDataFile(F);

    CannedInput typed({"1 1 X\n"});
    openDataFile(F, "", typed);
    ASSERT_FALSE(atEndOfData(F));
    EXPECT_FALSE(allBytesRead(F)) << "standard input says nothing of its end";
}

TEST_F(DataFileTest, ReopeningStartsFresh) {
    const std::string a = dir.write("a.txt", "1 2 Aaa\r\n");
    const std::string b = dir.write("b.txt", "3 4 Bbb\r\n");
    openDataFile(F, a, noInput);
    EXPECT_EQ(readNumber(F), 1);
    openDataFile(F, (dir.path() / "missing").string(), noInput);
    EXPECT_EQ(fetchError(F), kFileNotFound);
    openDataFile(F, b, noInput);
    EXPECT_EQ(fetchError(F), kNoError);
    EXPECT_EQ(readAll(F).records, (std::vector<Record>{{3, 4, " Bbb"}}));
}

TEST_F(DataFileTest, ReadFailureIsAnErrorNotTheEnd) {
    // A descriptor whose read fails: one open for writing only.
    const std::string path = dir.write("x.txt", "1 2 A\n");
    openDataFile(F, path, noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    ::close(F.fd);
    F.fd = dir.openWriteOnly("unreadable");

    EXPECT_FALSE(atEndOfData(F));
    EXPECT_EQ(readNumber(F), 0);
    EXPECT_EQ(fetchError(F), kReadFault);
    EXPECT_EQ(F.failure.systemError, EBADF);
    EXPECT_EQ(F.failure.line, 1u);
    EXPECT_FALSE(atEndOfData(F)) << "a failed source never turns into an end of data";
}

// The failed read is at the line after everything read before it.
TEST_F(DataFileTest, ReadFailureIsRecordedWithItsLineAndReason) {
    const std::string path = dir.write("z.txt", "1 2 A\r\n3 4 B\r\n5 6 C\r\n");
    openDataFile(F, path, noInput, 14); // the first two lines
    ASSERT_FALSE(atEndOfData(F));
    readRecord(F);
    readRecord(F);
    ASSERT_EQ(fetchError(F), kNoError);
    const int unreadable = dir.openWriteOnly("unreadable");
    ::dup2(unreadable, F.fd);
    ::close(unreadable);
    EXPECT_FALSE(atEndOfData(F));
    EXPECT_EQ(fetchError(F), kReadFault);
    EXPECT_EQ(F.failure.error, kReadFault);
    EXPECT_EQ(F.failure.systemError, EBADF);
    EXPECT_EQ(F.failure.line, 3u);
}

TEST_F(DataFileTest, ReadFailureInsideATokenIsAReadError) {
    openDataFile(F, dir.write("y.txt", "123"), noInput, 2);
    ASSERT_EQ(fetchError(F), kNoError);
    ASSERT_FALSE(atEndOfData(F)); // "12" is in the block now
    const int unreadable = dir.openWriteOnly("unreadable");
    ::dup2(unreadable, F.fd);
    ::close(unreadable);
    EXPECT_EQ(readNumber(F), 0);
    EXPECT_EQ(fetchError(F), kReadFault);
}

} // namespace
