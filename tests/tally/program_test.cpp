// The whole run as main runs it, in this process, with the heap running out at every one
// of its requests in turn: in the dialogue, batch mode's three forms (with and without
// threads reading ahead) and --version, a shortage is always the stop for want of memory,
// exit code 1, never the exception's text nor an end by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "support/refusing_heap.h"
#include "support/temp_dir.h"
#include "tally/error_line.h"
#include "tally/program.h"

namespace {

struct Outcome {
    int code = -1;
    std::string output;
    std::string errors;
};

// The program on the arguments, its standard input the bytes `input` and its outputs in
// files, for the time of the run; `during` is made just before the run and ended just
// after it (a heap that refuses).
Outcome runInProcess(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input, const std::function<void(bool)>& during = {}) {
    const std::string in = dir.write(".in", input);
    const std::string out = (dir.path() / ".out").string();
    const std::string err = (dir.path() / ".err").string();
    std::vector<std::string> argStrings = {"tally"};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    TLista L{};

    std::fflush(stdout);
    std::fflush(stderr);
    const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
    const int files[3] = {::open(in.c_str(), O_RDONLY | O_CLOEXEC),
                          ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                          ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(files[fd], fd);
        ::close(files[fd]);
    }
    Outcome r;
    if (during) during(true);
    r.code = tally::runProgram(static_cast<int>(argStrings.size()), argv.data(), L);
    if (during) during(false);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    Ures(L);
    r.output = dir.read(".out");
    r.errors = dir.read(".err");
    return r;
}

const std::string kNoMemoryLine = "tally: nincs el\u00e9g mem\u00f3ria\n";
const std::string kNoMemory = ": nincs el\u00e9g mem\u00f3ria";

// A run that met a shortage: the run as without one (a thread's shortage leaves its file to
// the merge), or the stop for want of memory: exit code 1 and its line, on standard error
// ("tally: nincs elég memória", or in batch mode the merge's "tally: FILE:LINE: ...") or in
// the dialogue on the screen after the file's name; what was written before it is a part
// of the run's output.
void expectStopOrSame(const Outcome& got, const Outcome& whole,
                      const std::vector<std::string>& files, bool dialogue,
                      const std::string& what) {
    if (got.code == whole.code && got.output == whole.output && got.errors == whole.errors) return;
    EXPECT_EQ(got.code, 1) << what << ": " << got.errors;
    EXPECT_EQ(got.errors.find("alloc"), std::string::npos) << what << ": " << got.errors;
    bool stopShown = got.errors == kNoMemoryLine;
    for (const std::string& file : files) {
        const std::string head = "tally: " + file + ":";
        if (!dialogue && got.errors.starts_with(head) && got.errors.ends_with(kNoMemory + "\n")) {
            const std::string line = got.errors.substr(
                head.size(), got.errors.size() - head.size() - kNoMemory.size() - 1);
            stopShown = !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
        }
        if (dialogue && got.errors.empty() &&
            got.output.find(file + kNoMemory) != std::string::npos)
            stopShown = true;
    }
    EXPECT_TRUE(stopShown) << what << ": errors " << testing::PrintToString(got.errors)
                           << ", output " << testing::PrintToString(got.output);
    if (!dialogue) {
        EXPECT_TRUE(whole.output.starts_with(got.output))
            << what << ": " << testing::PrintToString(got.output);
    }
}

TEST(ProgramMemory, EveryShortageIsTheStopForWantOfMemory) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "1 2 Baja\n3 4 Abony\n");
    const std::string b = dir.write("b.txt", "5 6 Celld\x94m\x94lk\n");
    const std::string typed = "5 5 Zirc\n";
    const std::string list = dir.write("list", a + '\0' + b + '\0');
    struct Mode {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::vector<const char*> threads; // TALLY_READ_AHEAD_THREADS
    };
    const Mode modes[] = {
        {"the dialogue", {}, a + "\ni\n" + b + "\nn\n\n\n\n", {"0"}},
        {"batch mode, text", {a, b, "-"}, typed, {"0", "2"}},
        {"batch mode, csv", {"--format=csv", a, "-", b}, typed, {"0", "2"}},
        {"batch mode, json", {"--format", "json", "-", a, b}, typed, {"0", "2"}},
        {"batch mode, per city", {"--per-city", a, b, "-"}, typed, {"0", "2"}},
        {"batch mode, a list of files", {"--files0-from=" + list, "-"}, typed, {"0", "2"}},
        {"--version", {"--version"}, "", {"0"}},
    };
    const std::vector<std::string> files = {a, b, "-"};
    for (const Mode& m : modes) {
        const bool dialogue = m.args.empty();
        for (const char* threads : m.threads) {
            ::setenv("TALLY_READ_AHEAD_THREADS", threads, 1);
            const std::string what = std::string(m.what) + ", " + threads + " threads";
            std::size_t requests = 0;
            const Outcome whole = runInProcess(dir, m.args, m.input, [&](bool starts) {
                static std::size_t before;
                if (starts)
                    before = support::heapRequests();
                else
                    requests = support::heapRequests() - before;
            });
            ASSERT_EQ(whole.code, 0) << what << ": " << whole.errors;
            ASSERT_GT(requests, 0u) << what;
            for (std::size_t given = 0; given <= requests; ++given) {
                std::optional<support::HeapRunsOutAfter> runsOut;
                const Outcome out = runInProcess(dir, m.args, m.input, [&](bool starts) {
                    if (starts)
                        runsOut.emplace(given);
                    else
                        runsOut.reset();
                });
                expectStopOrSame(out, whole, files, dialogue,
                                 what + ", out of memory after " + std::to_string(given));
                std::optional<support::HeapRefusesOnce> once;
                const Outcome refused = runInProcess(dir, m.args, m.input, [&](bool starts) {
                    if (starts)
                        once.emplace(given);
                    else
                        once.reset();
                });
                expectStopOrSame(refused, whole, files, dialogue,
                                 what + ", request " + std::to_string(given) + " refused");
            }
        }
    }
    ::unsetenv("TALLY_READ_AHEAD_THREADS");
}

// The program's lines on standard error, whole below the size of one write and above it:
// the name, the text, the line end and the lines after, each byte once and in order.
TEST(ErrorLine, NameTextAndLinesAfterAtEverySize) {
    TempDir dir;
    const std::string err = (dir.path() / ".err").string();
    struct Case {
        std::size_t textSize;
        std::vector<std::string> after;
    };
    // 4,096 bytes in all is the most one write takes: "tally: ", 4,088 and the line end.
    const Case cases[] = {
        {0, {}},        {12, {"a\n", "bc\n"}},  {4088, {}}, {4089, {}}, {4087, {"\n"}},
        {4088, {"\n"}}, {10000, {"x\n", "y\n"}}};
    for (const Case& c : cases) {
        std::string text;
        for (std::size_t i = 0; i < c.textSize; ++i) text += static_cast<char>('a' + i % 26);
        std::string expected = "tally: " + text + "\n";
        for (const std::string& line : c.after) expected += line;
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
        if (c.after.size() == 2) {
            tally::writeErrorLine(text, {c.after[0], c.after[1]});
        } else if (c.after.size() == 1) {
            tally::writeErrorLine(text, {c.after[0]});
        } else {
            tally::writeErrorLine(text);
        }
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        EXPECT_EQ(dir.read(".err"), expected) << c.textSize << " bytes, " << c.after.size();
    }
}

} // namespace
