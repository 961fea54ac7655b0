// The progress line of batch mode: when it is drawn, what it says, how it is rewritten
// and erased.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tally/progress.h"

using namespace tally;
using namespace std::chrono_literals;

namespace {

struct Written : ProgressOutput {
    void put(std::string_view text, std::size_t) override { pieces.emplace_back(text); }
    std::vector<std::string> pieces;
};

// A terminal of some width, which the run may lose to the shell, and on which standard
// input may be typed; a stop may take the line away.
struct Terminal : Written {
    std::size_t width() override { return columns; }
    bool mayDraw() override { return foreground; }
    bool isStandardInput() override { return typedHere; }
    bool takeGone() override { return std::exchange(gone, false); }
    std::size_t columns = 80;
    bool foreground = true;
    bool typedHere = false;
    bool gone = false;
};

// The characters of a piece between its carriage returns.
std::size_t cellsOf(const std::string& piece) {
    std::size_t n = 0;
    for (char c : piece) n += c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const ProgressClock::time_point t0{};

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
    Written out;
    {
        ProgressLine line(out, t0);
        line.update({0, 3, 10, 1'000'000}, t0 + 100ms);
        line.update({0, 3, 20, 2'000'000}, t0 + 499ms);
        EXPECT_TRUE(out.pieces.empty()) << "nothing in the first half second";

        line.update({1, 3, 1000, 5'000'000}, t0 + 500ms);
        const std::string first = "1/3 f\u00e1jl k\u00e9sz, 1000 rekord, 10,0 MB/s"; // 37 cells
        ASSERT_EQ(out.pieces, std::vector<std::string>{"\r" + first});

        line.update({1, 3, 2000, 6'000'000}, t0 + 700ms);
        EXPECT_EQ(out.pieces.size(), 1u) << "a quarter of a second between drawings";

        // A shorter text covers the rest of the longer one.
        line.update({2, 3, 5, 1}, t0 + 750ms);
        const std::string shorter = "2/3 f\u00e1jl k\u00e9sz, 5 rekord, 0,0 MB/s";
        ASSERT_EQ(out.pieces.size(), 2u);
        EXPECT_EQ(out.pieces[1], "\r" + shorter + std::string(4, ' '));

        // Erased for a remark, it comes back at the next update.
        line.erase();
        EXPECT_EQ(out.pieces[2], "\r" + std::string(37, ' ') + "\r");
        line.erase();
        EXPECT_EQ(out.pieces.size(), 3u) << "nothing to erase";
        line.update({2, 3, 5, 1}, t0 + 760ms);
        EXPECT_EQ(out.pieces.size(), 4u);
    }
    EXPECT_EQ(out.pieces.size(), 5u) << "erased at the end";
    EXPECT_EQ(out.pieces.back(), "\r" + std::string(33, ' ') + "\r");
}

// Cut short of the terminal's last column, however long the counts grow: nothing wraps,
// so no row of an earlier drawing stays behind; the erase covers no more either.
TEST(ProgressLine, NeverReachesTheTerminalsLastColumn) {
    Terminal out;
    out.columns = 25;
    {
        ProgressLine line(out, t0);
        line.update({1, 3, 5, 1}, t0 + 500ms);
        line.update({1, 3, 123456789, 1}, t0 + 750ms);
        out.columns = 20; // made narrower meanwhile
        line.update({2, 3, 123456789, 1}, t0 + 1000ms);
    }
    ASSERT_EQ(out.pieces.size(), 4u);
    EXPECT_EQ(out.pieces[0], "\r1/3 f\u00e1jl k\u00e9sz, 5 rekord,");
    EXPECT_EQ(out.pieces[1], "\r1/3 f\u00e1jl k\u00e9sz, 123456789");
    EXPECT_EQ(out.pieces[2], "\r2/3 f\u00e1jl k\u00e9sz, 1234");
    EXPECT_EQ(out.pieces[3], "\r" + std::string(19, ' ') + "\r");
    for (const std::string& piece : out.pieces) EXPECT_LE(cellsOf(piece), 24u) << piece;
}

// Out of the terminal's foreground (a job in the background) the line is not drawn, and
// it comes back with the foreground; a line a stop took away is not erased again.
TEST(ProgressLine, DrawnOnlyInTheForegroundAndNotErasedOnceGone) {
    Terminal out;
    ProgressLine line(out, t0);
    out.foreground = false;
    line.update({0, 2, 1, 1}, t0 + 600ms);
    EXPECT_TRUE(out.pieces.empty());
    out.foreground = true;
    line.update({0, 2, 2, 1}, t0 + 700ms);
    ASSERT_EQ(out.pieces.size(), 1u);
    out.gone = true; // blanked by a stop
    line.erase();
    EXPECT_EQ(out.pieces.size(), 1u) << "nothing left to erase";
    line.update({1, 2, 3, 1}, t0 + 800ms);
    ASSERT_EQ(out.pieces.size(), 2u) << "drawn again at once";
    EXPECT_EQ(out.pieces[1], "\r1/2 f\u00e1jl k\u00e9sz, 3 rekord, 0,0 MB/s");
}

// While standard input is read from the terminal the line is on, it is erased and not
// drawn: the records typed there are echoed where it stands. From elsewhere it stays.
TEST(ProgressLine, NotDrawnWhileStandardInputIsTypedOnItsTerminal) {
    for (const bool typedHere : {true, false}) {
        SCOPED_TRACE(typedHere ? "typed on the terminal" : "from elsewhere");
        Terminal out;
        out.typedHere = typedHere;
        ProgressLine line(out, t0);
        line.update({0, 2, 1, 1}, t0 + 600ms);
        ASSERT_EQ(out.pieces.size(), 1u);
        line.readingStandardInput(true);
        line.update({1, 2, 2, 1}, t0 + 900ms);
        line.update({1, 2, 3, 1}, t0 + 1200ms);
        if (typedHere) {
            ASSERT_EQ(out.pieces.size(), 2u);
            EXPECT_EQ(out.pieces[1], "\r" + std::string(33, ' ') + "\r");
        } else {
            EXPECT_EQ(out.pieces.size(), 3u);
        }
        const std::size_t before = out.pieces.size();
        line.readingStandardInput(false);
        line.update({2, 2, 3, 1}, t0 + 1500ms);
        EXPECT_EQ(out.pieces.size(), before + 1) << "back once standard input is done";
    }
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
