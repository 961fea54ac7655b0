// The real program with --per-city, against a reference written here: the records read
// by the reading rules and merged by the name order (oracle_data.h), grouped by what the
// console shows for each name (oracle_display.h), the counts summed in 64 bits, the rows
// in the order of each city's first record, the totals over the records and the maxima
// over the rows. Random files of both encodings, in the text form, csv and json.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/oracle_data.h"
#include "support/oracle_display.h"
#include "support/oracle_report_readers.h"
#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using support::ProgramRun;

struct Row {
    std::string city; // as the text list shows it, its separator included
    std::int64_t loki = 0;
    std::int64_t livi = 0;
    friend bool operator==(const Row&, const Row&) = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << '"' << r.city << "\" " << r.loki << " / " << r.livi;
}

struct Expected {
    std::vector<Row> rows;
    std::int64_t lokiTotal = 0, liviTotal = 0;
    Row lokiMost, liviMost; // the city and the count (in loki)
};

// GROUP BY the shown name over the merged list, in the order of first appearance.
Expected reference(const std::vector<std::string>& files) {
    oracle::MergedList list;
    for (const std::string& bytes : files) list.add(oracle::readByRules(bytes).records);
    Expected e;
    std::map<std::string, std::size_t> rowOf;
    for (const oracle::Record& r : list.elements()) {
        const std::string shown = oracle::streamData(r.city, r.encoding);
        const auto [at, added] = rowOf.try_emplace(shown, e.rows.size());
        if (added) e.rows.push_back({shown, 0, 0});
        e.rows[at->second].loki += r.loki;
        e.rows[at->second].livi += r.livi;
        e.lokiTotal += r.loki;
        e.liviTotal += r.livi;
    }
    for (const Row& row : e.rows) {
        if (row.loki > e.lokiMost.loki) e.lokiMost = {row.city, row.loki, 0};
        if (row.livi > e.liviMost.loki) e.liviMost = {row.city, row.livi, 0};
    }
    return e;
}

// The forms give a city without the one blank before it.
std::string formCity(const std::string& shown) {
    return shown.starts_with(' ') ? shown.substr(1) : shown;
}

// Names spelt in both encodings with the same characters, names that differ only in what
// comes before them, control bytes beside the characters that are their glyphs (byte 0 a
// blank), and names cut at 30 bytes (a UTF-8 character cut in two is shown byte by byte).
struct Name {
    std::string utf8;
    std::string codePage852; // "" where the name is UTF-8 only
};
const Name kNames[] = {
    {" Gy\xc5\x91r", " Gy\x8br"},
    {" P\xc3\xa9"
     "cs",
     " P\x82"
     "cs"},
    {" Eger", " Eger"},
    {"  Eger", "  Eger"},
    {"\tEger", "\tEger"},
    {" Smile\xe2\x98\xba", " Smile\x01"}, // U+263A, the glyph of byte 1
    {" Smile\x01", " Smile\x01"},
    {" Sz\xc3\xa9kesfeh\xc3\xa9rv\xc3\xa1r", " Sz\x82kesfeh\x82rv\xa0r"},
    {" \xc3\x96sszesen egy nagyon hossz\xc3\xba v\xc3\xa1ros neve", ""},
    {" Abcdefghijklmnopqrstuvwxyz01\xc3\xa9", ""}, // the 30th byte is half of é
    {" Abcdefghijklmnopqrstuvwxyz01\xc3", " Abcdefghijklmnopqrstuvwxyz01\xc3"},
    {" \xd6\x81", " \xd6\x81"}, // one UTF-8 character, or two code page 852 letters
    {" Nul\0x"s, " Nul\0x"s},   // byte 0 is shown as a blank: the same as the next one
    {" Nul x", " Nul x"},
    {" Par\xc2\xa7", " Par\xf5"}, // the section sign, as byte 21 shows too
    {" Par\x15", " Par\x15"},
    {"", ""},
};

// A file of random records, valid UTF-8 throughout or code page 852 (a byte that is no
// UTF-8 among its names); counts up to the largest, so that sums go beyond 32 bits.
std::string randomFile(std::mt19937& random, bool utf8) {
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kNames) - 1);
    std::uniform_int_distribution<int> lines(1, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::int32_t> small(-50, 1000);
    std::uniform_int_distribution<std::int32_t> belowLargest(0, 1000);
    std::string bytes = utf8 ? "" : "1 1 \x8b\n"; // \x8b alone is no UTF-8
    for (int n = lines(random); n > 0; --n) {
        const Name& name = kNames[pick(random)];
        const std::string& city = utf8 || name.codePage852.empty() ? name.utf8 : name.codePage852;
        if (!utf8 && name.codePage852.empty() && city.find('\xc3') != std::string::npos &&
            city.size() > 30)
            continue; // a cut of valid UTF-8: only for UTF-8 files
        const auto count = [&] {
            return kind(random) == 0 ? INT32_MAX - belowLargest(random) : small(random);
        };
        bytes += std::to_string(count()) + " " + std::to_string(count()) + city + "\n";
    }
    return bytes;
}

class PerCityTest : public ::testing::Test {
  protected:
    ProgramRun run(std::vector<std::string> args) {
        return support::runWithArguments(TALLY_BIN, args, dir, "");
    }
    TempDir dir;
};

// The text list's rows: every line between the list's title and the totals' title.
std::vector<Row> textRows(const std::string& output) {
    namespace s = shown::stream;
    std::vector<Row> rows;
    const std::size_t from = output.find(s::kListTitle);
    const std::size_t to = output.find(s::kTotalsTitle);
    if (from == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << "no list in " << output;
        return rows;
    }
    const std::string list =
        output.substr(from + s::kListTitle.size(), to - from - s::kListTitle.size());
    for (std::size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = list.substr(at, end - at);
        const std::size_t colon = line.rfind(": ");
        const std::size_t slash = line.rfind(" / ");
        rows.push_back({line.substr(0, colon),
                        std::stoll(line.substr(colon + 2, slash - colon - 2)),
                        std::stoll(line.substr(slash + 3))});
    }
    return rows;
}

std::string afterPrefix(const std::string& output, const std::string& prefix) {
    const std::size_t at = output.find("\n" + prefix);
    if (at == std::string::npos) return "";
    const std::size_t from = at + 1 + prefix.size();
    return output.substr(from, output.find('\n', from) - from);
}

TEST_F(PerCityTest, RowsAreTheShownNamesGroupedInEveryForm) {
    std::mt19937 random(2026);
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> files;
        std::vector<std::string> args = {"--per-city"};
        const int count = 1 + round % 4;
        for (int i = 0; i < count; ++i) {
            files.push_back(randomFile(random, (round + i) % 2 == 0));
            const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i);
            dir.write(name, files.back());
            args.push_back(name);
        }
        const Expected e = reference(files);
        const std::string what = "round " + std::to_string(round);

        const ProgramRun text = run(args);
        ASSERT_EQ(text.end.exitCode, 0) << what << text.errors;
        EXPECT_EQ(textRows(text.output), e.rows) << what;
        EXPECT_EQ(afterPrefix(text.output, shown::kLokiTotal), std::to_string(e.lokiTotal)) << what;
        EXPECT_EQ(afterPrefix(text.output, shown::kLiviTotal), std::to_string(e.liviTotal)) << what;
        EXPECT_EQ(afterPrefix(text.output, shown::kLokiMost),
                  std::to_string(e.lokiMost.loki) + shown::kWhere + e.lokiMost.city)
            << what;
        EXPECT_EQ(afterPrefix(text.output, shown::kLiviMost),
                  std::to_string(e.liviMost.loki) + shown::kWhere + e.liviMost.city)
            << what;

        args.push_back("--format=csv");
        std::string why;
        const auto csv = oracle::readCsv(run(args).output, why);
        ASSERT_TRUE(csv) << what << ": " << why;
        ASSERT_EQ(csv->size(), e.rows.size() + 1) << what;
        for (std::size_t i = 0; i < e.rows.size(); ++i) {
            const std::vector<std::string>& fields = (*csv)[i + 1];
            EXPECT_EQ(fields, (std::vector<std::string>{formCity(e.rows[i].city),
                                                        std::to_string(e.rows[i].loki),
                                                        std::to_string(e.rows[i].livi)}))
                << what << " row " << i;
        }

        args.back() = "--format=json";
        oracle::JsonReader reader;
        const std::optional<oracle::Json> json = reader.read(run(args).output);
        ASSERT_TRUE(json) << what << ": " << reader.error();
        const oracle::Json* list = json->member("list");
        ASSERT_TRUE(list != nullptr && list->items.size() == e.rows.size()) << what;
        for (std::size_t i = 0; i < e.rows.size(); ++i) {
            const oracle::Json& item = list->items[i];
            ASSERT_EQ(item.names, (std::vector<std::string>{"city", "loki", "liverpool"}));
            EXPECT_EQ((Row{item.items[0].text, item.items[1].integer, item.items[2].integer}),
                      (Row{formCity(e.rows[i].city), e.rows[i].loki, e.rows[i].livi}))
                << what << " row " << i;
        }
        const oracle::Json& totals = *json->member("totals");
        EXPECT_EQ(totals.member("loki")->integer, e.lokiTotal) << what;
        EXPECT_EQ(totals.member("liverpool")->integer, e.liviTotal) << what;
        const oracle::Json& maxima = *json->member("maxima");
        for (const auto& [side, most] :
             {std::pair{"loki", e.lokiMost}, std::pair{"liverpool", e.liviMost}}) {
            const oracle::Json& m = *maxima.member(side);
            EXPECT_EQ((Row{m.member("city")->text, m.member("count")->integer, 0}),
                      (Row{formCity(most.city), most.loki, 0}))
                << what << " " << side;
        }
    }
}

// One case in full: a city from files of both encodings is one row, where its first
// record stands; sums beyond 32 bits in full; an equal summed maximum keeps the first row;
// the totals are the records'.
TEST_F(PerCityTest, OneRowPerCityAsShown) {
    dir.write("cp852.txt", "5 1 Gy\x8br\r\n2147483647 7 Zala\r\n9 9 \x8b\r\n");
    dir.write("utf8.txt", "2147483647 3 Zala\n10 2 Gy\xc5\x91r\n4 1 Eger\n2147483647 1 Abony\n"
                          "2147483647 1 Abony\n4 1\tEger\n");
    namespace s = shown::stream;
    const ProgramRun r = run({"--per-city", "cp852.txt", "utf8.txt"});
    EXPECT_EQ(r.end.exitCode, 0);
    EXPECT_EQ(r.output, s::kListTitle +
                            "\u25cbEger: 4 / 1\n Abony: 4294967294 / 2\n"
                            " Eger: 4 / 1\n Gy\u0151r: 15 / 3\n Zala: 4294967294 / 10\n"
                            " \u0151: 9 / 9\n" +
                            s::kTotalsTitle + shown::kLokiTotal + "8589934620\n" +
                            shown::kLiviTotal + "26\n" + s::kMaximaTitle + shown::kLokiMost +
                            "4294967294" + shown::kWhere + " Abony\n" + shown::kLiviMost + "10" +
                            shown::kWhere + " Zala\n");
}

} // namespace
