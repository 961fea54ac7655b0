// The real program under a limit of its address space (ulimit -v), in bands from far too
// little to plenty for the data: a shortage is the file's "nincs elég memória" and exit
// code 1 in every mode, never a crash-like exit, and a named file merges whenever the
// same bytes through a pipe do. Sized from the data, so it does not depend on the machine.
// (The sanitizers reserve far more address space than any limit here leaves.)
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/sanitizers.h"
#include "support/shown_texts.h"

namespace {

constexpr bool kSanitized = support::kSanitized;

constexpr int kRecords = 300'000;
constexpr long long kMiB = 1024 * 1024;

std::string shuffledRecords() {
    std::mt19937 random(3);
    std::string bytes;
    char line[64];
    for (int i = 0; i < kRecords; ++i) {
        const int n = std::snprintf(
            line, sizeof line, "%u %u Varos%06u\r\n", static_cast<unsigned>(random() % 100000),
            static_cast<unsigned>(random() % 100000), static_cast<unsigned>(random() % 200000));
        bytes.append(line, static_cast<std::size_t>(n));
    }
    return bytes;
}

struct Outcome {
    int exitCode;
    std::string errors;
    std::size_t rows;
};

Outcome runLimited(const TempDir& dir, const std::vector<std::string>& args, long long limit,
                   const std::filesystem::path& input) {
    support::Setup setup;
    setup.args = args;
    setup.addressSpaceLimit = limit;
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::open((dir.path() / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err =
        ::open((dir.path() / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    support::Started s = support::startWith(TALLY_BIN, dir.path(), in, out, err, setup);
    ::close(in);
    ::close(out);
    ::close(err);
    const support::Finished end = support::finish(s, std::chrono::seconds(60));
    EXPECT_TRUE(end.exited) << "signal " << end.signal << " at " << limit / kMiB << " MiB";
    const std::string output = dir.read(".out");
    std::size_t lines = 0; // the csv header and a row per record
    for (const char c : output) lines += c == '\n';
    return {end.exitCode, dir.read(".err"), lines == 0 ? 0 : lines - 1};
}

TEST(MemoryLimit, ShortageIsTheStopAndANamedFileMergesWhereItsPipedFormDoes) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit any limit here";
    TempDir dir;
    const std::string bytes = shuffledRecords();
    const std::filesystem::path file = dir.write("votes.txt", bytes);
    const std::filesystem::path empty = dir.write("none.txt", "");
    // From a fraction of what the list needs (about 56 bytes a record) to eight times the
    // file, where room in proportion to the file once crowded the list out.
    const long long listBytes = 56LL * kRecords;
    const long long top = 8LL * static_cast<long long>(bytes.size()) + 16 * kMiB;
    bool someMerged = false, someStopped = false;
    for (long long limit = listBytes / 4; limit <= top; limit += 4 * kMiB) {
        const Outcome named = runLimited(dir, {"--format", "csv", "votes.txt"}, limit, empty);
        const Outcome piped = runLimited(dir, {"--format", "csv", "-"}, limit, file);
        for (const auto& [o, name] : {std::pair{named, "votes.txt"}, std::pair{piped, "-"}}) {
            if (o.exitCode == 0) {
                EXPECT_EQ(o.errors, "") << limit / kMiB << " MiB";
                EXPECT_EQ(o.rows, static_cast<std::size_t>(kRecords)) << limit / kMiB << " MiB";
                someMerged = true;
            } else {
                EXPECT_EQ(o.exitCode, 1) << name << " at " << limit / kMiB << " MiB: " << o.errors;
                // The stop names the record's line, somewhere in the file.
                const std::string head = "tally: " + std::string(name) + ":";
                const std::string tail = ": nincs el\u00e9g mem\u00f3ria\n";
                const bool shape = o.errors.starts_with(head) && o.errors.ends_with(tail) &&
                                   o.errors.size() > head.size() + tail.size();
                EXPECT_TRUE(shape) << limit / kMiB << " MiB: " << o.errors;
                if (shape) {
                    const std::string line =
                        o.errors.substr(head.size(), o.errors.size() - head.size() - tail.size());
                    EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
                    EXPECT_LE(std::stoll(line), kRecords) << limit / kMiB << " MiB";
                    EXPECT_GE(std::stoll(line), 1) << limit / kMiB << " MiB";
                }
                someStopped = true;
            }
        }
        // Where the piped form merges, so does the named file.
        EXPECT_LE(named.exitCode, piped.exitCode) << limit / kMiB << " MiB";
    }
    EXPECT_TRUE(someMerged && someStopped) << "the band holds both ends";

    // The dialogue, piped answers: its message at the file's name, exit code 1.
    const std::filesystem::path answers = dir.write("answers", "votes.txt\nn\n");
    const Outcome dialogue = runLimited(dir, {}, listBytes / 2, answers);
    EXPECT_EQ(dialogue.exitCode, 1) << dialogue.errors;
    EXPECT_NE(dir.read(".out").find("votes.txt: nincs el\u00e9g mem\u00f3ria"), std::string::npos)
        << dir.read(".out");
}

} // namespace
