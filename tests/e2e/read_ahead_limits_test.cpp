// Batch mode's outcome is the same for any number of read-ahead threads under the limits a
// run may meet: a closed standard input, few descriptors, a memory limit near what the
// threads take, a single processor, files whose size reads 0. Each row runs the real
// program with 0, 1 and 2 threads (TALLY_READ_AHEAD_THREADS) and compares its standard
// output, its standard error and its exit code with the row's expected outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/program_run.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The sanitizers' shadow memory fits no limit of the address space here, and the build with
// AddressSanitizer has UBSan too, whose checks take descriptors of their own: a pipe to try
// whether memory can be read, for each thread that checks a type at once (the three that
// put the list's rows together start together), six at most. A limit of four leaves none
// for them, and eight only two: there it is four more.
constexpr bool kSanitized = support::kSanitized;
constexpr bool kUndefinedBehaviourChecked = support::kAddressSanitized;

struct Outcome {
    std::string output;
    std::string errors;
    int exitCode = -1;
    bool timedOut = false;
};

std::string shown(const Outcome& o) {
    return "exit " + std::to_string(o.exitCode) + (o.timedOut ? " (timed out)" : "") + ", " +
           std::to_string(o.output.size()) + " bytes out, errors: " + o.errors.substr(0, 300);
}

void expectSame(const Outcome& got, const Outcome& expected, const std::string& what) {
    EXPECT_EQ(got.exitCode, expected.exitCode) << what << ": " << shown(got);
    EXPECT_EQ(got.timedOut, expected.timedOut) << what << ": " << shown(got);
    EXPECT_EQ(got.errors, expected.errors) << what;
    EXPECT_TRUE(got.output == expected.output) << what << ": " << shown(got);
}

class ReadAheadLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("one.txt", "1 1 One\n");
        dir.write("two.txt", "2 2 Two\n");
        // Short files, one record each, as counts arrive one file per polling station.
        for (int i = 0; i < 600; ++i) {
            many.push_back("many/f" + std::to_string(i) + ".txt");
            dir.write(many.back(), std::to_string(i) + " 1 C" + std::to_string(i % 97) + "\n");
        }
        std::string large;
        while (large.size() <= (1 << 20)) large += std::to_string(large.size()) + " 3 Large\n";
        dir.write("large.txt", large);
        dir.write(".empty", "");
    }
    // The program with `threads` read-ahead threads (-1: as it chooses), standard input
    // closed or an empty file.
    Outcome run(const std::vector<std::string>& args, int threads, support::Setup setup = {},
                bool inputClosed = false, std::chrono::seconds deadline = 60s) {
        setup.args = args;
        if (threads >= 0)
            setup.environment.push_back("TALLY_READ_AHEAD_THREADS=" + std::to_string(threads));
        const int in = inputClosed ? support::kClosed
                                   : ::open((dir.path() / ".empty").c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            ::open((dir.path() / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err =
            ::open((dir.path() / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        support::Started s = support::startWith(TALLY_BIN, dir.path(), in, out, err, setup);
        for (const int fd : {in, out, err})
            if (fd >= 0) ::close(fd);
        const support::Finished end = support::finish(s, deadline);
        return {dir.read(".out"), dir.read(".err"), end.exited ? end.exitCode : -1, end.timedOut};
    }
    std::vector<std::string> withMany(std::vector<std::string> args) const {
        args.insert(args.end(), many.begin(), many.end());
        return args;
    }

    TempDir dir;
    std::vector<std::string> many;
};

constexpr int kThreads[] = {0, 1, 2};

TEST_F(ReadAheadLimitsTest, SameOutcomeForAnyNumberOfThreads) {
    // A closed standard input: "-" is the read error it is without threads, whatever file
    // a thread opens (on the lowest free descriptor), every time.
    {
        const std::vector<std::string> args =
            withMany({"--format", "csv", "one.txt", "two.txt", "-"});
        const Outcome expected{"", "tally: -:1: olvas\u00e1si hiba: Bad file descriptor\n", 1};
        for (const int threads : kThreads) {
            for (int i = 0; i < 20; ++i)
                expectSame(run(args, threads, {}, true), expected,
                           "standard input closed, " + std::to_string(threads) + " threads, run " +
                               std::to_string(i));
        }
    }
    // Few descriptors (ulimit -n): a thread that finds none leaves its file to the merge,
    // and the merge's own open never fails because a thread holds one.
    const std::vector<std::string> args =
        withMany({"--format", "csv", "one.txt", "large.txt", "nowhere.txt", "two.txt"});
    const Outcome plain = run(args, 0);
    ASSERT_EQ(plain.exitCode, 1) << "the missing file";
    ASSERT_EQ(plain.errors,
              "tally: nowhere.txt <--\u00fcres vagy nem l\u00e9tez\u0151 f\u00e1jl! (No such "
              "file or directory)\n");
    for (const long long descriptors : {4, 8}) {
        if (kUndefinedBehaviourChecked && descriptors < 8) {
            std::printf("ulimit -n %lld left out: UBSan needs descriptors too\n", descriptors);
            continue;
        }
        support::Setup setup;
        setup.openFilesLimit = descriptors + (kUndefinedBehaviourChecked ? 4 : 0);
        for (const int threads : kThreads) {
            for (int i = 0; i < 3; ++i)
                expectSame(run(args, threads, setup), plain,
                           "ulimit -n " + std::to_string(setup.openFilesLimit) + ", " +
                               std::to_string(threads) + " threads, run " + std::to_string(i));
        }
    }
    // One processor allowed: with as many threads as any machine would choose, and as the
    // program chooses (none).
    {
        support::Setup setup;
        setup.processors = {support::allowedProcessors().front()};
        for (const int threads : {-1, 0, 1, 2})
            expectSame(run(args, threads, setup), plain,
                       "one processor, " + std::to_string(threads) + " threads");
    }
    // A file whose size reads 0 but that holds bytes is read in its turn, as without
    // threads: the memory map of the process reads for ever (it is killed after 2 s; read
    // ahead, a one-byte read failed at once), the kernel's symbols past the limit of a
    // file read ahead.
    struct stat info {};
    if (::stat("/proc/self/pagemap", &info) == 0 && info.st_size == 0) {
        const Outcome endless{"", "", -1, true};
        for (const int threads : kThreads)
            expectSame(run({"one.txt", "/proc/self/pagemap", "two.txt"}, threads, {}, false, 2s),
                       endless, "/proc/self/pagemap, " + std::to_string(threads) + " threads");
    }
    if (::stat("/proc/kallsyms", &info) == 0 && info.st_size == 0 &&
        ::access("/proc/kallsyms", R_OK) == 0) {
        const std::vector<std::string> symbols = {"--format=csv", "one.txt", "/proc/kallsyms",
                                                  "two.txt"};
        const Outcome inTurn = run(symbols, 0);
        for (const int threads : {1, 2})
            expectSame(run(symbols, threads), inTurn,
                       "/proc/kallsyms, " + std::to_string(threads) + " threads");
    }
}

// A memory limit just above what a run without threads needs: the threads' stacks are
// small and go when nothing is left for them, and they take no heap of their own, so the
// runs with threads merge there too (their two stacks and heaps once took 16 MiB and more
// for the whole run). Below it every run stops for want of memory. Either the threads are
// done before the large file is merged, or they wait through its merge, 512 files ahead of
// it, each of which they took from the heap.
TEST_F(ReadAheadLimitsTest, MemoryLimitJustAboveWhatARunWithoutThreadsNeeds) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit any limit here";
    std::string records;
    char line[64];
    for (long long i = 0; i < 500'000; ++i) {
        const int n = std::snprintf(line, sizeof line, "%lld %lld V%07lld\n", (i * 7919) % 100000,
                                    (i * 104729) % 100000, (i * 15485863) % 1000000);
        records.append(line, static_cast<std::size_t>(n));
    }
    dir.write("votes.txt", records);
    std::vector<std::string> after = {"--format", "csv", "votes.txt"};
    for (int i = 0; i < 600; ++i) {
        after.push_back("after/f" + std::to_string(i) + ".txt");
        dir.write(after.back(), std::to_string(i) + " 1 After" + std::to_string(i % 89) + "\n" +
                                    std::to_string(i) + " 2 Later" + std::to_string(i % 83) + "\n");
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
    } rows[] = {
        {"threads done before the large file", {"--format", "csv", "votes.txt", "one.txt"}},
        {"threads waiting through the large file", after},
    };
    constexpr long long kMiB = 1 << 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome unlimited = run(row.args, 0);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.errors;
        const auto limited = [&](long long limit, int threads) {
            support::Setup setup;
            setup.addressSpaceLimit = limit;
            return run(row.args, threads, setup);
        };
        // The least limit, in whole MiB, at which the run without threads merges.
        long long low = 1, high = 1024;
        ASSERT_EQ(limited(high * kMiB, 0).exitCode, 0);
        while (high - low > 1) {
            const long long middle = (low + high) / 2;
            (limited(middle * kMiB, 0).exitCode == 0 ? high : low) = middle;
        }
        for (const int threads : kThreads) {
            const std::string what =
                std::to_string(threads) + " threads at " + std::to_string(high + 1) + " MiB";
            expectSame(limited((high + 1) * kMiB, threads), unlimited, what);
            const Outcome below = limited((low - 1) * kMiB, threads);
            EXPECT_EQ(below.exitCode, 1) << threads << " threads: " << shown(below);
            EXPECT_EQ(below.output, "") << threads << " threads";
            EXPECT_TRUE(below.errors.starts_with("tally: votes.txt:") &&
                        below.errors.ends_with(": nincs el\u00e9g mem\u00f3ria\n"))
                << threads << " threads: " << below.errors;
        }
    }
}

} // namespace
