#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "support/list_names.h"
#include "support/scarce_memory.h"

namespace {

TElem E(std::string_view name, int loki = 0, int livi = 0) {
    return {cityNameFrom(name), loki, livi};
}

using support::listNames; // in chain order, the links and the count checked on the way

std::string Current(const TLista& L) {
    return L.Akt == Sehova ? "<none>" : std::string(bytesOf(L.Akt->Ertek.Varos));
}

using Names = std::vector<std::string>;

class ListTest : public ::testing::Test {
  protected:
    void TearDown() override { Ures(L); }
    TLista L{};
};

TEST(Varos, CutsAt30BytesAndOrdersAsUnsignedBytes) {
    const std::string longName(40, 'x');
    EXPECT_EQ(cityNameFrom(longName).length, 30);
    EXPECT_EQ(bytesOf(cityNameFrom(longName)), longName.substr(0, 30));

    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"", "a", true},         {"a", "", false},        {"abc", "abd", true}, {"ab", "abc", true},
        {"abc", "ab", false},    {"Z", "a", true},        {" x", "A", true},    {"9", "A", true},
        {"z", "\xA0", true}, // accents sort last
        {"\x81", "\x7F", false}, {"same", "same", false}, {"  b", " a", true},  {"\t", " ", true},
    };
    for (const auto& c : cases) {
        const CityName a = cityNameFrom(c.a), b = cityNameFrom(c.b);
        EXPECT_EQ(a < b, c.less) << '"' << c.a << "\" < \"" << c.b << '"';
        EXPECT_EQ(a == b, c.a == c.b) << '"' << c.a << "\" == \"" << c.b << '"';
        EXPECT_EQ(a > b, !c.less && c.a != c.b) << '"' << c.a << "\" > \"" << c.b << '"';
    }
}

// Hands over a run of new nodes with these names (in name order), each with Loki = n.
void handOverRun(TLista& L, const std::vector<std::string>& names, int n) {
    SortedRun f;
    for (const std::string& name : names) {
        TMut p = newRunNode(L, E(name, n));
        if (f.count == 0) {
            f.first = p;
        } else {
            f.last->Kov = p;
            p->Elo = f.last;
        }
        f.last = p;
        ++f.count;
    }
    handOverRun(L, f);
}

TEST(Varos, OrderAgreesWithComparingTheBytes) {
    // Names that differ at every position, or not at all, with any length and any bytes
    // past their length: the order compares the bytes as unsigned values, the shorter of
    // two equal beginnings first.
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        CityName a, b;
        for (CityName* v : {&a, &b})
            for (char& c : v->bytes) c = static_cast<char>(random() % 4 == 0 ? random() : 'k');
        a.length = static_cast<std::uint8_t>(random() % 31);
        b.length = random() % 4 == 0 ? a.length : static_cast<std::uint8_t>(random() % 31);
        if (random() % 2) std::memcpy(b.bytes, a.bytes, std::min(a.length, b.length));
        if (random() % 3 == 0 && b.length > 0) b.bytes[random() % b.length] ^= 0x80;
        const std::string_view x = bytesOf(a), y = bytesOf(b); // char_traits: unsigned bytes
        const int expected = x.compare(y);
        const std::strong_ordering got = a <=> b;
        EXPECT_EQ(got < 0, expected < 0) << round;
        EXPECT_EQ(got == 0, expected == 0) << round;
    }
}

TEST_F(ListTest, RunsWaitCountedAndAreMergedAtTheFirstRead) {
    // Each run in name order; on equal names the run handed over later goes first. The
    // list's own elements count as the earliest run.
    BeszurMoge(L, E("b", 0));
    BeszurMoge(L, E("d", 0));
    const auto run = [&](std::initializer_list<const char*> names, int n) {
        handOverRun(L, std::vector<std::string>(names.begin(), names.end()), n);
    };
    run({"a", "b", "e"}, 1);
    run({"b", "c"}, 2);
    run({"f", "g"}, 3); // after everything: joined at the end
    run({"0"}, 4);      // before everything
    EXPECT_EQ(L.Db, 10);
    EXPECT_FALSE(Urese(L));
    EXPECT_EQ(L.Akt, Sehova) << "no element to be on before the runs are merged";
    // The walk through the cursor links the chain as it goes.
    std::vector<std::pair<std::string, int>> got;
    TElem e;
    Elsore(L);
    EXPECT_EQ(Current(L), "0");
    while (!Utolsoe(L)) {
        ElemErtek(L, e);
        got.emplace_back(bytesOf(e.Varos), e.Loki);
        Kovre(L);
    }
    ElemErtek(L, e);
    got.emplace_back(bytesOf(e.Varos), e.Loki);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"0", 4},
                                                             {"a", 1},
                                                             {"b", 2},
                                                             {"b", 1},
                                                             {"b", 0},
                                                             {"c", 2},
                                                             {"d", 0},
                                                             {"e", 1},
                                                             {"f", 3},
                                                             {"g", 3}}));
    EXPECT_EQ(Current(L), "g");
    std::vector<std::pair<std::string, int>> chained;
    for (TMut p = L.Fej; p != Sehova; p = p->Kov)
        chained.emplace_back(bytesOf(p->Ertek.Varos), p->Ertek.Loki);
    EXPECT_EQ(chained, got) << "after the walk the chain holds the list";
    EXPECT_EQ(listNames(L).size(), 10u); // the links both ways and the count
    EXPECT_FALSE(L.Hiba);
    mergeWaitingRuns(L); // nothing waits: nothing changes
    EXPECT_EQ(Current(L), "g");
}

TEST_F(ListTest, ManyRunsMergeIntoOneOrder) {
    // Thousands of short runs, as from many small files, against a sort of everything.
    std::mt19937 random(11);
    std::vector<std::pair<std::string, int>> all;
    for (int r = 0; r < 3000; ++r) {
        std::vector<std::string> names;
        for (int i = random() % 6; i >= 0; --i) names.push_back(std::to_string(random() % 500));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) all.emplace_back(name, r);
        handOverRun(L, names, r);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    std::vector<std::pair<std::string, int>> got;
    for (const TElem& e : support::listElements(L)) got.emplace_back(bytesOf(e.Varos), e.Loki);
    EXPECT_EQ(got, all);
}

// A walk through the cursor, as the reports make it: every element's name and Loki.
std::vector<std::pair<std::string, int>> walked(TLista& L) {
    std::vector<std::pair<std::string, int>> seen;
    if (Urese(L)) return seen;
    TElem e;
    Elsore(L);
    while (!Utolsoe(L)) {
        ElemErtek(L, e);
        seen.emplace_back(bytesOf(e.Varos), e.Loki);
        Kovre(L);
    }
    ElemErtek(L, e);
    seen.emplace_back(bytesOf(e.Varos), e.Loki);
    return seen;
}

TEST_F(ListTest, RunsOfEverySizeWalkInOneOrder) {
    // Runs from one element to thousands, in an order that makes the list merge some as
    // they come (a run on smaller ones, many of one size) and leave many to the walk:
    // the walk against a sort of everything, then the chain it linked.
    std::mt19937 random(7);
    std::vector<std::pair<std::string, int>> all;
    for (int r = 0; r < 400; ++r) {
        const int size = r % 50 == 49 ? 3000 + static_cast<int>(random() % 3000)
                                      : 1 + static_cast<int>(random() % (r % 3 == 0 ? 40 : 700));
        std::vector<std::string> names;
        for (int i = 0; i < size; ++i) names.push_back(std::to_string(random() % 2000));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) all.emplace_back(name, r);
        handOverRun(L, names, r);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    EXPECT_EQ(L.Db, static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(walked(L), all);
    std::vector<std::pair<std::string, int>> chained;
    for (const TElem& e : support::listElements(L)) chained.emplace_back(bytesOf(e.Varos), e.Loki);
    EXPECT_EQ(chained, all);
    EXPECT_FALSE(L.Hiba);
}

TEST_F(ListTest, NamesAlikeInTheirFirstBytesWalkInTheOrderOfTheirWholeNames) {
    // The walk's merge sorts on a name's first 8 bytes first: names that share them, and
    // more, decide on the rest.
    std::mt19937 random(3);
    std::vector<std::pair<std::string, int>> all;
    for (int r = 0; r < 6; ++r) {
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back(" Alsobere" + std::string(1, static_cast<char>('a' + random() % 4)) +
                            (random() % 2 ? "x" : "") + std::string(random() % 3, 'y'));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) all.emplace_back(name, r);
        handOverRun(L, names, r);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    EXPECT_EQ(walked(L), all);
}

// While runs wait the list has elements and no cursor: every cursor operation but Elsore
// fails as it does on a list without a current node (Hiba, nothing changed), and Elsore
// then finds exactly the runs' elements.
TEST_F(ListTest, WhileRunsWaitTheCursorOperationsFailAndChangeNothing) {
    using Walked = std::vector<std::pair<std::string, int>>;
    const auto insertBefore = [](TLista& list) { BeszurEle(list, E("q", 9)); };
    const auto insertAfter = [](TLista& list) { BeszurMoge(list, E("q", 9)); };
    const auto next = [](TLista& list) { Kovre(list); };
    const auto value = [](TLista& list) {
        TElem out = E("untouched", 7);
        ElemErtek(list, out);
        EXPECT_EQ(bytesOf(out.Varos), "untouched");
    };
    const auto last = [](TLista& list) { EXPECT_TRUE(Utolsoe(list)); };
    const struct {
        const char* what;
        void (*operation)(TLista&);
    } cases[] = {{"BeszurEle", insertBefore},
                 {"BeszurMoge", insertAfter},
                 {"Kovre", next},
                 {"ElemErtek", value},
                 {"Utolsoe", last}};
    for (const auto& c : cases) {
        for (const bool listHadElements : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (listHadElements ? ", list had elements" : ""));
            Ures(L);
            L.Hiba = false;
            if (listHadElements) BeszurEle(L, E("m", 1));
            const TMut n = newRunNode(L, E("a", 2));
            handOverRun(L, {n, n, 1});
            const std::int64_t count = L.Db;
            c.operation(L);
            EXPECT_TRUE(L.Hiba);
            EXPECT_EQ(L.Db, count);
            EXPECT_FALSE(Urese(L));
            EXPECT_EQ(walked(L),
                      listHadElements ? (Walked{{"a", 2}, {"m", 1}}) : (Walked{{"a", 2}}));
            EXPECT_EQ(support::listNames(L).size(), static_cast<std::size_t>(count));
        }
    }
    // Ures while runs wait empties the list, runs and all: it takes an insert as an empty
    // list does.
    Ures(L);
    L.Hiba = false;
    handOverRun(L, {"b", "c"}, 1);
    Ures(L);
    EXPECT_TRUE(Urese(L));
    EXPECT_EQ(L.Db, 0);
    BeszurMoge(L, E("q", 9));
    EXPECT_FALSE(L.Hiba);
    EXPECT_EQ(walked(L), (Walked{{"q", 9}}));
    EXPECT_EQ(L.Db, 1);
}

TEST_F(ListTest, InsertsAndRestartsWhileTheWalkIsMergingKeepTheChain) {
    handOverRun(L, {"b", "d", "f", "h"}, 1);
    handOverRun(L, {"a", "c", "e", "g"}, 2);
    Elsore(L);                 // a
    Kovre(L);                  // b
    Kovre(L);                  // c
    BeszurMoge(L, E("cc", 3)); // after the cursor, ahead of what the walk has linked
    Kovre(L);                  // d
    BeszurEle(L, E("ca", 3));  // before the cursor
    EXPECT_EQ(Current(L), "ca");
    // From the head again: the linked part, then the rest as the walk reaches it.
    EXPECT_EQ(walked(L), (std::vector<std::pair<std::string, int>>{{"a", 2},
                                                                   {"b", 1},
                                                                   {"c", 2},
                                                                   {"cc", 3},
                                                                   {"ca", 3},
                                                                   {"d", 1},
                                                                   {"e", 2},
                                                                   {"f", 1},
                                                                   {"g", 2},
                                                                   {"h", 1}}));
    EXPECT_EQ(L.Db, 10);
    EXPECT_EQ(support::listNames(L).size(), 10u);
    EXPECT_FALSE(L.Hiba);

    // A run handed over while the walk is merging: the rest is linked first, and the
    // list's elements are the earliest run.
    Ures(L);
    handOverRun(L, {"b", "d"}, 1);
    handOverRun(L, {"a", "c"}, 2);
    Elsore(L);
    Kovre(L);
    handOverRun(L, {"b", "e"}, 3);
    EXPECT_EQ(walked(L), (std::vector<std::pair<std::string, int>>{
                             {"a", 2}, {"b", 3}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 3}}));
    EXPECT_EQ(support::listNames(L).size(), 6u);
}

TEST_F(ListTest, FreshListIsEmptyAndUnflagged) {
    EXPECT_TRUE(Urese(L));
    EXPECT_EQ(L.Db, 0);
    EXPECT_FALSE(L.Hiba);
    Ures(L); // emptying a zeroed list is harmless
    EXPECT_TRUE(Urese(L));
    EXPECT_FALSE(L.Hiba);
}

TEST_F(ListTest, EitherInsertIntoEmptyListGivesOneElementUnderTheCursor) {
    for (auto insert : {&BeszurEle, &BeszurMoge}) {
        Ures(L);
        insert(L, E("Pecs", 1, 2));
        EXPECT_EQ(listNames(L), Names{"Pecs"});
        EXPECT_EQ(L.Akt, L.Fej);
        EXPECT_EQ(L.Fej->Kov, Sehova);
        EXPECT_FALSE(L.Hiba);
    }
}

TEST_F(ListTest, InsertsLinkBothWaysAndMoveTheCursorToTheNewElement) {
    BeszurMoge(L, E("b"));
    BeszurMoge(L, E("d")); // append on the last element
    EXPECT_EQ(Current(L), "d");
    BeszurEle(L, E("c")); // between two elements
    EXPECT_EQ(Current(L), "c");
    BeszurEle(L, E("bb")); // two BeszurEle in a row: the second goes in front of the first
    EXPECT_EQ(Current(L), "bb");
    Elsore(L);
    BeszurEle(L, E("a")); // on the first element: Fej changes
    EXPECT_EQ(Current(L), "a");
    BeszurMoge(L, E("ab")); // after the cursor, in the middle
    EXPECT_EQ(listNames(L), (Names{"a", "ab", "b", "bb", "c", "d"}));
    EXPECT_EQ(Current(L), "ab");
    EXPECT_FALSE(L.Hiba);
}

TEST_F(ListTest, WalkVisitsEveryElementAndEndsOnTheLast) {
    for (const char* n : {"a", "b", "c"}) BeszurMoge(L, E(n));
    Names seen;
    TElem e;
    Elsore(L);
    while (!Utolsoe(L)) {
        ElemErtek(L, e);
        seen.emplace_back(bytesOf(e.Varos));
        Kovre(L);
    }
    ElemErtek(L, e);
    seen.emplace_back(bytesOf(e.Varos));
    EXPECT_EQ(seen, (Names{"a", "b", "c"}));
    EXPECT_EQ(Current(L), "c");
    EXPECT_FALSE(L.Hiba);
}

TEST_F(ListTest, KovreFromTheLastLeavesNoCursorWithoutError) {
    BeszurMoge(L, E("only"));
    Kovre(L);
    EXPECT_EQ(L.Akt, Sehova);
    EXPECT_FALSE(L.Hiba);
}

// Every failure of the failure table: Hiba is set, the list is unchanged.
TEST_F(ListTest, FailuresSetHibaAndChangeNothing) {
    Elsore(L); // empty list
    EXPECT_TRUE(L.Hiba);
    EXPECT_EQ(L.Akt, Sehova);

    TLista fresh{};
    EXPECT_TRUE(Urese(fresh));
    EXPECT_FALSE(fresh.Hiba);    // Urese on an empty list is no failure
    EXPECT_TRUE(Utolsoe(fresh)); // empty list: flagged, and a walk that asks ends
    EXPECT_TRUE(fresh.Hiba);

    L.Hiba = false;
    BeszurMoge(L, E("a"));
    BeszurMoge(L, E("b"));
    Kovre(L); // the cursor stood on "b", the last: now there is none
    ASSERT_EQ(L.Akt, Sehova);
    EXPECT_FALSE(L.Hiba);

    Kovre(L);
    EXPECT_TRUE(L.Hiba);

    L.Hiba = false;
    TElem out = E("untouched", 7, 8);
    ElemErtek(L, out);
    EXPECT_TRUE(L.Hiba);
    EXPECT_EQ(bytesOf(out.Varos), "untouched");
    EXPECT_EQ(out.Loki, 7);

    L.Hiba = false;
    EXPECT_TRUE(Utolsoe(L)); // no cursor in a non-empty list: flagged, true
    EXPECT_TRUE(L.Hiba);

    for (auto insert : {&BeszurEle, &BeszurMoge}) {
        L.Hiba = false;
        insert(L, E("x"));
        EXPECT_TRUE(L.Hiba);
        EXPECT_EQ(listNames(L), (Names{"a", "b"}));
        EXPECT_EQ(L.Akt, Sehova);
    }
}

TEST_F(ListTest, NodeThatCannotBeObtainedSetsHibaAndLeavesTheListAlone) {
    // Into an empty list: the first node needs memory at once.
    {
        support::ScarceMemory scarce;
        BeszurEle(L, E("a"));
    }
    EXPECT_TRUE(L.Hiba);
    EXPECT_TRUE(Urese(L));
    EXPECT_EQ(L.Db, 0);

    // Into a list with elements, either insert: the block obtained before serves some
    // more nodes; the first insert that needs memory fails and changes nothing.
    for (auto insert : {&BeszurEle, &BeszurMoge}) {
        Ures(L);
        L.Hiba = false;
        BeszurMoge(L, E("first"));
        support::ScarceMemory scarce;
        Names stored = {"first"};
        TMut cursor = L.Akt;
        while (!L.Hiba && L.Db < 1'000'000) {
            cursor = L.Akt;
            insert(L, E("n"));
            if (!L.Hiba) stored.push_back("n");
        }
        ASSERT_TRUE(L.Hiba);
        EXPECT_EQ(L.Db, static_cast<std::int64_t>(stored.size()));
        EXPECT_EQ(listNames(L).size(), stored.size());
        EXPECT_EQ(L.Akt, cursor);
    }
}

TEST_F(ListTest, HibaIsStickyAndUresKeepsIt) {
    Elsore(L);
    ASSERT_TRUE(L.Hiba);
    BeszurMoge(L, E("a"));
    Elsore(L);
    TElem e;
    ElemErtek(L, e);
    EXPECT_TRUE(L.Hiba); // successful operations do not clear it
    Ures(L);
    EXPECT_TRUE(L.Hiba);
    EXPECT_TRUE(Urese(L));
    EXPECT_EQ(L.Akt, Sehova);
    EXPECT_EQ(L.Db, 0);
}

TEST_F(ListTest, ValuesTravelAsCopies) {
    TElem mine = E("Gyor", 1, 2);
    BeszurMoge(L, mine);
    mine.Loki = 99;
    mine.Varos = cityNameFrom("changed");
    TElem out;
    ElemErtek(L, out);
    EXPECT_EQ(bytesOf(out.Varos), "Gyor");
    EXPECT_EQ(out.Loki, 1);
    EXPECT_EQ(out.Livi, 2);
    out.Livi = 77;
    ElemErtek(L, out);
    EXPECT_EQ(out.Livi, 2);
}

TEST_F(ListTest, DbCountsPastTheOld16BitLimitAndUresReleasesEveryBlock) {
    // 40,000 nodes take several blocks; LeakSanitizer sees any that Ures keeps.
    const std::int64_t n = 40'000;
    for (std::int64_t i = 0; i < n; ++i) BeszurMoge(L, E("a", static_cast<int>(i)));
    EXPECT_EQ(L.Db, n);
    EXPECT_FALSE(L.Hiba);
    Ures(L);
    EXPECT_TRUE(Urese(L));
    EXPECT_EQ(L.Db, 0);
    EXPECT_EQ(L.Akt, Sehova);
    BeszurMoge(L, E("again"));
    EXPECT_EQ(listNames(L), Names{"again"});
}

} // namespace
