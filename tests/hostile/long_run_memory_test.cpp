// A run over 1,000,000 records with the sanitizers watching the real program: no
// invalid access, and at the end no lost block (the list's nodes stay reachable from
// the one list until the process ends; LeakSanitizer checks that at exit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/shown_texts.h"

namespace {

constexpr int kRecords = 1'000'000;

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Records 0..count-1 as "loki 1 Cnnnnnnn"; `step` (coprime with the count) shuffles the
// names, 1 keeps them ascending.
void writeRecords(const std::filesystem::path& file, int first, int count, long long step) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 20);
    char line[40];
    for (int i = 0; i < count; ++i) {
        const long long n = first + (i * step) % count;
        const int len = std::snprintf(line, sizeof line, "%lld 1 C%07lld\n", n % 1000, n);
        bytes.append(line, static_cast<std::size_t>(len));
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(LongRunMemory, MillionRecordsWithoutInvalidAccessOrLostBlock) {
    TempDir dir;
    // Half in name order (the forward merge), half shuffled (the sorted path) and
    // interleaving with the first half's names.
    writeRecords(dir.path() / "ascending.txt", 0, kRecords / 2, 1);
    writeRecords(dir.path() / "shuffled.txt", kRecords / 2, kRecords / 2, 7919);

    const auto started = std::chrono::steady_clock::now();
    const support::ProgramRun r =
        support::runProgram(TALLY_BIN, dir, "ascending.txt\ni\nshuffled.txt\nn\n",
                            {"ASAN_OPTIONS=detect_leaks=1:exitcode=97:halt_on_error=1",
                             "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"},
                            std::chrono::seconds(300));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d records: %.1f s, peak resident set %ld kB\n", kRecords, seconds,
                r.end.peakRssKb);

    ASSERT_FALSE(r.end.timedOut);
    ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
    EXPECT_EQ(r.end.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, ""); // a sanitizer report (leak or access) would stand here
    EXPECT_EQ(countOf(r.output, " / "), kRecords);
    EXPECT_NE(r.output.find(shown::kLiviTotal + "1000000\n"), std::string::npos);
    EXPECT_NE(r.output.find(" C0000000: 0 / 1\n C0000001: 1 / 1\n"), std::string::npos);
    EXPECT_NE(r.output.find(" C0999999: 999 / 1\n"), std::string::npos);
}

} // namespace
