// The progress line of batch mode: when it is drawn, what it says, how it is rewritten
// and erased.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tally/progress.h"

using namespace tally;
using namespace std::chrono_literals;

namespace {

// Keeps each write as its own string, so the size of pieces counts the writes.
struct Written : ProgressOutput {
    void put(std::string_view text) override { pieces.emplace_back(text); }
    std::vector<std::string> pieces;
};

TEST(ProgressText, FilesRecordsAndBytesPerSecond) {
    // A megabyte is 1,000,000 bytes and the decimal sign a comma: 96,600,000 bytes in 2 s give
    // 48,3.
    EXPECT_EQ(progressText({2, 5, 1234567, 96'600'000}, 2s),
              "2/5 f\u00e1jl k\u00e9sz, 1234567 rekord, 48,3 MB/s");
    // An elapsed time of zero must give a rate of 0,0, not a division by zero.
    EXPECT_EQ(progressText({0, 1, 0, 0}, 0s), "0/1 f\u00e1jl k\u00e9sz, 0 rekord, 0,0 MB/s");
    EXPECT_EQ(progressText({12, 12, 10'000'000'000, 1'234'500'000}, 500ms),
              "12/12 f\u00e1jl k\u00e9sz, 10000000000 rekord, 2469,0 MB/s");
}

TEST(ProgressLine, AppearsLateChangesRarelyAndIsErasedWithBlanks) {
    const ProgressClock::time_point t0{};
    Written out;
    {
        ProgressLine line(out, t0);
        line.update({0, 3, 10, 1'000'000}, t0 + 100ms);
        line.update({0, 3, 20, 2'000'000}, t0 + 499ms);
        EXPECT_TRUE(out.pieces.empty()) << "nothing in the first half second";

        // The half second is inclusive: 499 ms drew nothing, 500 ms draws. 5,000,000 bytes in 0.5
        // s make the 10,0 below.
        line.update({1, 3, 1000, 5'000'000}, t0 + 500ms);
        const std::string first = "1/3 f\u00e1jl k\u00e9sz, 1000 rekord, 10,0 MB/s"; // 37 cells
        ASSERT_EQ(out.pieces, std::vector<std::string>{"\r" + first});

        line.update({1, 3, 2000, 6'000'000}, t0 + 700ms);
        EXPECT_EQ(out.pieces.size(), 1u) << "a quarter of a second between drawings";

        // A shorter text covers the rest of the longer one.
        line.update({2, 3, 5, 1}, t0 + 750ms);
        const std::string shorter = "2/3 f\u00e1jl k\u00e9sz, 5 rekord, 0,0 MB/s";
        ASSERT_EQ(out.pieces.size(), 2u);
        // 37 cells were drawn and this text has 33, so 4 blanks follow. Cells count, not bytes:
        // each accented letter is two bytes in UTF-8.
        EXPECT_EQ(out.pieces[1], "\r" + shorter + std::string(4, ' '));

        // Erased for a remark, it comes back at the next update.
        line.erase();
        EXPECT_EQ(out.pieces[2], "\r" + std::string(37, ' ') + "\r");
        line.erase();
        EXPECT_EQ(out.pieces.size(), 3u) << "nothing to erase";
        // Only 10 ms after the last drawing, yet drawn: an erased line does not wait out the
        // quarter second.
        line.update({2, 3, 5, 1}, t0 + 760ms);
        EXPECT_EQ(out.pieces.size(), 4u);
    }
    // The fifth piece comes from the destructor at the closing brace, blanking the 33 cells
    // redrawn at 760 ms.
    EXPECT_EQ(out.pieces.size(), 5u) << "erased at the end";
    EXPECT_EQ(out.pieces.back(), "\r" + std::string(33, ' ') + "\r");
}

TEST(ProgressLine, NothingIsWrittenForAShortRun) {
    Written out;
    {
        ProgressLine line(out, ProgressClock::time_point{});
        line.update({1, 1, 5, 50}, ProgressClock::time_point{} + 10ms);
    }
    EXPECT_TRUE(out.pieces.empty());
}

} // namespace
