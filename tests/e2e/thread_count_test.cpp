// The program's outcome never depends on the number of threads it may use: with 1, 2, 3
// and 5 processors allowed (0, 1, 2 and 4 threads besides its own, to read large files in
// parts and put the list's lines together), the same standard output, messages and exit
// code, in batch mode's three forms and in stream mode. Where the machine allows fewer
// processors, those it allows are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/program_run.h"
#include "support/random_lines.h"
#include "support/temp_dir.h"

namespace {

// Lines "LOKI LIVI NAME" over names with code page 852 accents or in UTF-8, sorted,
// shuffled or descending: past the size a file is read in parts from (4 MiB).
std::string dataFile(std::mt19937& random, const char* order, bool utf8, int records) {
    std::vector<std::string> names;
    // Some with what the forms quote or escape, and a control byte.
    for (int i = 0; i < 2000; ++i)
        names.push_back(" V" + std::to_string(100000 + random() % 900000) +
                        (i % 4 == 0 ? (utf8 ? "\xC5\x91s" : "\x8Bs") : "d") +
                        (i % 50 == 0 ? "\"q,b\\\x01" : ""));
    std::sort(names.begin(), names.end());
    return support::randomLines(random, records, names, order);
}

struct Outcome {
    std::string output;
    std::string errors;
    int exitCode = -1;
};

Outcome run(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
            const std::vector<int>& processors) {
    dir.write("in.txt", input);
    support::Setup setup;
    setup.args = args;
    setup.processors = processors;
    const int in = ::open((dir.path() / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::open((dir.path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err =
        ::open((dir.path() / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    support::Started s = support::startWith(TALLY_BIN, dir.path(), in, out, err, setup);
    ::close(in);
    ::close(out);
    ::close(err);
    const support::Finished end = support::finish(s, std::chrono::seconds(300));
    EXPECT_TRUE(end.exited);
    return {dir.read("out.txt"), dir.read("err.txt"), end.exitCode};
}

TEST(ThreadCount, SameOutputMessagesAndExitCodeForAnyNumberOfThreads) {
    const std::vector<int> allowed = support::allowedProcessors();
    ASSERT_FALSE(allowed.empty());
    TempDir dir;
    std::mt19937 random(31);
    dir.write("sorted.txt", dataFile(random, "sorted", false, 160000));
    dir.write("shuffled.txt", dataFile(random, "shuffled", false, 160000));
    dir.write("descending.txt", dataFile(random, "descending", false, 160000));
    // UTF-8 up to a code page 852 name in its last line.
    dir.write("late.txt", dataFile(random, "sorted", true, 160000) + "1 2 \xA0late\r\n");
    std::string bad = dataFile(random, "sorted", false, 160000);
    bad.insert(bad.find('\n', bad.size() * 4 / 5) + 1, "12 x9 Bad\r\n");
    dir.write("bad.txt", bad);
    dir.write("small.txt", "5 6 Small\r\n7 8 \x8B\x8B\r\n");

    const std::vector<std::string> files = {"sorted.txt",   "small.txt",      "missing.txt",
                                            "shuffled.txt", "descending.txt", "late.txt"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
    };
    std::vector<Case> cases;
    std::vector<std::string> text = {"--format", "text"};
    text.insert(text.end(), files.begin(), files.end());
    cases.push_back({"text", text, ""});
    for (const char* form : {"csv", "json"})
        cases.push_back({form, {"--format", form, "late.txt", "shuffled.txt"}, ""});
    cases.push_back({"stopped", {"sorted.txt", "bad.txt", "late.txt"}, ""});
    cases.push_back({"stream mode", {}, "descending.txt\ni\nlate.txt\nn\n\n\n\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome alone = run(dir, c.args, c.input, {allowed.front()});
        EXPECT_GT(alone.output.size(), 1000u);
        for (const std::size_t count : {2u, 3u, 5u}) {
            if (count > allowed.size()) break;
            SCOPED_TRACE(std::to_string(count) + " processors");
            const Outcome threaded =
                run(dir, c.args, c.input,
                    std::vector<int>(allowed.begin(), allowed.begin() + static_cast<long>(count)));
            EXPECT_EQ(threaded.exitCode, alone.exitCode);
            EXPECT_EQ(threaded.errors, alone.errors);
            EXPECT_EQ(threaded.output.size(), alone.output.size());
            EXPECT_TRUE(threaded.output == alone.output) << "the output differs";
        }
    }
}

} // namespace
