// The real program with a command line: options and their errors, batch mode's reports
// against the dialogue's for the same files, its exit codes and standard error, and the
// csv and json forms read back and checked against the text reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using support::ProgramRun;

using namespace shown::stream;              // the texts as the stream shows them
const std::string kRemark = shown::kRemark; // on standard error: no line feed of its own
using shown::kLiviMost, shown::kLiviTotal, shown::kLokiMost, shown::kLokiTotal, shown::kReadError,
    shown::kWhere;
const std::string kUsageLine = "Haszn\u00e1lat: tally [KAPCSOL\u00d3]... F\u00c1JL...\n";

class BatchRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Code page 852 with CR LF (\x8B is o with double acute), UTF-8 with LF, names
        // in both files, out of order, and equal maxima.
        dir.write("west.txt", "150 95 Gy\x8Br\r\n10 20 Pecs\r\n3400 1 Abony\r\n");
        dir.write("east.txt", "60 3400 Eger\n5 7 Pecs\n-4 300 Z\xc3\xa1hony\n");
        dir.write("empty.txt", "\r\n \n");
        dir.write("bad.txt", "1 2 Ok\n1x 2 Bad\n");
    }
    ProgramRun batch(const std::vector<std::string>& args, const std::string& input = "") {
        return support::runWithArguments(TALLY_BIN, args, dir, input);
    }
    ProgramRun dialogue(const std::string& answers) {
        return support::runProgram(TALLY_BIN, dir, answers);
    }
    TempDir dir;
};

// What the dialogue writes from the first report title on.
std::string reportPart(const std::string& dialogueOutput) {
    const std::size_t at = dialogueOutput.rfind(kQuestion);
    return at == std::string::npos ? "" : dialogueOutput.substr(at + kQuestion.size());
}

TEST_F(BatchRunTest, ReportsAreTheDialoguesForTheSameFiles) {
    struct Case {
        const char* what;
        std::string answers; // the dialogue's
        std::vector<std::string> files;
        std::string standardInput; // for batch mode's "-"
        int batchExitCode;
        std::string errors;
    };
    const std::string records = "7 7 Baja\n1 1 Abony\n";
    const Case cases[] = {
        {"two files", "west.txt\ni\neast.txt\nn\n", {"west.txt", "east.txt"}, "", 0, ""},
        {"a missing and an empty file between them",
         "west.txt\ni\nnowhere.txt\ni\nempty.txt\ni\neast.txt\nn\n",
         {"west.txt", "nowhere.txt", "empty.txt", "east.txt"},
         "",
         1,
         "tally: nowhere.txt" + kRemark + "\ntally: empty.txt" + kRemark + "\n"},
        {"standard input last", "east.txt\ni\n\n" + records, {"east.txt", "-"}, records, 0, ""},
        {"nothing but a missing file",
         "nowhere.txt\nn\n",
         {"nowhere.txt"},
         "",
         1,
         "tally: nowhere.txt" + kRemark + "\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun asked = dialogue(c.answers);
        ASSERT_EQ(asked.end.exitCode, 0) << c.what;
        const std::string expected = reportPart(asked.output);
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
        // After "--" an option's name is a file's.
        {{"--", "--help"},
         1,
         kListTitle + kTotalsTitle + kMaximaTitle,
         "tally: --help" + kRemark + "\n",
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
        EXPECT_EQ(run.errors, c.errorFirst + (c.usageAfterwards ? kUsageLine : "")) << what;
    }
}

TEST_F(BatchRunTest, ReadErrorWritesTheNameOnStandardErrorAndNothingElse) {
    const ProgramRun run = batch({"west.txt", "bad.txt", "east.txt"});
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tally: bad.txt" + kReadError + "\n");
    for (const char* format : {"csv", "json"}) {
        const ProgramRun formatted = batch({"--format", format, "bad.txt"});
        EXPECT_EQ(formatted.end.exitCode, 1) << format;
        EXPECT_EQ(formatted.output, "") << format;
    }
}

TEST_F(BatchRunTest, FailingReadOfStandardInputIsAReadError) {
    // A folder as standard input: it opens, but every read fails.
    const ProgramRun run =
        support::runWithArguments(TALLY_BIN, {"west.txt", "-"}, dir, "", dir.path());
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "tally: -" + kReadError + "\n");
}

TEST_F(BatchRunTest, StandardInputIsNotReadForAnswers) {
    // A FIFO whose writer stays open: a read would wait for ever.
    const std::filesystem::path fifo = dir.path() / "never";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"west.txt"},
                                                 {"--format=csv", "west.txt"},
                                                 {"--format=json", "nowhere.txt"},
                                                 {"--help"}}) {
        const ProgramRun run =
            support::runWithArguments(TALLY_BIN, args, dir, "", fifo, std::chrono::seconds(20));
        EXPECT_FALSE(run.end.timedOut) << args.front();
        EXPECT_FALSE(run.output.empty()) << args.front();
    }
    ::close(writer);
}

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
    friend bool operator==(const Row&, const Row&) = default;
};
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
    return line.substr(std::min(prefix.size(), line.size()));
}

Reports readText(const std::string& output) {
    Reports r;
    const std::vector<std::string> lines = linesOf(output, "\n");
    const std::string place = kWhere + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(" ")) {
            // " CITY: LOKI / LIVI"; the cities of these tests hold no ": ".
            const std::size_t colon = line.rfind(": ");
            const std::size_t slash = line.rfind(" / ");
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
            most = {rest.substr(at + place.size()), std::stoll(rest.substr(0, at)), 0};
        }
    }
    return r;
}

// RFC 4180: fields in quotes may hold commas, quotes (doubled) and line breaks.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = records.back().back();
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            EXPECT_TRUE(field.empty()) << "a quote inside an unquoted field";
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r') {
            EXPECT_EQ(text.substr(i, 2), "\r\n") << "a record ends with CR LF";
            ++i;
            records.emplace_back(1);
        } else {
            EXPECT_NE(c, '\n') << "a bare line feed";
            field += c;
        }
    }
    EXPECT_FALSE(quoted);
    EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "the last record is not ended";
    records.pop_back();
    return records;
}

// Just enough JSON: objects, arrays, strings with escapes, integers.
struct Json {
    enum class Kind { Object, Array, String, Number } kind = Kind::Number;
    std::map<std::string, Json> object;
    std::vector<std::string> keys; // in the order written
    std::vector<Json> array;
    std::string string;
    std::int64_t number = 0;
    const Json& operator[](const std::string& key) const {
        static const Json none;
        const auto it = object.find(key);
        EXPECT_NE(it, object.end()) << "no key " << key;
        return it == object.end() ? none : it->second;
    }
};

class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    Json document() {
        Json j = value();
        blanks();
        EXPECT_EQ(pos_, s_.size()) << "text after the value";
        return j;
    }

  private:
    void blanks() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        blanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) { EXPECT_TRUE(take(c)) << "expected " << c << " at " << pos_; }
    Json value() {
        Json j;
        blanks();
        if (pos_ >= s_.size()) {
            ADD_FAILURE() << "the text ends early";
            return j;
        }
        if (take('{')) {
            j.kind = Json::Kind::Object;
            if (take('}')) return j;
            do {
                blanks();
                const std::string key = value().string;
                expect(':');
                j.keys.push_back(key);
                j.object[key] = value();
            } while (take(','));
            expect('}');
        } else if (take('[')) {
            j.kind = Json::Kind::Array;
            if (take(']')) return j;
            do j.array.push_back(value());
            while (take(','));
            expect(']');
        } else if (s_[pos_] == '"') {
            j.kind = Json::Kind::String;
            j.string = string();
        } else {
            std::size_t used = 0;
            j.number = std::stoll(s_.substr(pos_), &used);
            pos_ += used;
        }
        return j;
    }
    std::string string() {
        std::string out;
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            const char c = s_[pos_++];
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character";
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = s_[pos_++];
            if (e == 'u') {
                const unsigned code = std::stoul(s_.substr(pos_, 4), nullptr, 16);
                EXPECT_LT(code, 0x80u) << "only controls are escaped here";
                out += static_cast<char>(code);
                pos_ += 4;
            } else {
                EXPECT_TRUE(e == '"' || e == '\\' || e == '/') << e;
                out += e;
            }
        }
        ++pos_;
        return out;
    }
    const std::string& s_;
    std::size_t pos_ = 0;
};

TEST_F(BatchRunTest, CsvAndJsonHoldWhatTheTextReportsShow) {
    // Names that need quoting and escaping, a control byte, code page 852, and a city
    // at the maxima that is not the first in the list.
    dir.write("odd.txt", "5 2147483647 Kis, Nagy\n7 8 a \"b\" c\n9 3400 Back\\slash\n"
                         "2147483647 9 Tab\there\n1 1 \x8E"
                         "rd\n2147483647 0 Zala\n");
    const std::vector<std::string> files = {"west.txt", "odd.txt", "nowhere.txt", "east.txt"};
    auto with = [&](const char* format) {
        std::vector<std::string> args = {"--format", format};
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun run = batch(args);
        EXPECT_EQ(run.end.exitCode, 1) << format << ": the missing file";
        EXPECT_EQ(run.errors, "tally: nowhere.txt" + kRemark + "\n") << format;
        return run.output;
    };
    const Reports text = readText(with("text"));
    ASSERT_EQ(text.list.size(), 12u);

    const auto csv = readCsv(with("csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], (std::vector<std::string>{"city", "loki", "liverpool"}));
    std::vector<Row> csvRows;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        ASSERT_EQ(csv[i].size(), 3u) << i;
        csvRows.push_back({csv[i][0], std::stoll(csv[i][1]), std::stoll(csv[i][2])});
    }
    EXPECT_EQ(csvRows, text.list);

    const Json json = JsonReader(with("json")).document();
    EXPECT_EQ(json.keys, (std::vector<std::string>{"list", "totals", "maxima"}));
    std::vector<Row> jsonRows;
    for (const Json& e : json["list"].array) {
        EXPECT_EQ(e.keys, (std::vector<std::string>{"city", "loki", "liverpool"}));
        jsonRows.push_back({e["city"].string, e["loki"].number, e["liverpool"].number});
    }
    EXPECT_EQ(jsonRows, text.list);
    EXPECT_EQ(json["totals"]["loki"].number, text.lokiTotal);
    EXPECT_EQ(json["totals"]["liverpool"].number, text.liviTotal);
    EXPECT_GT(text.lokiTotal, INT32_MAX) << "the totals go beyond 32 bits";
    const Json& most = json["maxima"];
    EXPECT_EQ((Row{most["loki"]["city"].string, most["loki"]["count"].number, 0}), text.lokiMost);
    EXPECT_EQ((Row{most["liverpool"]["city"].string, most["liverpool"]["count"].number, 0}),
              text.liviMost);
    EXPECT_EQ(text.lokiMost.city, "Tab\u25cbhere") << "the first of the equal maxima";
    EXPECT_EQ(text.liviMost.city, "Kis, Nagy");
}

TEST_F(BatchRunTest, EmptyListInEveryForm) {
    struct Case {
        const char* format;
        std::string output;
    };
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
        EXPECT_EQ(run.errors, "tally: empty.txt" + kRemark + "\n") << c.format;
    }
}

} // namespace
