// The command line as read: which action, which form, which files, or which error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tally/command_line.h"

using namespace tally;

namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string_view> args;
    Action action;
    ReportFormat format = ReportFormat::Text;
    std::vector<std::string> files = {};
    std::string errorPart = {}; // a part of the error message
};

std::string joined(const std::vector<std::string_view>& args) {
    std::string s;
    for (std::string_view a : args) s += "[" + std::string(a) + "]";
    return s;
}

TEST(CommandLine, ReadAsGnuToolsDo) {
    const Case cases[] = {
        {{}, Action::Dialogue},
        {{"--"}, Action::Dialogue},
        {{"a.txt"}, Action::Batch, ReportFormat::Text, {"a.txt"}},
        {{"a", "-", "b"}, Action::Batch, ReportFormat::Text, {"a", "-", "b"}},
        {{"--format", "csv", "a"}, Action::Batch, ReportFormat::Csv, {"a"}},
        {{"--format=json", "a"}, Action::Batch, ReportFormat::Json, {"a"}},
        {{"a", "--format", "json", "b"}, Action::Batch, ReportFormat::Json, {"a", "b"}},
        {{"--format=csv", "--format=text", "a"}, Action::Batch, ReportFormat::Text, {"a"}},
        {{"--", "--help", "-V", "-"}, Action::Batch, ReportFormat::Text, {"--help", "-V", "-"}},
        {{"a", "--", "--format=csv"}, Action::Batch, ReportFormat::Text, {"a", "--format=csv"}},
        {{"--format", "--", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201e--\u201d"},
        {{"-h"}, Action::Help},
        {{"--help", "a", "--bogus"}, Action::Help},
        {{"a", "--version"}, Action::Version},
        {{"-V"}, Action::Version},
        {{"-hV"}, Action::Help},
        {{"-Vh"}, Action::Version},
        {{"--bogus", "--help"}, Action::UsageError, ReportFormat::Text, {}, "\u201e--bogus\u201d"},
        {{"-x"}, Action::UsageError, ReportFormat::Text, {}, "\u201e-x\u201d"},
        {{"-Vx"}, Action::Version},
        {{"-xV"}, Action::UsageError, ReportFormat::Text, {}, "\u201e-x\u201d"},
        {{"--form=csv", "a"}, Action::UsageError, ReportFormat::Text, {}, "--form=csv"},
        {{"--format"}, Action::UsageError, ReportFormat::Text, {}, "hi\u00e1nyzik"},
        {{"a", "--format"}, Action::UsageError, ReportFormat::Text, {}, "hi\u00e1nyzik"},
        {{"--format", "xml", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201exml\u201d"},
        {{"--format="}, Action::UsageError, ReportFormat::Text, {}, "form\u00e1tum"},
        {{"--format", "CSV", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201eCSV\u201d"},
        {{"--format", "csv"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "nincs megadva f\u00e1jl"},
        {{"--help=yes"}, Action::UsageError, ReportFormat::Text, {}, "nincs \u00e9rt\u00e9ke"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args) << ": " << line.error;
        if (c.action == Action::Batch) {
            EXPECT_EQ(line.format, c.format) << joined(c.args);
            EXPECT_EQ(line.files, c.files) << joined(c.args);
        }
        if (c.action == Action::UsageError) {
            EXPECT_NE(line.error.find(c.errorPart), std::string::npos)
                << joined(c.args) << ": " << line.error;
        } else {
            EXPECT_EQ(line.error, "") << joined(c.args);
        }
    }
}

TEST(CommandLine, UsageTextBeginsWithTheUsageLine) {
    EXPECT_TRUE(usageText().starts_with(usageLine()));
    EXPECT_TRUE(usageLine().ends_with("\n"));
    for (std::string_view option :
         {"--format=", "-h, --help", "-V, --version", "text", "csv", "json"})
        EXPECT_NE(usageText().find(option), std::string_view::npos) << option;
}

} // namespace
