// More files than a command line holds, through --files0-from: 100,000 files against the
// same records in one file. A run of seconds (label soak).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using support::ProgramRun;

// More files than a command line holds: 100,000 files of one or two records each through a
// list give what the same records give in one file, in every form and per city.
TEST(FilesFromSoak, HundredThousandFilesAsOneFile) {
    TempDir dir;
    const auto run = [&](const std::vector<std::string>& args) {
        return support::runWithArguments(TALLY_BIN, args, dir, "");
    };
    constexpr int kFiles = 100000;
    std::string list;
    std::string all;
    for (int i = 0; i < kFiles; ++i) {
        // Cities repeat across files, so equal names from many files meet in the list;
        // every seventh file holds two records.
        std::string records = std::to_string(i % 1000) + " " + std::to_string(i % 77) + " City" +
                              std::to_string(i % 3301) + "\n";
        if (i % 7 == 0) records += std::to_string(i) + " 1 Extra" + std::to_string(i % 13) + "\n";
        const std::string name = "f/" + std::to_string(i % 100) + "/" + std::to_string(i) + ".txt";
        dir.write(name, records);
        list += name + '\0';
        all += records;
    }
    dir.write("names.lst", list);
    dir.write("all.txt", all);
    for (const std::vector<std::string>& form : {std::vector<std::string>{"--format=text"},
                                                 {"--format=json"},
                                                 {"--format=csv", "--per-city"}}) {
        std::vector<std::string> listed = form;
        listed.push_back("--files0-from=names.lst");
        std::vector<std::string> oneFile = form;
        oneFile.push_back("all.txt");
        const ProgramRun expected = run(oneFile);
        ASSERT_EQ(expected.end.exitCode, 0) << form.front();
        ASSERT_GT(expected.output.size(), 30000u) << form.front();
        const ProgramRun got = run(listed);
        EXPECT_EQ(got.output, expected.output) << form.front();
        EXPECT_EQ(got.errors, "") << form.front();
        EXPECT_EQ(got.end.exitCode, 0) << form.front();
    }
}

} // namespace
