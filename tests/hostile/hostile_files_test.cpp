// Hostile data files against the real program in stream mode: each gives records, the
// remark or the read error, never a crash or a hang, and the right exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program_run.h"
#include "support/shown_texts.h"

namespace {

using support::ProgramRun;

// Texts as the stream shows them (UTF-8).
using namespace shown; // the texts as the stream shows them

ProgramRun run(const TempDir& dir, const std::string& input) {
    return support::runProgram(TALLY_BIN, dir, input);
}

// Ended by itself, with this code, and nothing on the error output (no sanitizer report).
testing::AssertionResult endedWith(const ProgramRun& r, int code) {
    if (r.end.timedOut) return testing::AssertionFailure() << "hangs";
    if (r.end.signalled) return testing::AssertionFailure() << "killed by signal " << r.end.signal;
    if (r.end.exitCode != code)
        return testing::AssertionFailure()
               << "exit code " << r.end.exitCode << ", wanted " << code << "\n"
               << r.errors;
    if (!r.errors.empty()) return testing::AssertionFailure() << "error output:\n" << r.errors;
    return testing::AssertionSuccess();
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct Case {
    const char* what;
    std::string bytes;
    int exitCode;
    std::string expected; // found in the output
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class HostileFileContents : public testing::TestWithParam<Case> {};

TEST_P(HostileFileContents, EndsAsExpected) {
    TempDir dir;
    dir.write("data.bin", GetParam().bytes);
    const ProgramRun r = run(dir, "data.bin\n");
    ASSERT_TRUE(endedWith(r, GetParam().exitCode));
    EXPECT_NE(r.output.find(GetParam().expected), std::string::npos) << r.output;
    // Data never reaches the output as a control sequence.
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFileContents,
    testing::Values(
        // NUL is white space before a number: nothing but white space is no data.
        Case{"nul_bytes", std::string(1 << 16, '\0'), 0, kRemark},
        Case{"nul_bytes_then_record", std::string(1 << 16, '\0') + "1 2 A\n", 0, " A: 1 / 2\n"},
        Case{"only_byte_26", "\x1a", 0, kRemark},
        Case{"byte_26_then_records", std::string("\x1a") + "1 2 A\n", 0, kRemark},
        Case{"utf16_text",
             std::string("\xff\xfe"
                         "1\0 \0"
                         "2\0",
                         8),
             1, "data.bin" + kReadError},
        // A line that crosses the reader's block several times (the reader's own tests
        // show that it streams).
        Case{"two_megabyte_line", "1 2 " + std::string(2 << 20, 'x') + "\n3 4 Next\n", 0,
             " Next: 3 / 4\n " + std::string(29, 'x') + ": 1 / 2\n"},
        Case{"two_megabyte_number", std::string(2 << 20, '7') + "\n", 1, "data.bin" + kReadError},
        Case{"city_full_of_controls",
             "1 2 \x1b[2J\x1b]0;x\x07\x9b"
             "31m\n",
             0, ": 1 / 2\n"}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.what); });

// Random binary data (fixed seeds): either records or the read error, nothing else.
TEST(HostileFiles, RandomBinaryData) {
    TempDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        std::string bytes(64 * 1024, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        // Every other file mostly digits and blanks, so some records are read first.
        if (seed % 2 == 0) {
            for (char& c : bytes)
                if (static_cast<unsigned char>(c) < 200) c = " 0123456789\n"[random() % 12];
        }
        dir.write("random.bin", bytes);
        const ProgramRun r = run(dir, "random.bin\n");
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_FALSE(r.end.timedOut);
        ASSERT_FALSE(r.end.signalled) << r.end.signal;
        ASSERT_TRUE(r.errors.empty()) << r.errors;
        if (r.end.exitCode == 1) {
            EXPECT_NE(r.output.find("random.bin" + kReadError), std::string::npos);
        } else {
            EXPECT_EQ(r.end.exitCode, 0);
            EXPECT_NE(r.output.find(kListTitle), std::string::npos);
        }
    }
}

// Names the system cannot open as a data file: the remark, and the dialogue goes on.
TEST(HostileFiles, FolderAndOverlongNamesGiveTheRemark) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    dir.write("real.txt", "1 2 Real\n");
    const std::string longName(300, 'n');
    const ProgramRun r = run(dir, "folder\ni\n" + longName + "\ni\nreal.txt\nn\n");
    ASSERT_TRUE(endedWith(r, 0));
    EXPECT_EQ(countOf(r.output, kRemark), 2) << r.output;
    // Line input keeps 254 characters of the 300.
    EXPECT_NE(r.output.find(std::string(254, 'n')), std::string::npos);
    EXPECT_EQ(r.output.find(std::string(255, 'n')), std::string::npos);
    EXPECT_NE(r.output.find(" Real: 1 / 2\n"), std::string::npos);
}

// Where the program's descriptor for `file` stands, or -1 when it has none open.
long long readPosition(pid_t pid, const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) != file) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string key;
        long long pos = -1;
        while (info >> key)
            if (key == "pos:" && info >> pos) return pos;
    }
    return -1;
}

// A file that shrinks while it is read. The program is stopped again and again until it
// is caught with the file open and partly read; the file is then cut a little behind the
// read position and the program continued. The next block read meets the new end: the
// records up to the cut are listed (the last one possibly cut short) and the run ends
// normally. The reader uses read(), never a mapping, so a shrinking file cannot fault.
TEST(HostileFiles, FileThatShrinksWhileItIsRead) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 400000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%d 1 C%07d\n", i, i);
        bytes += line;
    }
    const auto file = std::filesystem::canonical(dir.write("shrinking.txt", bytes));

    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        dir.write("shrinking.txt", bytes);
        const auto input = dir.write(".input", "shrinking.txt\n");
        support::Started s = support::start(TALLY_BIN, dir.path(), input, dir.path() / ".output",
                                            dir.path() / ".errors");
        long long cut = -1;
        for (;;) {
            if (kill(s.pid, SIGSTOP) != 0) break;
            int status = 0;
            if (waitpid(s.pid, &status, WUNTRACED) != s.pid || !WIFSTOPPED(status)) break;
            const long long pos = readPosition(s.pid, file);
            const bool inside = pos > 0 && pos < static_cast<long long>(bytes.size()) - 100000;
            if (inside) {
                cut = pos + 37;
                ASSERT_EQ(truncate(file.c_str(), cut), 0);
            }
            kill(s.pid, SIGCONT);
            if (inside) break;
            if (pos < 0 && dir.read(".output").find(kListTitle) != std::string::npos)
                break; // missed it: the file is read already
        }
        const support::Finished end = support::finish(s, std::chrono::seconds(120));
        if (cut < 0) continue;
        caught = true;
        ProgramRun r{end, dir.read(".output"), dir.read(".errors")};
        ASSERT_TRUE(endedWith(r, 0));
        // Every record up to the cut, the last one as far as it got.
        const std::string kept = bytes.substr(0, static_cast<std::size_t>(cut));
        const int whole = static_cast<int>(std::count(kept.begin(), kept.end(), '\n'));
        const std::string rest = kept.substr(kept.rfind('\n') + 1);
        EXPECT_EQ(countOf(r.output, " / "), whole + (rest.empty() ? 0 : 1)) << "cut at " << cut;
        EXPECT_NE(r.output.find(" C0000000: 0 / 1\n"), std::string::npos);
        EXPECT_EQ(r.output.find(" C0399999:"), std::string::npos);
    }
    EXPECT_TRUE(caught) << "the program never stood inside the file when stopped";
}

} // namespace
