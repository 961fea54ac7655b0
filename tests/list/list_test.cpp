#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "support/list_names.h"
#include "support/scarce_memory.h"

namespace {

TElem E(std::string_view name, int loki = 0, int livi = 0) {
    return {VarosBol(name), loki, livi};
}

using support::listNames; // in chain order, the links and the count checked on the way

std::string Current(const TLista& L) {
    return L.Akt == Sehova ? "<none>" : std::string(Szoveg(L.Akt->Ertek.Varos));
}

using Names = std::vector<std::string>;

class ListTest : public ::testing::Test {
  protected:
    void TearDown() override { Ures(L); }
    TLista L{};
};

TEST(Varos, CutsAt30BytesAndOrdersAsUnsignedBytes) {
    const std::string longName(40, 'x');
    EXPECT_EQ(VarosBol(longName).Hossz, 30);
    EXPECT_EQ(Szoveg(VarosBol(longName)), longName.substr(0, 30));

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
        const TVaros a = VarosBol(c.a), b = VarosBol(c.b);
        EXPECT_EQ(a < b, c.less) << '"' << c.a << "\" < \"" << c.b << '"';
        EXPECT_EQ(a == b, c.a == c.b) << '"' << c.a << "\" == \"" << c.b << '"';
        EXPECT_EQ(a > b, !c.less && c.a != c.b) << '"' << c.a << "\" > \"" << c.b << '"';
    }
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
        seen.emplace_back(Szoveg(e.Varos));
        Kovre(L);
    }
    ElemErtek(L, e);
    seen.emplace_back(Szoveg(e.Varos));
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
    EXPECT_EQ(Szoveg(out.Varos), "untouched");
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
    mine.Varos = VarosBol("changed");
    TElem out;
    ElemErtek(L, out);
    EXPECT_EQ(Szoveg(out.Varos), "Gyor");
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
