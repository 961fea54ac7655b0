// Batch mode's merge of the files named on the command line: the dialogue's reader and
// merge, with remarks as lines for standard error and a stop passed on to the caller. No
// console is installed, so anything that wrote to one or waited for a key would throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "ListaUni/ListaUni.h"
#include "canned_input.h"
#include "support/list_names.h"
#include "support/refusing_heap.h"
#include "support/scarce_memory.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "tally/batch.h"
#include "tally/merge/merge.h"
#include "tally/read_ahead.h"
#include "tally/reader/format.h"
#include "tally/texts.h"

using namespace tally;

namespace {

struct Lines : Remarks {
    void line(std::string_view text) override { got.emplace_back(text); }
    std::vector<std::string> got;
};

using shown::kRemark;
using support::listNames;

class BatchMergeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("a.txt", "1 2 Baja\n3 4 Abony\n");
        dir.write("b.txt", "5 6 Celld\x94m\x94lk\n"); // code page 852 o with diaeresis
        dir.write("empty.txt", " \r\n\t\n");
        dir.write("bad.txt", "7 8 Eger\n9 1O Gyula\n");
    }
    // Whether a file did not open.
    bool merge(const std::vector<std::string>& names, CannedInput& input,
               const MergeOptions& options = {}) {
        setPaths(names);
        return mergeFiles(L, paths, input, remarks, options);
    }
    // The files in the folder, "-" and the empty name as they are. The name's bytes are
    // joined as they are: a path made of them would convert them through the system's
    // code page on Windows.
    void setPaths(const std::vector<std::string>& names) {
        paths.clear();
        for (const std::string& n : names)
            paths.push_back(n.empty() || n == "-" ? n : dir.path().string() + "/" + n);
    }
    // The stop the merge ended with, if it stopped. Its name is one of `paths`.
    std::optional<MergeStop> stopOf(const std::vector<std::string>& names, CannedInput& input) {
        try {
            merge(names, input);
        } catch (const MergeStop& stop) {
            return stop;
        }
        return std::nullopt;
    }
    // The remark for a file in the folder, with its reason.
    std::string remark(const std::string& name, const std::string& why) const {
        return dir.path().string() + "/" + name + kRemark + " (" + why + ")";
    }
    void TearDown() override { Ures(L); }

    TempDir dir;
    TLista L{};
    Lines remarks;
    std::vector<std::string> paths; // of the last merge
};

const std::string kMissing = "No such file or directory";
const std::string kEmptyName = "\u201e\u201d";
const std::string kNoData = "nincs benne adat";

TEST_F(BatchMergeTest, FilesInOrderWithRemarksForMissingAndEmptyOnes) {
    CannedInput none;
    dir.write("sub/x.txt", "1 1 X\n");
    EXPECT_TRUE(merge({"a.txt", "nowhere.txt", "empty.txt", "sub", "b.txt"}, none))
        << "a file missing";
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Abony", " Baja", " Celld\x94m\x94lk"}));
    EXPECT_EQ(remarks.got, (std::vector<std::string>{remark("nowhere.txt", kMissing),
                                                     remark("empty.txt", kNoData),
                                                     remark("sub", "Is a directory")}));
    EXPECT_EQ(none.reads, 0) << "standard input is read only for \"-\"";
}

TEST_F(BatchMergeTest, AnEmptyFileAloneIsNoError) {
    CannedInput none;
    EXPECT_FALSE(merge({"empty.txt"}, none));
    EXPECT_EQ(remarks.got, std::vector<std::string>{remark("empty.txt", kNoData)});
}

TEST_F(BatchMergeTest, QuietLeavesOutTheRemarksForEmptyFilesOnly) {
    CannedInput typed({"\x1a"});
    EXPECT_TRUE(merge({"empty.txt", "a.txt", "-", "nowhere.txt", ""}, typed, {.quiet = true}));
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Abony", " Baja"}));
    EXPECT_EQ(remarks.got,
              (std::vector<std::string>{remark("nowhere.txt", kMissing),
                                        kEmptyName + kRemark + " (" + kMissing + ")"}));
}

TEST_F(BatchMergeTest, DashIsStandardInputAndAnEmptyNameIsNoFile) {
    CannedInput typed({"9 9 Zirc\n", "8 8 Ajka\n"});
    EXPECT_TRUE(merge({"-", "a.txt", "-", ""}, typed)) << "the empty name";
    EXPECT_EQ(listNames(L), (std::vector<std::string>{" Abony", " Ajka", " Baja", " Zirc"}));
    // The second "-" finds standard input at its end: an empty file. The empty name is
    // shown as the quotes around nothing, not as a blank before the remark's own.
    EXPECT_EQ(remarks.got,
              (std::vector<std::string>{"-" + kRemark + " (" + kNoData + ")",
                                        kEmptyName + kRemark + " (" + kMissing + ")"}));
    EXPECT_TRUE(typed.allTaken());
}

TEST_F(BatchMergeTest, ReadErrorStopsWithTheNameAsGiven) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        CannedInput input;
        std::string FN;
        int error;
    };
    Case cases[] = {
        {"an invalid number",
         {"a.txt", "bad.txt", "b.txt"},
         CannedInput{},
         dir.path().string() + "/bad.txt",
         kInvalidNumber},
        {"a failing read of standard input",
         {"-", "b.txt"},
         CannedInput({"1 1 Tata\n"}, sysio::ReadStatus::Failed),
         "-",
         kReadFault},
    };
    for (Case& c : cases) {
        remarks.got.clear();
        const std::optional<MergeStop> stop = stopOf(c.names, c.input);
        ASSERT_TRUE(stop) << c.what;
        EXPECT_EQ(stop->FN, c.FN) << c.what;
        EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError) << c.what;
        EXPECT_EQ(stop->failure.error, c.error) << c.what;
        EXPECT_EQ(stop->failure.line, 2u) << c.what;
        EXPECT_EQ(remarks.got, std::vector<std::string>{}) << c.what << ": the caller writes it";
        for (const std::string& city : listNames(L))
            EXPECT_NE(city, " Celld\x94m\x94lk") << c.what << ": no file after the stop";
    }
}

TEST_F(BatchMergeTest, NoMemoryForARecordStops) {
    CannedInput none;
    std::optional<MergeStop> stop;
    {
        support::ScarceMemory scarce;
        stop = stopOf({"b.txt", "a.txt"}, none);
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, dir.path().string() + "/b.txt");
    EXPECT_EQ(stop->kind, MergeStop::Kind::NoMemory);
    EXPECT_EQ(stop->failure.line, 1u);
}

// No memory for the reading block of a file, or of standard input, is the stop for want
// of memory on the file's first line, as for a record; with threads reading ahead too,
// where a file left to the merge needs a block of its own.
TEST_F(BatchMergeTest, NoMemoryForAReadingBlockStopsOnTheFirstLine) {
    for (const unsigned threads : {0u, 2u}) {
        CannedInput input({"5 5 Zirc\n"});
        setPaths({"a.txt", "-"});
        std::optional<MergeStop> stop;
        {
            const support::HeapRefusesAbove smallRequestsOnly(64 * 1024);
            try {
                mergeFiles(L, paths, input, remarks, {.readAheadThreads = threads});
            } catch (const MergeStop& s) {
                stop = s;
            }
        }
        ASSERT_TRUE(stop) << threads << " threads";
        // Read ahead, a.txt came in a block of its own size; standard input needs one.
        EXPECT_EQ(stop->FN, threads == 0 ? paths[0] : "-") << threads << " threads";
        EXPECT_EQ(stop->kind, MergeStop::Kind::NoMemory) << threads << " threads";
        EXPECT_EQ(stop->failure.line, 1u) << threads << " threads";
    }
}

// With no memory at all, not even to keep track of the files to read ahead, the merge
// reads the files itself and stops for want of memory at the first.
TEST_F(BatchMergeTest, NoMemoryAtAllStopsAtTheFirstFile) {
    CannedInput none;
    setPaths({"a.txt", "b.txt"});
    std::optional<MergeStop> stop;
    {
        const support::HeapRefusesAbove nothingGiven(0);
        try {
            mergeFiles(L, paths, none, remarks, {.readAheadThreads = 2});
        } catch (const MergeStop& s) {
            stop = s;
        }
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, paths[0]);
    EXPECT_EQ(stop->kind, MergeStop::Kind::NoMemory);
    EXPECT_EQ(stop->failure.line, 1u);
}

TEST_F(BatchMergeTest, NoMemoryStopNamesTheLineOfTheRecord) {
    // The first record, on the third line, finds no memory: its line, not the one the
    // reader has moved on to.
    dir.write("c.txt", "\r\n\r\n5 5 Zirc\r\n6 6 Zala\r\n");
    CannedInput none;
    std::optional<MergeStop> stop;
    {
        support::ScarceMemory scarce;
        stop = stopOf({"c.txt"}, none);
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->FN, paths[0]);
    EXPECT_EQ(stop->kind, MergeStop::Kind::NoMemory);
    EXPECT_EQ(stop->failure.line, 3u);
}

// The line batch mode writes for a stop: the place as compilers write it, and why.
TEST(StopMessage, SaysWhereAndWhy) {
    auto failure = [](int error, int systemError, std::uint64_t line, std::string_view token) {
        ReadFailure f;
        f.error = error;
        f.systemError = systemError;
        f.line = line;
        f.tokenLength = token.size();
        std::copy(token.begin(), token.end(), f.token);
        return f;
    };
    struct Case {
        MergeStop stop;
        std::string line;
    };
    const std::string readError = "olvas\u00e1si hiba";
    const Case cases[] = {
        {{"f.txt", MergeStop::Kind::ReadError, failure(kInvalidNumber, 0, 2, "1x")},
         "f.txt:2: " + readError + ": \u00e9rv\u00e9nytelen sz\u00e1m: \u201e1x\u201d"},
        {{"-", MergeStop::Kind::ReadError, failure(kReadFault, EIO, 1, "")},
         "-:1: " + readError + ": Input/output error"},
        {{"dir", MergeStop::Kind::ReadError, failure(kReadFault, EISDIR, 1, "")},
         "dir:1: " + readError + ": Is a directory"},
        {{"big.txt", MergeStop::Kind::NoMemory, failure(kNoError, 0, 12345678901, "")},
         "big.txt:12345678901: nincs el\u00e9g mem\u00f3ria"},
        // Names and tokens as the console shows data: code page 852, glyphs for controls.
        {{"n\x82v\x1b.txt", MergeStop::Kind::ReadError,
          failure(kInvalidNumber, 0, 7, "\x1b[2J\x82")},
         "n\u00e9v\u2190.txt:7: " + readError +
             ": \u00e9rv\u00e9nytelen sz\u00e1m: \u201e\u2190[2J\u00e9\u201d"},
    };
    for (const Case& c : cases) EXPECT_EQ(stopMessage(c.stop), c.line);
}

// What a merge of the files came to: the list, the remarks, whether a file was missing,
// and the stop.
struct MergeOutcome {
    std::vector<std::string> names;
    std::vector<TElem> elements;
    std::vector<std::string> remarks;
    bool missing = false;
    bool stopped = false;
    std::string stopName;
    MergeStop::Kind stopKind{};
    ReadFailure failure;
};

void expectSame(const MergeOutcome& a, const MergeOutcome& b, const std::string& what) {
    EXPECT_EQ(a.names, b.names) << what;
    ASSERT_EQ(a.elements.size(), b.elements.size()) << what;
    for (std::size_t i = 0; i < a.elements.size(); ++i) {
        EXPECT_EQ(a.elements[i].Loki, b.elements[i].Loki) << what << ", " << i;
        EXPECT_EQ(a.elements[i].Livi, b.elements[i].Livi) << what << ", " << i;
    }
    EXPECT_EQ(a.remarks, b.remarks) << what;
    EXPECT_EQ(a.missing, b.missing) << what;
    EXPECT_EQ(a.stopped, b.stopped) << what;
    EXPECT_EQ(a.stopName, b.stopName) << what;
    EXPECT_EQ(a.stopKind, b.stopKind) << what;
    EXPECT_EQ(a.failure.error, b.failure.error) << what;
    EXPECT_EQ(a.failure.systemError, b.failure.systemError) << what;
    EXPECT_EQ(a.failure.line, b.failure.line) << what;
    EXPECT_EQ(std::string_view(a.failure.token, a.failure.tokenLength),
              std::string_view(b.failure.token, b.failure.tokenLength))
        << what;
    EXPECT_EQ(a.failure.tokenEncoding, b.failure.tokenEncoding) << what;
}

class ReadAheadTest : public BatchMergeTest {
  protected:
    // The merge of the files with `threads` threads reading ahead (0: none), standard
    // input given the same pieces each time.
    MergeOutcome mergeWith(const std::vector<std::string>& names, unsigned threads,
                           const std::vector<std::string>& typed = {}) {
        CannedInput input(typed);
        remarks.got.clear();
        MergeOutcome out;
        try {
            out.missing = merge(names, input, {.readAheadThreads = threads});
        } catch (const MergeStop& stop) {
            out.stopped = true;
            out.stopName = stop.FN;
            out.stopKind = stop.kind;
            out.failure = stop.failure;
        }
        out.names = listNames(L);
        out.elements = support::listElements(L);
        out.remarks = remarks.got;
        Ures(L);
        return out;
    }
};

TEST_F(ReadAheadTest, FilesReadAheadMergeAsWhenReadInTurn) {
    // Short files in any order among missing, empty and unreadable ones, standard input
    // and a folder; a file too long to be read ahead; a stop in the middle, with files read
    // ahead after it.
    std::mt19937 random(5);
    std::vector<std::string> many;
    for (int f = 0; f < 300; ++f) {
        std::string bytes;
        const int count = static_cast<int>(random() % 25);
        for (int i = 0; i < count; ++i)
            bytes += std::to_string(f) + " " + std::to_string(i) + " N" +
                     std::to_string(random() % 60) + "\r\n";
        many.push_back("m" + std::to_string(f) + ".txt");
        dir.write(many.back(), bytes);
    }
    std::string longFile;
    while (longFile.size() <= ReadAhead::kLargestFile)
        longFile +=
            std::to_string(longFile.size()) + " 1 L" + std::to_string(longFile.size() % 97) + "\n";
    dir.write("long.txt", longFile);
    dir.write("sub/x.txt", "1 1 X\n");

    std::vector<std::string> mixed = many;
    mixed.insert(mixed.begin() + 10, "nowhere.txt");
    mixed.insert(mixed.begin() + 20, "empty.txt");
    mixed.insert(mixed.begin() + 30, "-");
    mixed.insert(mixed.begin() + 40, "sub");
    mixed.insert(mixed.begin() + 50, "");
    mixed.insert(mixed.begin() + 60, "long.txt");
    mixed.insert(mixed.begin() + 70, "-");
    std::vector<std::string> stopping = many;
    stopping.insert(stopping.begin() + 150, "bad.txt");
    const std::vector<std::string> typed = {"1 1 Zirc\n\x1a", "2 2 Ajka\n"};
    for (const auto& [what, names] : {std::pair{"mixed", mixed}, std::pair{"stopping", stopping}}) {
        const MergeOutcome inTurn = mergeWith(names, 0, typed);
        for (const unsigned threads : {1u, 2u}) {
            expectSame(mergeWith(names, threads, typed), inTurn,
                       std::string(what) + ", " + std::to_string(threads) + " threads");
        }
    }
}

// A file that stops on an invalid number shows it in the whole file's encoding, read ahead
// or read in its turn: either way the reader holds all the file and knows that a sequence
// cut by its last byte makes it code page 852.
TEST_F(ReadAheadTest, InvalidNumberShowsTheWholeFilesEncodingReadAheadOrNot) {
    dir.write("cut.dat", "\xc3\xa9\n\xc3");
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"cut.dat"}, {"cut.dat", "a.txt"}, {"a.txt", "cut.dat"}}) {
        for (const unsigned threads : {0u, 1u, 2u}) {
            const std::string what = names.front() + ", " + std::to_string(names.size()) +
                                     " files, " + std::to_string(threads) + " threads";
            const MergeOutcome got = mergeWith(names, threads);
            ASSERT_TRUE(got.stopped) << what;
            EXPECT_EQ(got.failure.error, kInvalidNumber) << what;
            EXPECT_EQ(got.failure.tokenEncoding, NameEncoding::CodePage852) << what;
        }
    }
}

TEST_F(ReadAheadTest, ThreadWithoutMemoryLeavesTheFileToTheMerge) {
    // No memory for a file's name or its bytes on a thread: the merge opens and reads it in
    // its turn, as without threads (an exception that left the thread ended the program).
    std::vector<std::string> names;
    for (int f = 0; f < 40; ++f) {
        names.push_back("m" + std::to_string(f) + ".txt");
        dir.write(names.back(), std::to_string(f) + " 1 N" + std::to_string(f % 7) + "\n");
    }
    names.insert(names.begin() + 5, "nowhere.txt");
    names.insert(names.begin() + 9, "-");
    const std::vector<std::string> typed = {"1 1 Zirc\n"};
    const MergeOutcome inTurn = mergeWith(names, 0, typed);
    for (const unsigned threads : {1u, 2u}) {
        const support::HeapForThisThreadOnly mergeOnly;
        expectSame(mergeWith(names, threads, typed), inTurn, std::to_string(threads) + " threads");
    }
}

#if defined(__linux__) || defined(_WIN32)
// The threads of this process, by the system's count.
std::size_t threadsOfThisProcess() {
#ifdef __linux__
    std::size_t threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++threads;
    }
    return threads;
#else
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == ::GetCurrentProcessId();
    ::CloseHandle(snapshot);
    return threads;
#endif
}

TEST_F(ReadAheadTest, ThreadsStartOnlyWhenAFileIsToBeReadAhead) {
    // Threads that would read nothing cost the merge of large files dearly. The names come
    // more than kFilesAhead times: threads that start stay, paused, while nothing is taken.
    std::string longFile;
    while (longFile.size() <= ReadAhead::kLargestFile) longFile += "1 1 Hosszu\n";
    dir.write("long.txt", longFile);
    dir.write("sub/x.txt", "1 1 X\n");
    dir.write("short.txt", "1 1 Rovid\n");
    const std::vector<std::string> none = {dir.path().string() + "/long.txt", "-", "",
                                           dir.path().string() + "/nowhere.txt",
                                           dir.path().string() + "/sub"};
    std::vector<std::string> names;
    while (names.size() <= ReadAhead::kFilesAhead)
        names.insert(names.end(), none.begin(), none.end());
    std::thread([] {}).join(); // a sanitizer's own thread comes with the first one
    const auto threadsStarted = [](const std::vector<std::string>& files, unsigned threads) {
        const std::size_t before = threadsOfThisProcess();
        const ReadAhead ahead(files, threads);
        return threadsOfThisProcess() - before;
    };
    EXPECT_EQ(threadsStarted(names, 2), 0u);
    names.push_back(dir.path().string() + "/short.txt");
    EXPECT_EQ(threadsStarted(names, 2), 2u);
    EXPECT_EQ(threadsStarted(names, 1), 1u);
    EXPECT_EQ(threadsStarted(names, 0), 0u);
}
#endif

TEST_F(ReadAheadTest, MergeAheadOfTheThreadsPastEmptyNamesIsNeverLeftWaiting) {
    // Empty names are never read ahead and the merge passes them at once, so it gets
    // ahead of threads that are just starting; those must still read the file it waits
    // for. A hang here ends the test binary after a minute instead of holding up the suite.
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fputs("the merge waits for ever on a file read ahead\n", stderr);
            std::abort();
        }
    });
    std::vector<std::string> names(2000, "");
    names.push_back("a.txt");
    names.insert(names.end(), 2000, "");
    names.push_back("b.txt");
    for (int run = 0; run < 20; ++run) {
        const MergeOutcome got = mergeWith(names, 2);
        EXPECT_EQ(got.names, (std::vector<std::string>{" Abony", " Baja", " Celld\x94m\x94lk"}))
            << "run " << run;
        EXPECT_EQ(got.remarks.size(), 4000u) << "run " << run;
    }
    done = true;
    watchdog.join();
}

#ifndef _WIN32
TEST_F(ReadAheadTest, OnlyRegularFilesAreReadAhead) {
    // A pipe is opened only in its turn: its writer, who waits for a reader, writes once
    // the files before it are merged. Reading a process's memory from its start fails: a
    // regular file whose read fails, read ahead or not.
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const unsigned threads : {0u, 2u}) {
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "3 3 Fifo\n", 9), 9);
            ::close(fd);
        });
        CannedInput none;
        EXPECT_FALSE(merge({"a.txt", "fifo", "b.txt"}, none, {.readAheadThreads = threads}));
        writer.join();
        EXPECT_EQ(listNames(L),
                  (std::vector<std::string>{" Abony", " Baja", " Celld\x94m\x94lk", " Fifo"}))
            << threads << " threads";
        Ures(L);
    }
    // After a stop, a pipe named later was never opened: no reader ever held it, and the
    // merge did not wait for a writer.
    for (const unsigned threads : {0u, 2u}) {
        CannedInput none;
        EXPECT_THROW(merge({"bad.txt", "fifo"}, none, {.readAheadThreads = threads}), MergeStop);
        EXPECT_EQ(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
        EXPECT_EQ(errno, ENXIO) << "no reader";
        Ures(L);
    }
#ifdef __linux__
    const std::vector<std::string> files = {dir.path().string() + "/a.txt", "/proc/self/mem",
                                            dir.path().string() + "/b.txt"};
    for (const unsigned threads : {0u, 2u}) {
        CannedInput none;
        std::optional<MergeStop> stop;
        try {
            mergeFiles(L, files, none, remarks, {.readAheadThreads = threads});
        } catch (const MergeStop& s) {
            stop = s;
        }
        ASSERT_TRUE(stop) << threads << " threads";
        EXPECT_EQ(stop->FN, files[1]);
        EXPECT_EQ(stop->kind, MergeStop::Kind::ReadError);
        EXPECT_EQ(stop->failure.error, kReadFault);
        EXPECT_EQ(stop->failure.systemError, EIO);
        EXPECT_EQ(stop->failure.line, 1u);
        EXPECT_EQ(listNames(L), (std::vector<std::string>{" Abony", " Baja"}));
        Ures(L);
    }
#endif
}
#endif

// The records of short files wait together to be sorted, a piece of 16,384 at a time; a
// piece that fills while a file is merged goes to the list with the files before it only,
// and the file's records that wait on keep their encoding, whatever the count of the
// records before them (the encoding rides on the lowest bit of a record's place). A file
// of 64 KiB and more makes runs of its own after the records waiting before it, so the
// piece fills inside a file only among short ones.
TEST_F(ReadAheadTest, NamesAfterAnOddShortFileKeepTheirEncoding) {
    dir.write("odd.txt", "1 1 K\x82t\n2 2 H\x82t\n3 3 Sz\x82p\n"); // code page 852
    // `count` UTF-8 names, shuffled, numbered from `first` on.
    const auto utf8File = [&](const std::string& name, int first, int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += std::to_string(i % 10) + " 1 V\xc3\xa9" +
                     std::to_string(first + (i * 7919) % count) + "\n";
        dir.write(name, bytes);
        return bytes.size();
    };
    ASSERT_LT(utf8File("long.txt", 0, 17000), kBlockSize) << "read whole by the first read";
    std::vector<std::string> shortFiles = {"odd.txt"};
    for (int f = 0; f < 4; ++f) {
        shortFiles.push_back("short" + std::to_string(f) + ".txt");
        ASSERT_LT(utf8File(shortFiles.back(), 10000 * f, 4500), 64u * 1024) << "waits whole";
    }
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::size_t utf8Names;
    } cases[] = {
        {"a file of more than a piece", {"odd.txt", "long.txt"}, 17000},
        {"the piece full in the fourth short file, 13,503 records before it", shortFiles, 18000},
    };
    for (const auto& c : cases) {
        for (const unsigned threads : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            const MergeOutcome got = mergeWith(c.files, threads);
            ASSERT_EQ(got.elements.size(), c.utf8Names + 3u);
            std::size_t utf8Names = 0, wrong = 0;
            for (const TElem& e : got.elements) {
                const bool utf8 = e.Varos.length > 3 && e.Varos.bytes[1] == 'V';
                wrong +=
                    e.Varos.encoding != (utf8 ? NameEncoding::Utf8 : NameEncoding::CodePage852);
                utf8Names += utf8;
            }
            EXPECT_EQ(wrong, 0u) << "names shown in the other encoding";
            EXPECT_EQ(utf8Names, c.utf8Names);
        }
    }
}

// A short file read ahead holds its bytes and nothing after them: its last city, with no
// line end after it, is exactly the bytes up to the end of the file.
TEST_F(ReadAheadTest, LastCityWithoutALineEndIsExact) {
    dir.write("first.txt", "1 1 Alfa");
    dir.write("second.txt", "2 2 Bravo\n3 3 Charlie");
    dir.write("third.txt", "4 4 Delta\r");
    const std::vector<std::string> cities = {" Alfa", " Bravo", " Charlie", " Delta"};
    for (const unsigned threads : {0u, 1u, 2u}) {
        const MergeOutcome got = mergeWith({"first.txt", "second.txt", "third.txt"}, threads);
        EXPECT_EQ(got.names, cities) << threads << " threads";
        for (const TElem& e : got.elements)
            EXPECT_EQ(e.Varos.length, bytesOf(e.Varos).size()) << threads << " threads";
    }
}

// Only a regular file of more than 0 and at most kLargestFile bytes is read ahead: a file
// whose size reads 0 may hold bytes all the same (the kernel's files), and is read by
// the merge in its turn, as without threads.
TEST_F(ReadAheadTest, FilesWhoseSizeReadsZeroAreLeftToTheMerge) {
    const std::vector<std::string> names = {dir.path().string() + "/a.txt", "/proc/self/status",
                                            dir.path().string() + "/empty.txt",
                                            dir.path().string() + "/b.txt"};
    struct stat info {};
    if (::stat(names[1].c_str(), &info) != 0 || info.st_size != 0)
        GTEST_SKIP() << "no /proc/self/status of size 0 here";
    ReadAhead ahead(names, 2);
    for (std::size_t i = 0; i < names.size(); ++i) {
        DataFile F;
        EXPECT_EQ(ahead.open(i, F), i == 0 || i == 2 || i == 3) << names[i];
        closeDataFile(F);
    }
}

// A caller that passes files read ahead without opening them is done with them: their
// bytes no longer count as ahead, so threads paused far ahead go on to the file it opens.
// A hang here ends the test binary after a minute instead of holding up the suite.
TEST_F(ReadAheadTest, FilesPassedWithoutOpeningAreNoLongerAhead) {
    constexpr std::size_t kFiles = 24;
    constexpr std::size_t kFileBytes = ReadAhead::kLargestFile - 1024;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < kFiles; ++f) {
        std::string bytes = std::to_string(f) + " 1 N" + std::to_string(f) + "\n";
        bytes.resize(kFileBytes, ' ');
        names.push_back(dir.write("big" + std::to_string(f) + ".txt", bytes));
    }
    constexpr std::size_t kPassed = 20; // files 1 to 19, more bytes than kBytesAhead
    ASSERT_GT((kPassed - 1) * kFileBytes, ReadAhead::kBytesAhead);
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fputs("the merge waits for ever on a file read ahead\n", stderr);
            std::abort();
        }
    });
    for (const unsigned threads : {1u, 2u}) {
        ReadAhead ahead(names, threads);
        for (std::size_t f = 0; f < kFiles; f = f == 0 ? kPassed : f + 1) {
            // The threads far ahead when the files are passed, most of the time.
            if (f == kPassed) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            DataFile F;
            if (ahead.open(f, F)) {
                EXPECT_EQ(bytesOf(readRecord(F).Varos), " N" + std::to_string(f));
            } else {
                ADD_FAILURE() << "file " << f << " not read ahead, " << threads << " threads";
            }
            closeDataFile(F);
        }
    }
    done = true;
    watchdog.join();
}

// Once the threads have taken every file, the merge's next open joins them: their stacks
// are gone before a long file read in its turn is merged.
TEST_F(ReadAheadTest, ThreadsAreJoinedOnceTheyHaveTakenEveryFile) {
    std::string longFile;
    while (longFile.size() <= ReadAhead::kLargestFile) longFile += "1 1 Hosszu\n";
    const std::vector<std::string> names = {dir.write("short.txt", "1 1 Rovid\n"),
                                            dir.path().string() + "/a.txt",
                                            dir.write("long.txt", longFile)};
    ReadAhead ahead(names, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        DataFile F;
        ASSERT_TRUE(ahead.open(i, F)) << i;
        closeDataFile(F);
    }
    DataFile F;
    EXPECT_FALSE(ahead.open(2, F)) << "too long to be read ahead: the merge's";
    EXPECT_FALSE(ahead.stopThreads()) << "not joined: no thread should be left to end";
}

#ifdef __linux__
// The bytes the process has read so far, by the kernel's count of its reads.
std::uint64_t bytesReadByTheProcess() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    unsigned long long bytes = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io) != nullptr)
        if (std::sscanf(line, "rchar: %llu", &bytes) == 1) break;
    std::fclose(io);
    return bytes;
}

// Ahead of a merge that takes nothing, the threads stop once the bytes they read and the
// merge has not taken reach kBytesAhead; they go on when the merge has taken half of that,
// and every file comes to the merge whole.
TEST_F(ReadAheadTest, ThreadsPauseFarAheadInBytesAndGoOnAsTheMergeTakes) {
    constexpr std::size_t kFiles = 24;
    constexpr std::size_t kFileBytes = ReadAhead::kLargestFile - 1024;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < kFiles; ++f) {
        std::string bytes = std::to_string(f) + " 1 N" + std::to_string(f) + "\n";
        bytes.resize(kFileBytes, ' '); // blanks after the record
        names.push_back(dir.write("big" + std::to_string(f) + ".txt", bytes));
    }
    ASSERT_GT(kFiles * kFileBytes, ReadAhead::kBytesAhead + 4 * ReadAhead::kLargestFile);
    const std::uint64_t before = bytesReadByTheProcess();
    if (before == 0) GTEST_SKIP() << "no /proc/self/io here";
    ReadAhead ahead(names, 2);
    // Until the count stands still for a while (but for the reads of /proc/self/io).
    std::uint64_t read = 0;
    for (int still = 0, waited = 0; still < 6 && waited < 600; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::uint64_t now = bytesReadByTheProcess() - before;
        still = now - read < 4096 ? still + 1 : 0;
        read = now;
    }
    EXPECT_GE(read, ReadAhead::kBytesAhead) << "they read up to the limit";
    EXPECT_LE(read, ReadAhead::kBytesAhead + 2 * ReadAhead::kLargestFile + 64 * 1024)
        << "and stop there, each after the file it was reading";
    for (std::size_t f = 0; f < kFiles; ++f) {
        DataFile F;
        ASSERT_TRUE(ahead.open(f, F)) << f;
        ASSERT_FALSE(atEndOfData(F)) << f;
        const TElem E = readRecord(F);
        EXPECT_EQ(bytesOf(E.Varos), " N" + std::to_string(f));
        EXPECT_TRUE(atEndOfData(F)) << f;
        EXPECT_EQ(F.bytesRead, kFileBytes) << f;
        closeDataFile(F);
    }
}

// One thread less than the processors the process may run on (as taskset allows them),
// two at most, none on one; the tests' variable sets the number instead.
TEST(ReadAheadThreads, OneLessThanTheProcessorsAllowedAtMostTwo) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original)) cpus.push_back(cpu);
    if (cpus.size() < 4) GTEST_SKIP() << "fewer than 4 processors allowed";
    const char* const set = std::getenv("TALLY_READ_AHEAD_THREADS");
    const std::optional<std::string> given = set ? std::optional<std::string>(set) : std::nullopt;
    ::unsetenv("TALLY_READ_AHEAD_THREADS");
    const auto allow = [&](std::size_t n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    };
    const unsigned expected[] = {0, 1, 2, 2};
    for (std::size_t n = 1; n <= 4; ++n) {
        allow(n);
        EXPECT_EQ(readAheadThreads(), expected[n - 1]) << n << " processors";
    }
    allow(1);
    for (const auto& [value, threads] :
         {std::pair{"2", 2u}, std::pair{"1", 1u}, std::pair{"0", 0u}, std::pair{"3", 0u},
          std::pair{"", 0u}, std::pair{"12", 0u}}) {
        ::setenv("TALLY_READ_AHEAD_THREADS", value, 1);
        EXPECT_EQ(readAheadThreads(), threads) << "\"" << value << "\" on one processor";
    }
    ::sched_setaffinity(0, sizeof original, &original);
    if (given) {
        ::setenv("TALLY_READ_AHEAD_THREADS", given->c_str(), 1);
    } else {
        ::unsetenv("TALLY_READ_AHEAD_THREADS");
    }
}
#endif

TEST_F(BatchMergeTest, NamesInRemarksAreShownAsTheConsoleShowsThem) {
    // A code page 852 byte becomes its character, a control byte its glyph: a name on
    // standard error can never drive the terminal.
    CannedInput none;
    merge({"nin\x82s\x1b[2J.txt"}, none);
    ASSERT_EQ(remarks.got.size(), 1u);
    const std::string& line = remarks.got[0];
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_NE(line.find("nin\u00e9s\u2190[2J.txt"), std::string::npos) << line;
}

} // namespace
