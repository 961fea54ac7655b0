// Throughput of the console layer for the program's typical output: short lines such
// as "Budapest: 120 / 340" followed by a line end, on a pseudo-terminal (terminal mode,
// the reader draining it in a thread), to a file (stream mode) and in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "console/src/display.h"
#include "console/src/stream_backend.h"
#include "console/src/terminal_backend.h"
#include "console/src/terminal_mode.h"
#include "support/memory_console.h"

namespace {

void writeShortLines(benchmark::State& state) {
    for (auto _ : state) {
        console::write(" Budapest: ");
        console::writeNumber(120);
        console::write(" / ");
        console::writeNumber(340);
        console::endLine();
    }
    console::flush();
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void TerminalModeToPty(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    termios mode{};
    ::tcgetattr(slave, &mode);
    const termios raw = console::rawModeFrom(mode);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::thread drain([master] {
        char buf[65536];
        while (::read(master, buf, sizeof buf) > 0) {
        }
    });
    {
        console::TerminalBackend backend(slave, slave, 80, 25);
        const console::InstalledBackend installed(backend);
        console::clearScreen();
        writeShortLines(state);
    }
    ::close(slave); // the reader then sees the end
    drain.join();
    ::close(master);
}
BENCHMARK(TerminalModeToPty);

// Runs writeLines on a stream backend writing to a file.
template <typename WriteLines> void streamToFile(benchmark::State& state, WriteLines writeLines) {
    char name[] = "/tmp/console_bench_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("mkstemp failed");
        return;
    }
    ::unlink(name);
    {
        console::StreamBackend backend(-1, fd);
        const console::InstalledBackend installed(backend);
        writeLines(state);
    }
    ::close(fd);
}

void StreamModeToFile(benchmark::State& state) {
    streamToFile(state, writeShortLines);
}
BENCHMARK(StreamModeToFile);

// Lines with accented city names, as code page 852 (how the data files hold them) or as
// UTF-8: bytes that may start a UTF-8 sequence take the closer look.
constexpr const char* codePage852Names[] = {
    " Sz\x82kesfeh\x82rv\xA0r: ",
    " H\xA2"
    "dmez\x8Bv\xA0s\xA0rhely: ",
    " \xE9jfeh\x82rt\xA2: ", " \x8Ariszentp\x82ter: ", " \xD6rsz\x82kes \xF2\xF3: "};
constexpr const char* utf8Names[] = {" Székesfehérvár: ", " Hódmezővásárhely: ", " Újfehértó: ",
                                     " Őriszentpéter: ", " Ωmega – Κρήτη: "};

void writeNamedLines(benchmark::State& state, const char* const (&names)[5]) {
    std::size_t i = 0;
    for (auto _ : state) {
        console::write(names[i]);
        console::writeNumber(120);
        console::endLine();
        i = i == 4 ? 0 : i + 1;
    }
    console::flush();
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void StreamModeCodePage852Names(benchmark::State& state) {
    streamToFile(state, [](benchmark::State& s) { writeNamedLines(s, codePage852Names); });
}
BENCHMARK(StreamModeCodePage852Names);

void StreamModeUtf8Names(benchmark::State& state) {
    streamToFile(state, [](benchmark::State& s) { writeNamedLines(s, utf8Names); });
}
BENCHMARK(StreamModeUtf8Names);

// The one-cell test for characters past Latin (Greek, Cyrillic, Hebrew, punctuation, box
// drawing, Old Italic, ...), in an order the branch predictor cannot learn.
void OneCellLookup(benchmark::State& state) {
    constexpr char32_t blocks[] = {0x0391, 0x0410, 0x05D0, 0x1E00, 0x2013, 0x20AC, 0x2500, 0x10300};
    std::vector<char32_t> codePoints;
    std::uint32_t seed = 1;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        codePoints.push_back(blocks[(seed >> 16) % 8] + ((seed >> 8) & 15));
    }
    std::size_t i = 0;
    int oneCell = 0;
    for (auto _ : state) {
        oneCell += console::isOneCellCharacter(codePoints[i]);
        if (++i == codePoints.size()) i = 0;
    }
    benchmark::DoNotOptimize(oneCell);
}
BENCHMARK(OneCellLookup);

void MemoryConsole(benchmark::State& state) {
    console::MemoryConsole c;
    writeShortLines(state);
}
BENCHMARK(MemoryConsole);

} // namespace

BENCHMARK_MAIN();
