// The csv and json forms of the reports: quoting and escaping of cities, the cities as
// the console shows them, and the figures by the rules of the totals and maxima reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "tally/reports/report_formats.h"

using namespace tally;

namespace {

struct Collected : ReportSink {
    void put(std::string_view text) override { all += text; }
    std::string all;
};

struct Rec {
    std::string city; // as stored: the blank before the name included
    std::int32_t loki;
    std::int32_t livi;
    NameEncoding encoding = NameEncoding::Utf8; // of the file it came from
};

class FormatsTest : public ::testing::Test {
  protected:
    void TearDown() override { Ures(L); }
    // The list in this order, as the merge would leave it.
    void fill(const std::vector<Rec>& records) {
        Ures(L);
        for (const Rec& r : records) {
            TElem e;
            e.Varos = cityNameFrom(r.city);
            e.Varos.encoding = r.encoding;
            e.Loki = r.loki;
            e.Livi = r.livi;
            BeszurMoge(L, e);
        }
    }
    std::string csv() {
        Collected out;
        writeCsv(L, out);
        return out.all;
    }
    std::string json() {
        Collected out;
        writeJson(L, out);
        return out.all;
    }
    TLista L{};
};

TEST_F(FormatsTest, CityFieldsAsTheConsoleShowsThemQuotedWhereCsvNeedsIt) {
    struct Case {
        std::string stored;
        std::string csvField;
        std::string jsonString;
        NameEncoding encoding = NameEncoding::Utf8;
    };
    const Case cases[] = {
        {" Budapest", "Budapest", "\"Budapest\""}, // the separating blank left out
        {"  K\u00e9t blank", " K\u00e9t blank", "\" K\u00e9t blank\""}, // only that one
        {"\tTab", "\u25cbTab", "\"\u25cbTab\""},    // not a blank: its glyph stays
        {" Gy\x8Br", "Gy\u0151r", "\"Gy\u0151r\""}, // code page 852
        {" P\xc3\xa9"
         "cs",
         "P\u00e9cs", "\"P\u00e9cs\""}, // UTF-8 as it is
        {" Kis, Nagy", "\"Kis, Nagy\"", "\"Kis, Nagy\""},
        {" a \"b\" c", "\"a \"\"b\"\" c\"", "\"a \\\"b\\\" c\""},
        {" back\\slash", "back\\slash", "\"back\\\\slash\""},
        {" ", "", "\"\""},
        {" bell\x07", "bell\u2022", "\"bell\u2022\""}, // a control byte is its glyph
        // The same bytes from a UTF-8 file and from a code page 852 one.
        {" T\xd6\x81r", "T\u0581r", "\"T\u0581r\""},
        {" T\xd6\x81r", "T\u00cd\u00fcr", "\"T\u00cd\u00fcr\"", NameEncoding::CodePage852},
        {" \"\xd8\xa7\", \\", "\"\"\"\u011b\u017e\"\", \\\"", "\"\\\"\u011b\u017e\\\", \\\\\"",
         NameEncoding::CodePage852},
    };
    for (const Case& c : cases) {
        fill({{c.stored, 1, -2, c.encoding}});
        EXPECT_EQ(csv(), "city,loki,liverpool\r\n" + c.csvField + ",1,-2\r\n") << c.stored;
        const std::string j = json();
        EXPECT_NE(j.find("{\"city\": " + c.jsonString + ", \"loki\": 1, \"liverpool\": -2}"),
                  std::string::npos)
            << c.stored << "\n"
            << j;
    }
}

TEST_F(FormatsTest, CsvRowsInListOrder) {
    fill({{" B", 3, 4}, {" A", 1, 2}, {" B", -5, 2147483647}});
    EXPECT_EQ(csv(), "city,loki,liverpool\r\nB,3,4\r\nA,1,2\r\nB,-5,2147483647\r\n");
}

TEST_F(FormatsTest, JsonFiguresFollowTheReportsRules) {
    // Totals beyond 32 bits; equal maxima: the first in list order wins.
    fill({{" A", 2147483647, 5}, {" B", 2147483647, 9}, {" C", 1, 9}});
    EXPECT_EQ(json(), "{\n"
                      "  \"list\": [\n"
                      "    {\"city\": \"A\", \"loki\": 2147483647, \"liverpool\": 5},\n"
                      "    {\"city\": \"B\", \"loki\": 2147483647, \"liverpool\": 9},\n"
                      "    {\"city\": \"C\", \"loki\": 1, \"liverpool\": 9}\n"
                      "  ],\n"
                      "  \"totals\": {\"loki\": 4294967295, \"liverpool\": 23},\n"
                      "  \"maxima\": {\n"
                      "    \"loki\": {\"count\": 2147483647, \"city\": \"A\"},\n"
                      "    \"liverpool\": {\"count\": 9, \"city\": \"B\"}\n"
                      "  }\n"
                      "}\n");
}

TEST_F(FormatsTest, MaximaStartAtZeroWithNoCity) {
    const std::string zeroMaxima = "  \"maxima\": {\n"
                                   "    \"loki\": {\"count\": 0, \"city\": \"\"},\n"
                                   "    \"liverpool\": {\"count\": 0, \"city\": \"\"}\n"
                                   "  }\n"
                                   "}\n";
    // The empty list: nothing to list, the figures where they start.
    EXPECT_EQ(json(),
              "{\n  \"list\": [],\n  \"totals\": {\"loki\": 0, \"liverpool\": 0},\n" + zeroMaxima);
    EXPECT_EQ(csv(), "city,loki,liverpool\r\n");
    // No count above 0: as report D, 0 and no city.
    fill({{" A", -1, 0}, {" B", -7, -3}});
    EXPECT_NE(json().find("\"totals\": {\"loki\": -8, \"liverpool\": -3},\n" + zeroMaxima),
              std::string::npos)
        << json();
}

} // namespace
