// The list of --files0-from: its names as NUL bytes separate them, reading it whole, and
// the names in it that cannot be data files.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "canned_input.h"
#include "support/temp_dir.h"
#include "tally/file_list.h"

using namespace tally;

namespace {

using namespace std::string_literals;

TEST(FileList, NamesEndAtNulBytesAndTheLastNeedsNone) {
    struct Case {
        std::string bytes;
        std::vector<std::string> names;
    };
    // The s suffix keeps the NUL bytes: without it, a literal turned into a string would end at
    // its first NUL, and "a\0b" would arrive as "a".
    const Case cases[] = {
        {"", {}},
        {"a"s, {"a"}},
        {"a\0"s, {"a"}},
        {"a\0b"s, {"a", "b"}},
        {"a\0b\0"s, {"a", "b"}},
        {"\0"s, {""}},
        {"\0\0"s, {"", ""}},
        {"a\0\0b\0"s, {"a", "", "b"}},
        // Everything but NUL belongs to a name: line ends, blanks, byte 26, 8-bit bytes.
        {"x y\n\0\r\0\x1a\0\x8b.txt"s, {"x y\n", "\r", "\x1a", "\x8b.txt"}},
    };
    for (const Case& c : cases) {
        // The entry already there must survive, since listed names are added behind those the
        // vector holds.
        std::vector<std::string> names = {"before"};
        appendListedNames(c.bytes, names);
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << testing::PrintToString(c.bytes);
    }
}

TEST(FileList, ReadWholeFromAFileOrStandardInput) {
    TempDir dir;
    std::string big;
    // 20000 names of 10 to 14 bytes, each with its NUL, make 268890 bytes.
    for (int i = 0; i < 20000; ++i) big += "file" + std::to_string(i) + ".txt" + '\0';
    const std::string path = dir.write("list", big);
    // Written only so that the folder "sub" exists; reading it as a list must give EISDIR below.
    dir.write("sub/x", "");
    CannedInput none;
    // Old content must be replaced, not added to.
    std::string bytes = "stale";
    EXPECT_EQ(readList(path, none, bytes), 0);
    EXPECT_EQ(bytes, big) << "more than one read's worth";
    EXPECT_EQ(none.reads, 0);

    // The pieces split the list inside an entry: the NUL that ends "b" comes only with the third
    // one.
    CannedInput typed({"a\0"s, "b", "\0c"s});
    EXPECT_EQ(readList("-", typed, bytes), 0);
    EXPECT_EQ(bytes, "a\0b\0c"s);

    struct Failing {
        std::string name;
        int error;
    };
    // An empty list name is a file that does not exist, not another way to ask for standard input.
    for (const Failing& f : {Failing{(dir.path() / "nowhere").string(), ENOENT},
                             Failing{(dir.path() / "sub").string(), EISDIR}, Failing{"", ENOENT}}) {
        EXPECT_EQ(readList(f.name, none, bytes), f.error) << f.name;
    }
    CannedInput broken({"a\0"s}, sysio::ReadStatus::Failed);
    EXPECT_EQ(readList("-", broken, bytes), EIO) << "a failure without a reason";
}

TEST(FileList, ListedNamesThatCannotBeDataFiles) {
    // The number is the index of the first name that came from the list. With 2, index 6 is the
    // list's entry 6 - 2 + 1 = 5, and index 1 stands before the list.
    const ListedFiles named{"names.lst", 2};
    const ListedFiles piped{"-", 1};
    struct Case {
        // A reference may be bound to the temporaries in the table, because brace initialization
        // of the aggregate extends their lives to that of the array.
        const ListedFiles& list;
        std::size_t index;
        std::string file;
        std::string error;
    };
    const std::string empty = ": \u00e9rv\u00e9nytelen, \u00fcres f\u00e1jln\u00e9v";
    const std::string dash =
        ": a \u201e-\u201d itt nem lehet f\u00e1jln\u00e9v: a lista maga a szabv\u00e1nyos bemenet";
    // An empty string means no error. In the last row the list's own name holds an escape byte,
    // which the message must show as an arrow.
    const Case cases[] = {
        {named, 2, "", "names.lst:1" + empty},
        {named, 6, "", "names.lst:5" + empty},
        {named, 1, "", ""},  // the command line's: batch mode's own rule
        {named, 3, "-", ""}, // standard input as data, the list being a file
        {named, 3, "a.txt", ""},
        {piped, 1, "-", "-:1" + dash},
        {piped, 4, "", "-:4" + empty},
        {piped, 0, "-", ""},
        {ListedFiles{"", 0}, 0, "", "\u201e\u201d:1" + empty},
        {ListedFiles{"l\x1b[2J", 0}, 0, "", "l\u2190[2J:1" + empty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listedNameError(c.list, c.index, c.file), c.error)
            << c.list.name << " " << c.index;
}

} // namespace
