// The three reports on the in-memory console: exact lines, figures and key waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "console/console.h"
#include "console/keys.h"
#include "support/memory_console.h"
#include "support/shown_texts.h"
#include "tally/reports/reports.h"
#include "tally/reports/walk.h"

namespace {

using console::extendedKey;
using console::MemoryConsole;
namespace pc = console::pc;
using namespace shown;

// Each report on its own, as the program shows it: B with the figures it gathers, C and
// D with the figures of the list gathered in list order.
tally::Figures figuresOf(TLista& L) {
    tally::Figures figures;
    tally::walk(L, [&](const TElem& E) { tally::addToFigures(figures, E); });
    return figures;
}
void listReport(TLista& L) {
    tally::Figures gathered;
    tally::B(L, gathered);
}
void totalsReport(TLista& L) {
    tally::C(L, figuresOf(L).sum);
}
void maximaReport(TLista& L) {
    tally::D(L, figuresOf(L).most);
}

struct Rec {
    const char* name;
    std::int32_t loki, livi;
};

class ReportsTest : public ::testing::Test {
  protected:
    void TearDown() override { Ures(L); }

    // Builds the list in the order given (the reports never sort).
    void list(std::initializer_list<Rec> recs) {
        for (const auto& r : recs) BeszurMoge(L, TElem{cityNameFrom(r.name), r.loki, r.livi});
    }
    // Runs one report on a cleared window, answering its key wait.
    std::string report(void (*phase)(TLista&)) {
        console::clearScreen();
        con.typeBytes("x");
        phase(L);
        EXPECT_FALSE(con.hasInput()) << "the report did not wait for its key";
        return con.text();
    }

    TLista L{};
    MemoryConsole con{80, 25};
};

TEST_F(ReportsTest, MergedListOneLinePerElementUnderItsTitle) {
    list({{" Budapest", 1200, 3400}, {"\tEger", -5, 0}, {"", 0, 0}});
    EXPECT_EQ(report(listReport), "\n" + kListTitle +
                                      "\n\n"
                                      " Budapest: 1200 / 3400\n"
                                      "\u25cbEger: -5 / 0\n" // a tab is drawn as its glyph
                                      ": 0 / 0");
    EXPECT_EQ(con.cursorX(), 1);
    EXPECT_EQ(con.cursorY(), 7);
}

// The smallest count, on either side and after the longest name, is printed whole.
TEST_F(ReportsTest, SmallestCountIsListedWhole) {
    const std::string longest(kCityNameMax, 'W');
    constexpr std::int32_t kSmallest = -2147483647 - 1;
    list({{longest.c_str(), kSmallest, kSmallest}, {" A", kSmallest, 5}, {" B", 5, kSmallest}});
    EXPECT_EQ(report(listReport), "\n" + kListTitle + "\n\n" + longest +
                                      ": -2147483648 / -2147483648\n"
                                      " A: -2147483648 / 5\n"
                                      " B: 5 / -2147483648");
}

// Counts of every length, both signs, at the edges where a digit more is needed.
TEST_F(ReportsTest, CountsOfEveryLengthAreListedInDecimal) {
    std::vector<std::int32_t> counts = {0, -1, 2147483647, -2147483647 - 1};
    for (std::int64_t p = 10; p <= 1000000000; p *= 10)
        for (const std::int64_t c : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)})
            counts.push_back(static_cast<std::int32_t>(c));
    MemoryConsole tall{80, 100}; // every line in the window
    std::string expected = "\n" + kListTitle + "\n\n";
    for (const std::int32_t c : counts) {
        BeszurMoge(L, TElem{cityNameFrom(" A"), c, -c / 7});
        expected += " A: " + std::to_string(c) + " / " + std::to_string(-c / 7) + "\n";
    }
    expected.pop_back();
    tall.typeBytes("x");
    listReport(L);
    EXPECT_EQ(tall.text(), expected);
}

TEST_F(ReportsTest, TotalsAreExactBeyond32BitsAndSumNegativeCounts) {
    list({{" A", 2147483647, -2147483647 - 1}, {" B", 2147483647, -2147483647 - 1}, {" C", -4, 3}});
    EXPECT_EQ(report(totalsReport), "\n" + kTotalsTitle + "\n\n" + kLokiTotal + "4294967290\n" +
                                        kLiviTotal + "-4294967293");
}

TEST_F(ReportsTest, MaximaFirstInListOrderWinsAmongEquals) {
    list({{" Abda", 7, 1}, {" Bag", 9, 4}, {" Cece", 9, 4}, {" Dad", 2, 4}});
    EXPECT_EQ(report(maximaReport), "\n" + kMaximaTitle + "\n\n" + kLokiMost + "9" + kWhere +
                                        " Bag\n" + kLiviMost + "4" + kWhere + " Bag");
}

TEST_F(ReportsTest, MaximaWithoutAPositiveCountReportZeroAndNoCity) {
    list({{" A", 0, -1}, {" B", -3, 5}});
    const std::string screen = report(maximaReport);
    EXPECT_NE(screen.find(kLokiMost + "0" + kWhere + "\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(kLiviMost + "5" + kWhere + " B"), std::string::npos) << screen;
}

TEST_F(ReportsTest, OneElementIsListedSummedAndFound) {
    list({{" Solo", 3, 4}});
    EXPECT_NE(report(listReport).find("\n Solo: 3 / 4"), std::string::npos);
    EXPECT_NE(report(totalsReport).find(kLokiTotal + "3\n" + kLiviTotal + "4"), std::string::npos);
    EXPECT_NE(report(maximaReport).find(kLiviMost + "4" + kWhere + " Solo"), std::string::npos);
    EXPECT_EQ(L.Akt, L.Fej); // the walk leaves the cursor on the last element
}

TEST_F(ReportsTest, EmptyListShowsOnlyTheTitlesAndStillWaits) {
    EXPECT_EQ(report(listReport), "\n" + kListTitle);
    EXPECT_EQ(report(totalsReport), "\n" + kTotalsTitle);
    EXPECT_EQ(report(maximaReport), "\n" + kMaximaTitle);
}

TEST_F(ReportsTest, KeyWithoutCharacterAnswersTwoWaits) {
    list({{" A", 1, 1}});
    con.typeKey(extendedKey(pc::kUp)); // 0 for the list's wait, kUp for the totals' wait
    con.typeBytes("q");                // the maxima's wait
    tally::showReports(L);
    EXPECT_FALSE(con.hasInput());
    EXPECT_THROW(console::waitKey(), console::NoMoreInput);
}

TEST_F(ReportsTest, ControlBytesOfACityAreDrawnNotObeyed) {
    // Obeyed, 23 backspaces would move back over the figures written before the city and
    // "999999" would overwrite them. Bell, line feed and carriage return show too.
    const std::string sneaky = std::string(23, '\b') + "999999";
    list({{sneaky.c_str(), 5, 7}, {" A\a\n\rB", 1, 2}});
    std::string drawn; // the backspaces' glyphs
    for (int i = 0; i < 23; ++i) drawn += "\u25d8";
    drawn += "999999";
    EXPECT_EQ(report(listReport), "\n" + kListTitle + "\n\n" + drawn +
                                      ": 5 / 7\n"
                                      " A\u2022\u25d9\u266aB: 1 / 2");
    report(maximaReport);
    EXPECT_EQ(con.row(4), kLokiMost + "5" + kWhere + drawn);
    EXPECT_EQ(con.cursorY(), 7) << "each maxima line ends where its city does";
}

} // namespace
