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

#include "console/console.h"
#include "console/memory_console.h"
#include "console/src/stream_backend.h"
#include "console/src/terminal_backend.h"
#include "console/src/terminal_mode.h"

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
        console::Backend* previous = console::installBackend(&backend);
        console::clearScreen();
        writeShortLines(state);
        console::installBackend(previous);
    }
    ::close(slave); // the reader then sees the end
    drain.join();
    ::close(master);
}
BENCHMARK(TerminalModeToPty);

void StreamModeToFile(benchmark::State& state) {
    char name[] = "/tmp/console_bench_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("mkstemp failed");
        return;
    }
    ::unlink(name);
    {
        console::StreamBackend backend(-1, fd);
        console::Backend* previous = console::installBackend(&backend);
        writeShortLines(state);
        console::installBackend(previous);
    }
    ::close(fd);
}
BENCHMARK(StreamModeToFile);

void MemoryConsole(benchmark::State& state) {
    console::MemoryConsole c;
    writeShortLines(state);
}
BENCHMARK(MemoryConsole);

} // namespace

BENCHMARK_MAIN();
