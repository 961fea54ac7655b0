// The real program with --files0-from: the listed names merged exactly as if they had
// been given as arguments (the reports, the messages and the exit code), and the errors of
// the list itself. (100,000 files through a list: files0_from_soak_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using support::ProgramRun;

// Gives each test a temporary folder with the same small data files and runs the program in it, so
// names in arguments and lists are relative to that folder. A test writes its list there or passes
// it as standard input. Where a run with plain arguments can serve as the model, the two runs are
// compared; the list's own errors are checked against literal texts.
class FilesFromTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pecs stands here and in east.txt with different numbers, so files merged in the wrong
        // order can show in the reports. The byte 8B makes this file code page 852.
        dir.write("west.txt", "150 95 Gy\x8Br\r\n10 20 Pecs\r\n");
        dir.write("east.txt", "60 75 Eger\n5 7 Pecs\n");
        dir.write("with blank.txt", "1 1 Blank\n");
        // A list split at line ends instead of NULs would look for two wrong files here.
        dir.write("line\nend.txt", "2 2 Newline\n");
        dir.write("empty.txt", "\r\n");
        // The fault comes after a good record, in the second line's first number.
        dir.write("bad.txt", "1 2 Ok\n1x 2 Bad\n");
    }
    ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
        return support::runWithArguments(TALLY_BIN, args, dir, input);
    }
    // The list of these names, NUL after each.
    static std::string listOf(const std::vector<std::string>& names) {
        std::string list;
        // Appending '\0' as a char keeps the NUL; the literal "\0" would count as an empty string
        // and add nothing. {"a", "b"} gives four bytes.
        for (const std::string& n : names) list += n + '\0';
        return list;
    }
    TempDir dir;
};

void expectSameRun(const ProgramRun& got, const ProgramRun& expected, const std::string& what) {
    EXPECT_EQ(got.output, expected.output) << what;
    EXPECT_EQ(got.errors, expected.errors) << what;
    EXPECT_EQ(got.end.exitCode, expected.end.exitCode) << what;
}

// Names from a list file or from standard input, after the command line's, give what the
// same names as arguments give, in every form; the last name needs no NUL after it.
TEST_F(FilesFromTest, ListedNamesMergeAsArgumentsDo) {
    struct Case {
        const char* what;
        std::vector<std::string> before; // on the command line
        std::vector<std::string> listed;
        // True needs at least one listed name: the test then calls pop_back on the list, which is
        // undefined for an empty string.
        bool lastWithoutNul = false;
    };
    const Case cases[] = {
        {"two files", {}, {"west.txt", "east.txt"}},
        {"names with a blank and a line end", {}, {"with blank.txt", "line\nend.txt"}},
        {"command line first", {"east.txt"}, {"west.txt", "with blank.txt"}},
        {"missing and empty files", {"empty.txt"}, {"nowhere.txt", "west.txt", "sub"}},
        {"the last name without its NUL", {}, {"west.txt", "east.txt"}, true},
        {"a read error stops in its turn", {"west.txt"}, {"bad.txt", "east.txt"}},
        {"an empty list", {"west.txt"}, {}},
    };
    // Makes sub a folder, so the case that lists it names a folder where a data file is expected.
    dir.write("sub/x.txt", "1 1 X\n");
    for (const Case& c : cases) {
        std::string list = listOf(c.listed);
        if (c.lastWithoutNul) list.pop_back();
        dir.write("names.lst", list);
        for (const char* format : {"text", "csv", "json"}) {
            std::vector<std::string> args = {"--format", format};
            args.insert(args.end(), c.before.begin(), c.before.end());
            std::vector<std::string> asArguments = args;
            // The order the runs with a list must match: the command line's names first, then the
            // listed ones.
            asArguments.insert(asArguments.end(), c.listed.begin(), c.listed.end());
            const ProgramRun expected = run(asArguments);

            std::vector<std::string> fromFile = args;
            fromFile.push_back("--files0-from=names.lst");
            expectSameRun(run(fromFile), expected, c.what + " (a file) "s + format);

            std::vector<std::string> fromInput = args;
            // Option and value are separate arguments here and joined by = above, so both
            // spellings are run.
            fromInput.insert(fromInput.end(), {"--files0-from", "-"});
            expectSameRun(run(fromInput, list), expected, c.what + " (standard input) "s + format);
        }
    }
}

// A list that is a file may name standard input as data, as an argument would.
TEST_F(FilesFromTest, DashInAListFileIsStandardInput) {
    dir.write("names.lst", listOf({"west.txt", "-", "east.txt"}));
    const std::string input = "7 8 Piped\n";
    const ProgramRun expected = run({"--format=csv", "west.txt", "-", "east.txt"}, input);
    // Two runs that both ignored standard input would still be equal; this makes sure the piped
    // record reached the reports.
    EXPECT_NE(expected.output.find("Piped,7,8"), std::string::npos);
    expectSameRun(run({"--format=csv", "--files0-from=names.lst"}, input), expected, "- listed");
}

TEST_F(FilesFromTest, ErrorsOfTheList) {
    dir.write("sub/x.txt", "1 1 X\n");
    // The start of the text form when west.txt is the one file giving records; the totals and
    // maxima after it are not compared.
    const std::string reports =
        shown::stream::kListTitle + " Gy\u0151r: 150 / 95\n Pecs: 10 / 20\n";
    const std::string usage =
        "Haszn\u00e1lat: tally [KAPCSOL\u00d3]... F\u00c1JL...\nB\u0151vebben: tally --help\n";
    const std::string unreadable = ": a f\u00e1jlnevek list\u00e1ja nem olvashat\u00f3: ";
    const std::string emptyName = ": \u00e9rv\u00e9nytelen, \u00fcres f\u00e1jln\u00e9v\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string list; // in names.lst, or on standard input for "-"
        // 1 where a bad name is reported and the others are still merged, 2 where the run ends
        // without reports.
        int exitCode;
        std::string errors;
        std::string outputStart; // what the output begins with ("": nothing is written)
    };
    // The s suffix keeps the NULs inside a list, where a plain literal would end at the first. The
    // number in a message is the name's place in the list, empty names counted and the command
    // line's left out: "\0west.txt\0\0" holds an empty name, west.txt and another empty name, so
    // the errors are at 1 and 3.
    const Case cases[] = {
        {"no such list",
         {"--files0-from=nowhere.lst", "west.txt"},
         "",
         2,
         "tally: nowhere.lst" + unreadable + "No such file or directory\n",
         ""},
        {"a folder as the list",
         {"--files0-from", "sub"},
         "",
         2,
         "tally: sub" + unreadable + "Is a directory\n",
         ""},
        {"an empty name for the list",
         {"--files0-from="},
         "",
         2,
         "tally: \u201e\u201d" + unreadable + "No such file or directory\n",
         ""},
        {"an empty name in the list, after the command line's",
         {"empty.txt", "--files0-from=names.lst", "-q"},
         "west.txt\0\0"s,
         1,
         "tally: names.lst:2" + emptyName,
         reports},
        {"two empty names, one at the end",
         {"--files0-from=-"},
         "\0west.txt\0\0"s,
         1,
         "tally: -:1" + emptyName + "tally: -:3" + emptyName,
         reports},
        {"standard input named in a list read from it",
         {"--files0-from=-"},
         "west.txt\0-\0"s,
         1,
         "tally: -:2: a \u201e-\u201d itt nem lehet f\u00e1jln\u00e9v: a lista maga a "
         "szabv\u00e1nyos bemenet\n",
         reports},
        {"standard input as the list and as data",
         {"--files0-from=-", "west.txt", "-"},
         "",
         2,
         "tally: a szabv\u00e1nyos bemenet (\u201e-\u201d) nem lehet adatf\u00e1jl, ha a "
         "f\u00e1jlnevek list\u00e1ja is onnan j\u00f6n\n" +
             usage,
         ""},
        {"two lists",
         {"--files0-from=a", "--files0-from=b"},
         "",
         2,
         "tally: a(z) \u201e--files0-from\u201d kapcsol\u00f3 csak egyszer adhat\u00f3 meg\n" +
             usage,
         ""},
        {"no value",
         {"west.txt", "--files0-from"},
         "",
         2,
         "tally: a(z) \u201e--files0-from\u201d kapcsol\u00f3 \u00e9rt\u00e9ke hi\u00e1nyzik\n" +
             usage,
         ""},
    };
    for (const Case& c : cases) {
        // Looks at the first argument alone, so a case that feeds its list through standard input
        // must put --files0-from=- first.
        const bool fromInput = c.args.front() == "--files0-from=-";
        dir.write("names.lst", c.list);
        const ProgramRun r = run(c.args, fromInput ? c.list : "");
        EXPECT_EQ(r.end.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
        // Every string starts with "", so an empty outputStart needs this exact check that nothing
        // was written.
        if (c.outputStart.empty()) {
            EXPECT_EQ(r.output, "") << c.what;
        } else {
            EXPECT_TRUE(r.output.starts_with(c.outputStart)) << c.what << "\n" << r.output;
        }
    }
    // Standard input as the list, failing to be read.
    const ProgramRun folder =
        support::runWithArguments(TALLY_BIN, {"--files0-from=-"}, dir, "", dir.path() / "sub");
    // Standard input is the folder sub here, which can be opened but not read: the read fails with
    // EISDIR, and the message names the list as -.
    EXPECT_EQ(folder.end.exitCode, 2);
    EXPECT_EQ(folder.errors, "tally: -" + unreadable + "Is a directory\n");
    EXPECT_EQ(folder.output, "");
}

} // namespace
