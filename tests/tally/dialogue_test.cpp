// The file dialogue and the whole driver on the in-memory console: layout, remarks,
// answer keys, standard input, and files named more than once.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "console/console.h"
#include "console/keys.h"
#include "support/list_names.h"
#include "support/memory_console.h"
#include "support/refusing_heap.h"
#include "support/scarce_memory.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "tally/dialogue.h"

namespace {

using console::extendedKey;
using console::MemoryConsole;
namespace pc = console::pc;
using shown::kPrompt;
using shown::kQuestion;
using shown::kRemark;
using support::listNames;
constexpr std::uint8_t kWhiteOnBlack = 15;
constexpr std::uint8_t kYellowOnBlack = 14;

class DialogueTest : public ::testing::Test {
  protected:
    explicit DialogueTest(int height = 25) : con(80, height) {
        std::filesystem::current_path(dir.path()); // names are typed relative to it
    }
    ~DialogueTest() override {
        Ures(L);
        std::filesystem::current_path(TEST_SOURCE_DIR);
    }
    // Types a file name and Enter, then the answer to the question.
    void answer(const std::string& name, std::string_view key) {
        con.typeBytes(name + "\r");
        con.typeBytes(key);
    }
    // Runs A as the driver would (white on a cleared window) on the console installed
    // last, which is `installed`.
    void runDialogue(MemoryConsole& installed) {
        console::setTextColor(15);
        console::clearScreen();
        EXPECT_TRUE(tally::A(L)) << "the merge stopped";
        EXPECT_FALSE(installed.hasInput()) << "unused input: the dialogue ended early";
    }
    void runDialogue() { runDialogue(con); }
    // The remark's first cell must follow the typed name on the given row, in yellow.
    void expectRemarkAt(int x, int y) {
        EXPECT_EQ(con.characterAt(x, y), U' ') << "row " << y << ": " << con.row(y);
        EXPECT_EQ(con.characterAt(x + 1, y), U'<') << "row " << y << ": " << con.row(y);
        EXPECT_EQ(con.attributeAt(x + 1, y), kYellowOnBlack);
        EXPECT_EQ(con.attributeAt(x - 1, y), kWhiteOnBlack); // the name stays white
    }

    TempDir dir;
    TLista L{};
    MemoryConsole con;
};

TEST_F(DialogueTest, LayoutOfTwoPassesOnAClearedWindow) {
    dir.write("a.txt", "1 2 Alpha\r\n");
    answer("a.txt", "i");
    answer("nowhere", "n");
    runDialogue();

    EXPECT_EQ(con.row(1), shown::kHeading);
    EXPECT_EQ(con.row(2), "");
    EXPECT_EQ(con.row(3), "");
    EXPECT_EQ(con.row(4), kPrompt + "a.txt"); // a merged file shows nothing of its own
    EXPECT_EQ(con.row(6), kQuestion);
    EXPECT_EQ(con.row(8), kPrompt + "nowhere" + kRemark);
    expectRemarkAt(13 + 7, 8);
    EXPECT_EQ(con.row(10), kQuestion);
    EXPECT_EQ(con.attributeAt(1, 10), kWhiteOnBlack); // white again after the remark
    EXPECT_EQ(con.cursorX(), 1);
    EXPECT_EQ(con.cursorY(), 11);
    EXPECT_EQ(listNames(L), std::vector<std::string>{" Alpha"});
}

TEST_F(DialogueTest, MissingFolderEmptyAndBlankFilesGetTheRemark) {
    std::filesystem::create_directory(dir.path() / "folder");
    dir.write("empty.txt", "");
    dir.write("blank.txt", "\r\n  \r\n\t\n");
    dir.write("eof.txt", "\x1a"
                         "1 2 Hidden\r\n");
    for (const std::string f :
         {"missing.txt", "folder", "empty.txt", "blank.txt", "eof.txt", "no/such/dir/x"}) {
        MemoryConsole fresh(80, 25);
        fresh.typeBytes(f + "\r");
        fresh.typeBytes("n");
        runDialogue(fresh);
        EXPECT_EQ(fresh.row(4), kPrompt + f + kRemark) << f;
        EXPECT_EQ(fresh.attributeAt(13 + static_cast<int>(f.size()) + 1, 4), kYellowOnBlack) << f;
        EXPECT_EQ(fresh.row(6), kQuestion) << f;
        EXPECT_EQ(fresh.attributeAt(1, 6), kWhiteOnBlack) << f;
    }
    EXPECT_TRUE(Urese(L));
}

TEST_F(DialogueTest, AnswerKeys) {
    struct Case {
        std::string key;
        bool goesOn;
    } cases[] = {
        {"i", true},       {"I", true},  {"n", false},        {"j", false}, {"\r", false},
        {"\x1b[A", false}, {" ", false}, {"\xc3\x8d", false}, // an accented I is no I
        {"\x1bi", false},                                     // Alt+I is a key without a character
    };
    for (const auto& c : cases) {
        MemoryConsole fresh(80, 25);
        fresh.typeBytes("nowhere\r");
        fresh.typeBytes(c.key);
        if (c.goesOn) fresh.typeBytes("nowhere\rn");
        console::clearScreen();
        tally::A(L);
        EXPECT_EQ(fresh.row(8).empty(), !c.goesOn) << "key " << c.key;
        EXPECT_FALSE(fresh.hasInput()) << "key " << c.key;
        // A key without a character leaves its second result for the next wait.
        const bool extended = c.key.size() > 1 && c.key[0] == '\x1b';
        if (extended) {
            EXPECT_NE(console::waitKey(), 0) << "key " << c.key;
        }
        Ures(L);
    }
}

TEST_F(DialogueTest, EmptyFileCanBeNamedAgainAndAFileTwiceIsMergedTwice) {
    dir.write("empty.txt", "");
    dir.write("b.txt", "1 1 Bravo\n2 2 Delta\n");
    answer("empty.txt", "i");
    answer("empty.txt", "i");
    answer("b.txt", "I");
    answer("b.txt", "n");
    runDialogue();
    EXPECT_EQ(con.row(4), kPrompt + "empty.txt" + kRemark);
    EXPECT_EQ(con.row(8), kPrompt + "empty.txt" + kRemark);
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Bravo", " Bravo", " Delta", " Delta"}));
}

TEST_F(DialogueTest, BackslashAndSlashOpenTheSameFile) {
    dir.write("sub/c.txt", "3 3 Charlie\n");
    answer("sub\\c.txt", "i");
    answer("sub/c.txt", "n");
    runDialogue();
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Charlie", " Charlie"}));
}

TEST_F(DialogueTest, LongNamesPutTheRemarkWhereEnterLeftTheCursor) {
    // When column 13 plus the name's length lies outside the window, the move does
    // nothing and the remark starts at column 1 of the row Enter went on to.
    struct Case {
        const char* what;
        std::size_t length;
    };
    const Case cases[] = {
        {"too long for the row", 70},
        {"ending at the right edge (the cursor wrapped before Enter)", 68},
        {"far past column 255 (an 8-bit column would land on the prompt)", 250},
    };
    for (const Case& c : cases) {
        const std::string name(c.length, 'n');
        MemoryConsole screen(80, 25);
        screen.typeBytes(name + "\r");
        screen.typeBytes("n");
        Ures(L);
        runDialogue(screen);
        // The prompt (12 cells) and the name fill rows from row 4; a name that ends at
        // the edge leaves the cursor on an empty row below it.
        std::vector<std::string> rows = {kPrompt + name.substr(0, 68)};
        for (std::size_t at = 68; at < c.length; at += 80) rows.push_back(name.substr(at, 80));
        if ((12 + c.length) % 80 == 0) rows.push_back("");
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(screen.row(4 + static_cast<int>(i)), rows[i]) << c.what;
        const int remarkRow = 4 + static_cast<int>(rows.size());
        EXPECT_EQ(screen.row(remarkRow), kRemark) << c.what;
        EXPECT_EQ(screen.attributeAt(2, remarkRow), kYellowOnBlack) << c.what;
    }
}

TEST_F(DialogueTest, RemarkFollowsAUtf8NameRightAfterItsLastLetter) {
    const std::string name = "\xc5\x91z.txt"; // "őz.txt": 6 cells, 7 bytes
    answer(name, "n");
    runDialogue();
    EXPECT_EQ(con.row(4), kPrompt + name + kRemark);
    expectRemarkAt(13 + 6, 4);
}

class ShortWindowDialogueTest : public DialogueTest {
  protected:
    ShortWindowDialogueTest() : DialogueTest(10) {}
};

TEST_F(ShortWindowDialogueTest, PromptOnTheLastRowPutsTheRemarkOneRowLower) {
    answer("one", "i");
    answer("two", "i");
    answer("three", "n"); // its prompt stands on row 10, the last
    runDialogue();
    // Enter scrolled the window, so the remark lands on the row below the prompt, at the
    // column after the name. Later output scrolled further: find the prompt's row.
    int prompt = 1;
    while (prompt < 10 && con.row(prompt) != kPrompt + "three") ++prompt;
    ASSERT_LT(prompt, 10) << con.text();
    EXPECT_EQ(con.row(prompt + 1), std::string(17, ' ') + kRemark);
    expectRemarkAt(13 + 5, prompt + 1);
}

TEST_F(DialogueTest, EmptyNameTakesTypedRecordsUntilCtrlDOnAnEmptyLine) {
    answer("", "");
    con.typeBytes("5 6 Zala\r");
    con.typeBytes("7 8 Abony\r");
    con.typeBytes("\x04"); // Ctrl+D on an empty line: the end of the input
    con.typeBytes("n");
    runDialogue();
    EXPECT_EQ(con.row(4), kPrompt);
    EXPECT_EQ(con.row(5), "5 6 Zala");
    EXPECT_EQ(con.row(6), "7 8 Abony");
    EXPECT_EQ(con.row(8), kQuestion); // Ctrl+D wrote nothing: the question follows row 7
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Abony", " Zala"}));
}

TEST_F(DialogueTest, EmptyNameEndedAtOnceGivesTheRemarkAfterThePrompt) {
    answer("", "\x04");
    con.typeBytes("n");
    runDialogue();
    EXPECT_EQ(con.row(4), kPrompt + kRemark);
    expectRemarkAt(13, 4);
}

TEST_F(DialogueTest, DriverClearsInWhiteAndAKeyWithoutCharacterPassesTheListWait) {
    dir.write("a.txt", "1 2 Alpha\n");
    con.typeBytes("a.txt\r");
    con.typeKey(extendedKey(pc::kDown)); // its 0 ends the dialogue, its code the list's wait
    con.typeBytes("x");                  // the totals' wait
    con.typeBytes("y");                  // the maxima's wait
    EXPECT_EQ(tally::runDialogue(L), 0);
    EXPECT_FALSE(con.hasInput());
    EXPECT_EQ(con.attributeAt(80, 25), kWhiteOnBlack); // cleared in white on black
    EXPECT_EQ(con.row(1), shown::kHeading);
}

TEST_F(DialogueTest, ReportsShowEachRecordInItsFilesEncoding) {
    // D6 81 is I with acute and u with diaeresis in code page 852 (the file holds 8B, no
    // UTF-8), and one Armenian letter in the UTF-8 file.
    dir.write("cp852.txt", "70 80 T\xd6\x81r\r\n5 6 Gy\x8Br\r\n");
    dir.write("utf8.txt", "9 9 T\xd6\x81r\n");
    answer("cp852.txt", "i");
    answer("utf8.txt", "n");
    con.typeBytes("   "); // the reports' waits
    EXPECT_EQ(tally::runDialogue(L), 0);
    EXPECT_FALSE(con.hasInput());
    const std::string screen = con.text();
    EXPECT_NE(screen.find("\n Gy\u0151r: 5 / 6\n T\u0581r: 9 / 9\n T\u00cd\u00fcr: 70 / 80\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(shown::kLiviMost + "80" + shown::kWhere + " T\u00cd\u00fcr"),
              std::string::npos)
        << screen;
}

TEST_F(DialogueTest, StopOfTheMergeShowsItsTextWaitsForAKeyAndEndsWithExitCode1) {
    dir.write("bad.txt", "1 2 Fine\n3 x Broken\n");
    dir.write("good.txt", "1 2 Fine\n");
    enum class Short { Nothing, ListBlocks, ReadingBlock };
    struct Case {
        const char* what;
        const char* name;
        Short shortOf;
        std::string text;
    };
    const Case cases[] = {
        {"a read error", "bad.txt", Short::Nothing, shown::kReadError},
        {"no memory for a record", "good.txt", Short::ListBlocks, shown::kNoMemory},
        {"no memory for the file's reading block", "good.txt", Short::ReadingBlock,
         shown::kNoMemory},
    };
    for (const Case& c : cases) {
        MemoryConsole fresh(80, 25);
        fresh.typeBytes(std::string(c.name) + "\r");
        fresh.typeBytes("k"); // the stop's key; none is left for the question or a report
        int code;
        {
            std::optional<support::ScarceMemory> scarce;
            std::optional<support::HeapRefusesAbove> smallRequestsOnly;
            if (c.shortOf == Short::ListBlocks) scarce.emplace();
            if (c.shortOf == Short::ReadingBlock) smallRequestsOnly.emplace(64 * 1024);
            code = tally::runDialogue(L);
        }
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_FALSE(fresh.hasInput()) << c.what << ": the key was waited for";
        // At the cursor after the echoed name, in the colour in use, the line ended.
        EXPECT_EQ(fresh.row(5), c.name + c.text) << c.what;
        EXPECT_EQ(fresh.attributeAt(1, 5), kWhiteOnBlack) << c.what;
        EXPECT_EQ(fresh.cursorX(), 1) << c.what;
        EXPECT_EQ(fresh.cursorY(), 6) << c.what;
        EXPECT_EQ(fresh.row(6), "") << c.what << ": nothing after the stop";
    }
}

} // namespace
