// The real program with a command line: options and their errors, batch mode's reports
// against the dialogue's for the same files, its exit codes and standard error, and the
// csv and json forms read back and checked against the text reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/oracle_report_readers.h"
#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using support::ProgramRun;

using namespace shown::stream;              // the texts as the stream shows them
const std::string kRemark = shown::kRemark; // on standard error: no line feed of its own
const std::string kMissing = kRemark + " (No such file or directory)";
const std::string kNoData = kRemark + " (nincs benne adat)";
const std::string kReadError = ": olvas\u00e1si hiba: ";
const std::string kInvalid = "\u00e9rv\u00e9nytelen sz\u00e1m: ";
using shown::kLiviMost, shown::kLiviTotal, shown::kLokiMost, shown::kLokiTotal, shown::kWhere;
const std::string kUsageLine = "Haszn\u00e1lat: tally [KAPCSOL\u00d3]... F\u00c1JL...\n";
// After the usage line of an error: where to read on, as GNU tools end theirs.
const std::string kUsageAfterError = kUsageLine + "B\u0151vebben: tally --help\n";

// GoogleTest builds a new fixture for each test, so the tests can add files to `dir` without
// seeing one another's. The records written in SetUp are the source of the numbers expected
// further down; changing one means following it through the progress, standard input and csv/json
// tests.
class BatchRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Code page 852 with CR LF (\x8B is o with double acute), UTF-8 with LF, names
        // in both files, out of order, and equal maxima.
        dir.write("west.txt", "150 95 Gy\x8Br\r\n10 20 Pecs\r\n3400 1 Abony\r\n");
        // Pecs is in west.txt too and stays a row of its own, not a sum. Záhony brings a negative
        // count. The largest count is 3400 on both sides, Abony's in the first column and Eger's
        // in the second.
        dir.write("east.txt", "60 3400 Eger\n5 7 Pecs\n-4 300 Z\xc3\xa1hony\n");
        // Not zero bytes long: it holds blank lines only, which still counts as having no data.
        dir.write("empty.txt", "\r\n \n");
        // The good first line makes the reported line number mean something: the message has to
        // say 2.
        dir.write("bad.txt", "1 2 Ok\n1x 2 Bad\n");
    }
    // Runs the program with arguments; `input` becomes its standard input, which matters only
    // where "-" is among the files.
    ProgramRun batch(const std::vector<std::string>& args, const std::string& input = "") {
        return support::runWithArguments(TALLY_BIN, args, dir, input);
    }
    // Runs the program without arguments, which is what starts the dialogue. The answers are
    // lines: a file's name, then "i" to name another or "n" to stop.
    ProgramRun dialogue(const std::string& answers) {
        return support::runProgram(TALLY_BIN, dir, answers);
    }
    TempDir dir;
};

// What the dialogue writes from the first report title on.
std::string reportPart(const std::string& dialogueOutput) {
    // The question comes again after each file, so only its last occurrence borders on the
    // reports. If it is missing the result is empty, which the caller's check for the list's title
    // then turns into a failure.
    const std::size_t at = dialogueOutput.rfind(kQuestion);
    return at == std::string::npos ? "" : dialogueOutput.substr(at + kQuestion.size());
}

// The dialogue's output is taken as the expected value, so a change of the report's layout needs
// no edit here as long as both modes change together. Exit codes and messages are given by hand,
// because the modes differ there: a missing file leaves the dialogue at 0 but makes batch mode end
// with 1.
TEST_F(BatchRunTest, ReportsAreTheDialoguesForTheSameFiles) {
    struct Case {
        const char* what;
        std::string answers; // the dialogue's
        std::vector<std::string> files;
        std::string standardInput; // for batch mode's "-"
        int batchExitCode;
        std::string errors;
    };
    // In the dialogue these follow an empty file name, which stands for standard input, and run to
    // the end of the answers; batch mode gets the same bytes through "-". Baja before Abony makes
    // the sorting show.
    const std::string records = "7 7 Baja\n1 1 Abony\n";
    const Case cases[] = {
        {"two files", "west.txt\ni\neast.txt\nn\n", {"west.txt", "east.txt"}, "", 0, ""},
        {"a missing and an empty file between them",
         "west.txt\ni\nnowhere.txt\ni\nempty.txt\ni\neast.txt\nn\n",
         {"west.txt", "nowhere.txt", "empty.txt", "east.txt"},
         "",
         1,
         "tally: nowhere.txt" + kMissing + "\ntally: empty.txt" + kNoData + "\n"},
        {"standard input last", "east.txt\ni\n\n" + records, {"east.txt", "-"}, records, 0, ""},
        {"nothing but a missing file",
         "nowhere.txt\nn\n",
         {"nowhere.txt"},
         "",
         1,
         "tally: nowhere.txt" + kMissing + "\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun asked = dialogue(c.answers);
        ASSERT_EQ(asked.end.exitCode, 0) << c.what;
        const std::string expected = reportPart(asked.output);
        // Without this, two empty outputs would compare equal below and the case would pass
        // without testing anything.
        ASSERT_TRUE(expected.starts_with(kListTitle)) << c.what << "\n" << asked.output;

        const ProgramRun run = batch(c.files, c.standardInput);
        EXPECT_EQ(run.output, expected) << c.what;
        EXPECT_EQ(run.end.exitCode, c.batchExitCode) << c.what;
        EXPECT_EQ(run.errors, c.errors) << c.what;
    }
}

TEST_F(BatchRunTest, OptionsAndTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;     // exactly, unless it is "usage": the usage text
        std::string errorFirst; // the first line of standard error, exactly
        bool usageAfterwards;   // the usage line follows it
    };
    const std::string version = std::string("tally ") + TALLY_VERSION + "\n";
    const Case cases[] = {
        {{"--help"}, 0, "usage", "", false},
        {{"-h", "west.txt"}, 0, "usage", "", false},
        {{"--version"}, 0, version, "", false},
        {{"west.txt", "-V"}, 0, version, "", false},
        {{"--bogus", "west.txt"},
         2,
         "",
         "tally: ismeretlen kapcsol\u00f3: \u201e--bogus\u201d\n",
         true},
        {{"-x"}, 2, "", "tally: ismeretlen kapcsol\u00f3: \u201e-x\u201d\n", true},
        {{"west.txt", "--format"},
         2,
         "",
         "tally: a(z) \u201e--format\u201d kapcsol\u00f3 \u00e9rt\u00e9ke hi\u00e1nyzik\n",
         true},
        {{"--format=xml", "west.txt"},
         2,
         "",
         "tally: ismeretlen form\u00e1tum: \u201exml\u201d (text, csv vagy json)\n",
         true},
        {{"--format", "csv"}, 2, "", "tally: nincs megadva f\u00e1jl\n", true},
        {{"--version=2"},
         2,
         "",
         "tally: a(z) \u201e--version\u201d kapcsol\u00f3nak nincs \u00e9rt\u00e9ke\n",
         true},
        // Unique prefixes, as people type them.
        {{"--vers"}, 0, version, "", false},
        {{"--h"}, 0, "usage", "", false},
        {{"--form=csv", "empty.txt", "-q"}, 0, "city,loki,liverpool\r\n", "", false},
        {{"--quiet"}, 2, "", "tally: nincs megadva f\u00e1jl\n", true},
        {{"--per-city"}, 2, "", "tally: nincs megadva f\u00e1jl\n", true},
        // An option is named in full however much of it was typed; a prefix of two is
        // named with both.
        {{"--hel=3"},
         2,
         "",
         "tally: a(z) \u201e--help\u201d kapcsol\u00f3nak nincs \u00e9rt\u00e9ke\n",
         true},
        {{"west.txt", "--per=1"},
         2,
         "",
         "tally: a(z) \u201e--per-city\u201d kapcsol\u00f3nak nincs \u00e9rt\u00e9ke\n",
         true},
        {{"west.txt", "--files0"},
         2,
         "",
         "tally: a(z) \u201e--files0-from\u201d kapcsol\u00f3 \u00e9rt\u00e9ke hi\u00e1nyzik\n",
         true},
        {{"--f=csv", "west.txt"},
         2,
         "",
         "tally: a(z) \u201e--f\u201d kapcsol\u00f3 nem egy\u00e9rtelm\u0171: --files0-from vagy "
         "--format\n",
         true},
        // What an argument holds is shown as data: no control reaches the terminal.
        {{"--x\x1b]0;PWNED\x07\x1b[2J"},
         2,
         "",
         "tally: ismeretlen kapcsol\u00f3: \u201e--x\u2190]0;PWNED\u2022\u2190[2J\u201d\n",
         true},
        {{"--format", "\x1b[31mRED", "west.txt"},
         2,
         "",
         "tally: ismeretlen form\u00e1tum: \u201e\u2190[31mRED\u201d (text, csv vagy json)\n",
         true},
        {{"-\x9b"}, 2, "", "tally: ismeretlen kapcsol\u00f3: \u201e-\u0164\u201d\n", true},
        {{"-\xc3\xa9"}, 2, "", "tally: ismeretlen kapcsol\u00f3: \u201e-\u00e9\u201d\n", true},
        // After "--" an option's name is a file's.
        {{"--", "--help"},
         1,
         kListTitle + kTotalsTitle + kMaximaTitle,
         "tally: --help" + kMissing + "\n",
         false},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        const ProgramRun run = batch(c.args);
        EXPECT_EQ(run.end.exitCode, c.exitCode) << what;
        if (c.output == "usage") {
            EXPECT_TRUE(run.output.starts_with(kUsageLine)) << what << "\n" << run.output;
            EXPECT_NE(run.output.find("--format"), std::string::npos) << what;
        } else {
            EXPECT_EQ(run.output, c.output) << what;
        }
        EXPECT_EQ(run.errors, c.errorFirst + (c.usageAfterwards ? kUsageAfterError : "")) << what;
    }
}

// west.txt is good and comes first, yet standard output must stay empty: nothing may be written
// until the last input has been read. Someone piping the output thus never gets reports that cover
// only some of the files.
TEST_F(BatchRunTest, ReadErrorWritesTheNameOnStandardErrorAndNothingElse) {
    const ProgramRun run = batch({"west.txt", "bad.txt", "east.txt"});
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tally: bad.txt:2" + kReadError + kInvalid + "\u201e1x\u201d\n");
    // The same rule for the other forms, where an early start would leave a lone csv header or an
    // unclosed json document.
    for (const char* format : {"csv", "json"}) {
        const ProgramRun formatted = batch({"--format", format, "bad.txt"});
        EXPECT_EQ(formatted.end.exitCode, 1) << format;
        EXPECT_EQ(formatted.output, "") << format;
    }
}

// A name on the command line is the file's name as given: a '\\' is one of its bytes, not a
// folder separator as in a name typed in the dialogue.
TEST_F(BatchRunTest, BackslashInANameIsPartOfIt) {
    dir.write("back\\slash.txt", "1 1 Back\n");
    dir.write("sub/c.txt", "2 2 Sub\n");
    struct Case {
        std::string name;
        int exitCode;
        std::string output;
        std::string errors;
    };
    const Case cases[] = {
        {"back\\slash.txt", 0, "city,loki,liverpool\r\nBack,1,1\r\n", ""},
        {"sub\\c.txt", 1, "city,loki,liverpool\r\n", "tally: sub\\c.txt" + kMissing + "\n"},
        {"sub/c.txt", 0, "city,loki,liverpool\r\nSub,2,2\r\n", ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = batch({"--format=csv", c.name});
        EXPECT_EQ(run.end.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
        EXPECT_EQ(run.errors, c.errors) << c.name;
    }
    // Typed in the dialogue, the same name opens the file in the folder.
    const ProgramRun typed = dialogue("sub\\c.txt\nn\n");
    EXPECT_NE(typed.output.find(" Sub: 2 / 2\n"), std::string::npos) << typed.output;
}

// "-" is standard input, even with a file of that name in the working folder, and with
// threads reading the other names ahead too.
TEST_F(BatchRunTest, DashIsStandardInputNeverAFileOfThatName) {
    dir.write("-", "9 9 Dash\n");
    const std::string in = dir.write(".input", "1 1 Typed\n");
    for (const char* threads : {"0", "1", "2"}) {
        support::Started s = support::start(TALLY_BIN, dir.path(), in, dir.path() / ".output",
                                            dir.path() / ".errors",
                                            {std::string("TALLY_READ_AHEAD_THREADS=") + threads},
                                            {"--format=csv", "east.txt", "-", "west.txt", "-"});
        const support::Finished end = support::finish(s, std::chrono::seconds(60));
        EXPECT_EQ(end.exitCode, 0) << threads << " threads";
        EXPECT_EQ(dir.read(".output"), "city,loki,liverpool\r\nAbony,3400,1\r\nEger,60,3400\r\n"
                                       "Gy\u0151r,150,95\r\nPecs,10,20\r\nPecs,5,7\r\n"
                                       "Typed,1,1\r\nZ\u00e1hony,-4,300\r\n")
            << threads << " threads";
        EXPECT_EQ(dir.read(".errors"), "tally: -" + kNoData + "\n")
            << threads << " threads: the second \"-\" finds standard input at its end";
    }
}

TEST_F(BatchRunTest, FailingReadOfStandardInputIsAReadError) {
    // A folder as standard input: it opens, but every read fails.
    const ProgramRun run =
        support::runWithArguments(TALLY_BIN, {"west.txt", "-"}, dir, "", dir.path());
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tally: -:1" + kReadError + "Is a directory\n");
}

// The place as compilers and GNU tools write it, and why: the line of the invalid number
// (CR LF, lone CR and LF line ends alike), the system's reason for a file that does not
// open, or that it holds no data; --quiet leaves out only the last.
TEST_F(BatchRunTest, MessagesSayWhereAndWhy) {
    // The blank third line has to be counted, or the message would give 3 instead of 4.
    dir.write("crlf.txt", "1 2 A\r\n3 4 B\r\n\r\n5 6x C\r\n");
    dir.write("cr.txt", "1 2 A\r3 4 B\r$1G 4 C\r");
    // Written only so that "sub" exists as a folder; the file in it is not named by a case.
    dir.write("sub/x.txt", "1 1 X\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errors;
    };
    // Files that don't open or hold no data are passed over and the run goes on, while an invalid
    // number ends it. In the last case --quiet stands after empty.txt and still silences its
    // message, so options count for the whole command line wherever they are.
    const Case cases[] = {
        {{"west.txt", "crlf.txt"},
         1,
         "tally: crlf.txt:4" + kReadError + kInvalid + "\u201e6x\u201d\n"},
        {{"--format=csv", "cr.txt"},
         1,
         "tally: cr.txt:3" + kReadError + kInvalid + "\u201e$1G\u201d\n"},
        {{"sub", "nowhere.txt", "empty.txt", "west.txt"},
         1,
         "tally: sub" + kRemark + " (Is a directory)\ntally: nowhere.txt" + kMissing +
             "\ntally: empty.txt" + kNoData + "\n"},
        {{"-q", "empty.txt", "west.txt"}, 0, ""},
        {{"empty.txt", "--quiet", "nowhere.txt", "bad.txt"},
         1,
         "tally: nowhere.txt" + kMissing + "\ntally: bad.txt:2" + kReadError + kInvalid +
             "\u201e1x\u201d\n"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        const ProgramRun run = batch(c.args);
        EXPECT_EQ(run.end.exitCode, c.exitCode) << what;
        EXPECT_EQ(run.errors, c.errors) << what;
    }
}

// A file whose last byte cuts a sequence is no UTF-8 file, so its invalid number shows as
// code page 852 ("\xc3\xa9" as two letters) however the file comes: named alone, read
// ahead beside another (on a machine with more than one core), or as standard input from
// the file.
TEST_F(BatchRunTest, InvalidNumberShowsTheWholeFilesEncodingWhateverThePath) {
    const std::string cut = "\xc3\xa9\n\xc3";
    dir.write("cut.dat", cut);
    const std::string shown = kReadError + kInvalid + "\u201e\u251c\u0119\u201d\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string errors;
    };
    const Case cases[] = {
        {{"cut.dat"}, "", "tally: cut.dat:1" + shown},
        {{"cut.dat", "west.txt"}, "", "tally: cut.dat:1" + shown},
        {{"west.txt", "-"}, cut, "tally: -:1" + shown},
    };
    for (const Case& c : cases) {
        const ProgramRun run = batch(c.args, c.input);
        EXPECT_EQ(run.end.exitCode, 1) << c.args.front();
        EXPECT_EQ(run.errors, c.errors) << c.args.front();
    }
}

// Standard input written in pieces into a pipe, with a pause before each but the first;
// standard error to `errorFd`, or to a file.
ProgramRun runWithSlowInput(const TempDir& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& pieces, std::chrono::milliseconds pause,
                            int errorFd = -1, int outputFd = -1) {
    support::Pipe in;
    const std::string outPath = (dir.path() / ".output").string();
    const std::string errPath = (dir.path() / ".errors").string();
    const int out = outputFd >= 0
                        ? outputFd
                        : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = errorFd >= 0
                        ? errorFd
                        : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    support::Setup setup;
    setup.args = args;
    support::Started s = support::startWith(TALLY_BIN, dir.path(), in.read, out, err, setup);
    if (outputFd < 0) ::close(out);
    if (errorFd < 0) ::close(err);
    in.closeRead();
    // The program may be gone before the last pieces: the write then fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) std::this_thread::sleep_for(pause);
        const ssize_t n = ::write(in.write, pieces[i].data(), pieces[i].size());
        EXPECT_TRUE(n == static_cast<ssize_t>(pieces[i].size()) || errno == EPIPE);
    }
    in.closeWrite();
    ProgramRun r;
    r.end = support::finish(s, std::chrono::seconds(60));
    r.output = outputFd >= 0 ? "" : dir.read(".output");
    r.errors = errorFd >= 0 ? "" : dir.read(".errors");
    return r;
}

// Each "-" reads up to byte 26 or the end; the next one reads from just after the mark,
// whatever the sizes of the reads that brought the bytes.
TEST_F(BatchRunTest, StandardInputNamedTwiceGoesOnAfterTheMark) {
    const std::string header = "city,loki,liverpool\r\n";
    // The literal is cut after \x1a on purpose. A hex escape takes as many hex digits as follow,
    // so "\x1a1234" would be read as one oversized character instead of byte 26 and the digits
    // 1234.
    const ProgramRun atOnce = batch({"--format", "csv", "-", "-"}, "1 1 First\n\x1a"
                                                                   "1234 5678 NameA\n");
    EXPECT_EQ(atOnce.output, header + "First,1,1\r\nNameA,1234,5678\r\n");
    EXPECT_EQ(atOnce.end.exitCode, 0);
    EXPECT_EQ(atOnce.errors, "");

    // The second part comes after a pause, in a read of its own.
    const ProgramRun slow = runWithSlowInput(dir, {"--format", "csv", "-", "-"},
                                             {"1 2 First\n\x1a"
                                              "9 9 Hidden\n",
                                              "5 5 Later\n"},
                                             300ms);
    // Hidden arrives in the same write as First but behind the mark, so what the first "-" has
    // read too far must be kept for the second, which then goes on to wait for Later.
    EXPECT_EQ(slow.output, header + "First,1,2\r\nHidden,9,9\r\nLater,5,5\r\n");
    EXPECT_EQ(slow.end.exitCode, 0);

    // Three marks: the third "-" ends at the last one, and what follows is never read.
    const std::string marked = "1 1 A\n\x1a"
                               "2 2 B\n\x1a"
                               "3 3 C\n\x1a"
                               "4 4 D\n";
    // The same bytes whole and in four pieces. The cuts put a mark at the start of a piece and
    // part "2 2 B" from its line feed. Only the first list names its type; the second takes it
    // from there, since nested braces alone give nothing to deduce.
    for (const std::vector<std::string>& pieces : {std::vector<std::string>{marked},
                                                   {"1 1 A\n",
                                                    "\x1a"
                                                    "2 2 B",
                                                    "\n\x1a"
                                                    "3 3 C\n\x1a",
                                                    "4 4 D\n"}}) {
        const ProgramRun run =
            runWithSlowInput(dir, {"--format=csv", "-", "west.txt", "-", "-"}, pieces, 50ms);
        // D stands behind the third mark and must be absent. west.txt between two "-" does not
        // disturb the place reached in standard input, and the rows come sorted by city, not in
        // the order read.
        EXPECT_EQ(run.output, header + "A,1,1\r\nAbony,3400,1\r\nB,2,2\r\nC,3,3\r\n"
                                       "Gy\u0151r,150,95\r\nPecs,10,20\r\n")
            << pieces.size() << " pieces";
    }
}

// A pseudo-terminal for standard error alone, its output read back as it came.
class ErrorTerminal {
  public:
    // The terminal side can be opened only after grantpt and unlockpt. If a step fails, slave()
    // stays -1 for the test to check, and the destructor closes whatever was opened. O_NOCTTY
    // keeps the terminal from becoming the test process's controlling one.
    ErrorTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~ErrorTerminal() {
        closeSlave();
        if (master_ >= 0) ::close(master_);
    }
    // A copy would close the same two descriptors a second time.
    ErrorTerminal(const ErrorTerminal&) = delete;
    ErrorTerminal& operator=(const ErrorTerminal&) = delete;
    // Lent, not given away: the object closes it, in written() or in the destructor.
    int slave() const { return slave_; }
    // Everything written to it, once the program is gone.
    std::string written() {
        // While a descriptor of the terminal side is open, reading the master would wait for more.
        // Once this one and the program's are closed, read hands over what is buffered and then
        // fails or returns 0, which ends the loop. slave() is -1 from here on.
        closeSlave();
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
        return all;
    }

  private:
    void closeSlave() {
        if (slave_ >= 0) ::close(slave_);
        // Makes a second call harmless: the destructor calls this again after written() has.
        slave_ = -1;
    }
    int master_ = -1;
    int slave_ = -1;
};

// A run of about 1.5 s: standard input brings a record every quarter of a second.
std::vector<std::string> trickle() {
    std::vector<std::string> pieces;
    // Seven pieces have six pauses between them, and six times 250 ms gives the 1.5 s. The names
    // City0 to City6 sort in the order they arrive.
    for (int i = 0; i < 7; ++i)
        pieces.push_back(std::to_string(i) + " 1 City" + std::to_string(i) + "\n");
    return pieces;
}

TEST_F(BatchRunTest, ProgressLineOnATerminalOnly) {
    // Only the start of the csv: Abony comes from west.txt and City0 from the slow input, so both
    // files must have been read.
    const std::string list = "city,loki,liverpool\r\nAbony,3400,1\r\nCity0,0,1\r\n";
    {
        ErrorTerminal terminal;
        ASSERT_GE(terminal.slave(), 0);
        const ProgramRun run = runWithSlowInput(dir, {"--format=csv", "west.txt", "-"}, trickle(),
                                                250ms, terminal.slave());
        EXPECT_EQ(run.end.exitCode, 0);
        EXPECT_TRUE(run.output.starts_with(list)) << run.output;
        const std::string shown = terminal.written();
        // Drawn from the start of the line each time, the first file done, then erased:
        // blanks over the whole line and the cursor back at its start.
        const std::string drawn = "\r1/2 f\u00e1jl k\u00e9sz, ";
        const std::size_t first = shown.find(drawn);
        ASSERT_NE(first, std::string::npos) << testing::PrintToString(shown);
        EXPECT_EQ(first, 0u) << "nothing else on standard error";
        EXPECT_NE(shown.find(" rekord, "), std::string::npos);
        EXPECT_NE(shown.find(" MB/s"), std::string::npos);
        // The stream ends with CR, blanks, CR. Starting at size - 2 steps over the final CR and
        // finds the one before the blanks.
        const std::size_t erased = shown.rfind('\r', shown.size() - 2);
        ASSERT_NE(erased, std::string::npos);
        EXPECT_EQ(shown.back(), '\r');
        // Leaves out both CRs. With 10 bytes and `erased` at 4, the blanks are bytes 5 to 8, and
        // 10 - 4 - 2 gives 4.
        const std::string blanks = shown.substr(erased + 1, shown.size() - erased - 2);
        EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << testing::PrintToString(shown);
        std::size_t longest = 0;
        for (std::size_t at = 0; (at = shown.find(drawn, at)) != std::string::npos; ++at) {
            const std::size_t end = shown.find('\r', at + 1);
            // á and é take two bytes but one column each, so 2 is taken off to count columns: "1/2
            // fájl kész, " is 17 bytes and 15 columns. The longest line counts, not the last,
            // because a shorter one drawn later would leave the tail of a longer one standing.
            longest = std::max(longest, shown.substr(at + 1, end - at - 1).size() - 2); // á, é
        }
        EXPECT_EQ(blanks.size(), longest) << "the erase covers the line";
    }
    {
        ErrorTerminal terminal;
        const ProgramRun run = runWithSlowInput(dir, {"-q", "--format=csv", "west.txt", "-"},
                                                trickle(), 250ms, terminal.slave());
        EXPECT_TRUE(run.output.starts_with(list));
        EXPECT_EQ(terminal.written(), "") << "none with --quiet";
    }
    // No `errorFd` here, so standard error is an ordinary file and the line must not be drawn even
    // without --quiet.
    const ProgramRun toFile =
        runWithSlowInput(dir, {"--format=csv", "west.txt", "-"}, trickle(), 250ms);
    EXPECT_TRUE(toFile.output.starts_with(list));
    EXPECT_EQ(toFile.errors, "") << "none when standard error is a file";
}

// Standard output the same terminal: the line's erase comes before the reports' first byte,
// which then start at the row's first column over blanks, in every form.
TEST_F(BatchRunTest, ProgressLineIsErasedBeforeTheReportsOnTheSameTerminal) {
    for (const char* format : {"--format=text", "--format=csv", "--format=json"}) {
        SCOPED_TRACE(format);
        ErrorTerminal terminal;
        ASSERT_GE(terminal.slave(), 0);
        const ProgramRun run = runWithSlowInput(dir, {format, "west.txt", "-"}, trickle(), 250ms,
                                                terminal.slave(), terminal.slave());
        EXPECT_EQ(run.end.exitCode, 0);
        const std::string shown = terminal.written();
        const std::size_t line = shown.rfind(" MB/s");
        ASSERT_NE(line, std::string::npos) << testing::PrintToString(shown);
        const std::size_t erase = shown.find("\r", line);
        ASSERT_NE(erase, std::string::npos);
        const std::size_t erased = shown.find_first_not_of(' ', erase + 1);
        ASSERT_NE(erased, std::string::npos);
        EXPECT_EQ(shown[erased], '\r') << "blanks, then back to the row's start";
        const std::size_t reports = shown.find_first_of("\r\n{Ac", erased + 1);
        EXPECT_EQ(reports, erased + 1) << testing::PrintToString(shown.substr(line));
        EXPECT_GT(shown.find("Abony", erased), erased) << "the reports after the erase";
        EXPECT_EQ(shown.find("Abony"), shown.find("Abony", erased)) << "and none before it";
    }
}

TEST_F(BatchRunTest, StandardInputIsNotReadForAnswers) {
    // A FIFO whose writer stays open: a read would wait for ever.
    const std::filesystem::path fifo = dir.path() / "never";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing because, on Linux, that returns at once, whereas opening for
    // writing alone would wait for a reader. Held open, it also lets the program open its end
    // without waiting and never see an end of input.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"west.txt"},
                                                 {"--format=csv", "west.txt"},
                                                 {"--format=json", "nowhere.txt"},
                                                 {"--help"}}) {
        // The limit of 20 seconds turns a program stuck on a read into a failure instead of a
        // hanging test.
        const ProgramRun run =
            support::runWithArguments(TALLY_BIN, args, dir, "", fifo, std::chrono::seconds(20));
        EXPECT_FALSE(run.end.timedOut) << args.front();
        // Ending in time is not enough: the run must also have done its work. Even nowhere.txt
        // alone still yields a json document.
        EXPECT_FALSE(run.output.empty()) << args.front();
    }
    ::close(writer);
}

// Every write to /dev/full fails for lack of space. Short outputs such as --version's count as
// well: if the program buffers them, the failure shows only when they are flushed, and it must
// still reach the exit code.
TEST_F(BatchRunTest, UnwritableOutputEndsWithExitCode2) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--format=csv", "west.txt"},
          {"--format=json", "west.txt"},
          {"--help"},
          {"--version"}}) {
        const std::string in = dir.write(".input", "");
        support::Started s = support::start(TALLY_BIN, dir.path(), in, "/dev/full",
                                            dir.path() / ".errors", {}, args);
        const support::Finished end = support::finish(s, std::chrono::seconds(60));
        EXPECT_EQ(end.exitCode, 2) << args.front();
        EXPECT_TRUE(dir.read(".errors").starts_with("tally: ")) << args.front();
    }
}

// The text reports read back: the list's lines, the totals and the maxima.
struct Row {
    std::string city;
    std::int64_t loki;
    std::int64_t livi;
    // Compares city and both counts. EXPECT_EQ uses it on single rows and on whole vectors, where
    // the order of the rows counts too.
    friend bool operator==(const Row&, const Row&) = default;
};
// GoogleTest finds this by the argument's namespace and prints rows with it when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << '"' << r.city << "\" " << r.loki << " / " << r.livi;
}
struct Reports {
    std::vector<Row> list;
    std::int64_t lokiTotal = 0;
    std::int64_t liviTotal = 0;
    Row lokiMost; // city and count, in loki
    Row liviMost; // city and count, in livi
};

// Strict about the end: "a\nb\n" gives a and b, while "a\nb" gives only a and fails the check
// below. An empty text gives no lines and passes.
std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
        lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "the last line is not ended";
    return lines;
}

std::string after(const std::string& line, const std::string& prefix) {
    EXPECT_TRUE(line.starts_with(prefix)) << line;
    // With a line shorter than the prefix, substr would throw; the minimum makes it return an
    // empty string after the failure has been recorded.
    return line.substr(std::min(prefix.size(), line.size()));
}

// Tells the lines apart by how they begin, so their order does not matter; titles match no branch
// and are skipped.
Reports readText(const std::string& output) {
    Reports r;
    const std::vector<std::string> lines = linesOf(output, "\n");
    const std::string place = kWhere + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(" ")) {
            // " CITY: LOKI / LIVI"; the cities of these tests hold no ": ".
            const std::size_t colon = line.rfind(": ");
            const std::size_t slash = line.rfind(" / ");
            // For " Pecs: 10 / 20" the colon is at 5 and the slash mark at 9: four characters from
            // 1 give Pecs, two from 7 give 10, and the rest from 12 is 20.
            r.list.push_back({line.substr(1, colon - 1),
                              std::stoll(line.substr(colon + 2, slash - colon - 2)),
                              std::stoll(line.substr(slash + 3))});
        } else if (line.starts_with(kLokiTotal)) {
            r.lokiTotal = std::stoll(after(line, kLokiTotal));
        } else if (line.starts_with(kLiviTotal)) {
            r.liviTotal = std::stoll(after(line, kLiviTotal));
        } else if (line.starts_with(kLokiMost) || line.starts_with(kLiviMost)) {
            const std::string rest =
                after(line, line.starts_with(kLokiMost) ? kLokiMost : kLiviMost);
            const std::size_t at = rest.find(place);
            Row& most = line.starts_with(kLokiMost) ? r.lokiMost : r.liviMost;
            // The count goes into `loki` for both sides and `livi` stays 0. The json maxima are
            // built into rows the same way, so the two have to change together.
            most = {rest.substr(at + place.size()), std::stoll(rest.substr(0, at)), 0};
        }
    }
    return r;
}

TEST_F(BatchRunTest, CsvAndJsonHoldWhatTheTextReportsShow) {
    // Names that need quoting and escaping, a control byte, code page 852, and a city
    // at the maxima that is not the first in the list.
    dir.write("odd.txt", "5 2147483647 Kis, Nagy\n7 8 a \"b\" c\n9 3400 Back\\slash\n"
                         "2147483647 9 Tab\there\n1 1 \x8E"
                         "rd\n2147483647 0 Zala\n");
    // The missing file in the middle shows that one failure leaves the reports of the others whole
    // in each form.
    const std::vector<std::string> files = {"west.txt", "odd.txt", "nowhere.txt", "east.txt"};
    auto with = [&](const char* format) {
        std::vector<std::string> args = {"--format", format};
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun run = batch(args);
        EXPECT_EQ(run.end.exitCode, 1) << format << ": the missing file";
        EXPECT_EQ(run.errors, "tally: nowhere.txt" + kMissing + "\n") << format;
        return run.output;
    };
    const Reports text = readText(with("text"));
    // 3 rows of west.txt, 6 of odd.txt and 3 of east.txt. Merging the two Pecs rows would give 11.
    ASSERT_EQ(text.list.size(), 12u);

    std::string why;
    const auto read = oracle::readCsv(with("csv"), why);
    ASSERT_TRUE(read) << why;
    const auto& csv = *read;
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], (std::vector<std::string>{"city", "loki", "liverpool"}));
    std::vector<Row> csvRows;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        // An unquoted comma in "Kis, Nagy" would show up here as a fourth field.
        ASSERT_EQ(csv[i].size(), 3u) << i;
        csvRows.push_back({csv[i][0], std::stoll(csv[i][1]), std::stoll(csv[i][2])});
    }
    EXPECT_EQ(csvRows, text.list);

    oracle::JsonReader reader;
    const std::optional<oracle::Json> document = reader.read(with("json"));
    ASSERT_TRUE(document) << reader.error();
    // A member's value, a string's text, an integer's value.
    const auto at = [](const oracle::Json& j, std::string_view name) -> const oracle::Json& {
        // Static because a reference to it is returned: a missing member is recorded as a failure
        // and the test goes on with an empty value.
        static const oracle::Json none;
        const oracle::Json* m = j.member(name);
        EXPECT_NE(m, nullptr) << "no member " << name;
        return m != nullptr ? *m : none;
    };
    const auto integer = [](const oracle::Json& j) {
        EXPECT_TRUE(j.isInteger) << j.text;
        return j.integer;
    };
    const oracle::Json& json = *document;
    EXPECT_EQ(json.names, (std::vector<std::string>{"list", "totals", "maxima"}));
    std::vector<Row> jsonRows;
    for (const oracle::Json& e : at(json, "list").items) {
        EXPECT_EQ(e.names, (std::vector<std::string>{"city", "loki", "liverpool"}));
        jsonRows.push_back(
            {at(e, "city").text, integer(at(e, "loki")), integer(at(e, "liverpool"))});
    }
    EXPECT_EQ(jsonRows, text.list);
    EXPECT_EQ(integer(at(at(json, "totals"), "loki")), text.lokiTotal);
    EXPECT_EQ(integer(at(at(json, "totals"), "liverpool")), text.liviTotal);
    // The sums are 4294970937 and 2147490888, both above 2147483647, so a 32-bit total could not
    // hold either.
    EXPECT_GT(text.lokiTotal, INT32_MAX) << "the totals go beyond 32 bits";
    const oracle::Json& most = at(json, "maxima");
    for (const auto& [side, expected] :
         {std::pair{"loki", text.lokiMost}, std::pair{"liverpool", text.liviMost}}) {
        const oracle::Json& m = at(most, side);
        EXPECT_EQ((Row{at(m, "city").text, integer(at(m, "count")), 0}), expected) << side;
    }
    // Zala has the same 2147483647 but comes later in the file and in the list.
    EXPECT_EQ(text.lokiMost.city, "Tab\u25cbhere") << "the first of the equal maxima";
    EXPECT_EQ(text.liviMost.city, "Kis, Nagy");
}

TEST_F(BatchRunTest, EmptyListInEveryForm) {
    struct Case {
        const char* format;
        std::string output;
    };
    // With no records the text form keeps its three titles without lines beneath them, csv its
    // header, and json its full set of members with zeros and empty names, so a reader of the json
    // need not expect missing ones.
    const Case cases[] = {
        {"text", kListTitle + kTotalsTitle + kMaximaTitle},
        {"csv", "city,loki,liverpool\r\n"},
        {"json", "{\n  \"list\": [],\n  \"totals\": {\"loki\": 0, \"liverpool\": 0},\n"
                 "  \"maxima\": {\n    \"loki\": {\"count\": 0, \"city\": \"\"},\n"
                 "    \"liverpool\": {\"count\": 0, \"city\": \"\"}\n  }\n}\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = batch({"--format", c.format, "empty.txt"});
        EXPECT_EQ(run.end.exitCode, 0) << c.format << ": an empty file is no error";
        EXPECT_EQ(run.output, c.output) << c.format;
        EXPECT_EQ(run.errors, "tally: empty.txt" + kNoData + "\n") << c.format;
    }
}

} // namespace
