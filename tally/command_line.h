// The command line as read: no arguments is the dialogue; otherwise options and data
// files (batch mode), the usage text or the version. Reading it does nothing else; batch.h
// carries out what it asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

enum class ReportFormat { Text, Csv, Json };

struct CommandLine {
    enum class Action { Dialogue, Batch, Help, Version, UsageError };
    Action action = Action::Dialogue;
    ReportFormat format = ReportFormat::Text;
    bool quiet = false;   // no remarks for empty files
    bool perCity = false; // one row per city as shown, its records' counts summed
    std::vector<std::string> files;
    // --files0-from: the file that lists more files to merge after `files`, their names
    // separated by NUL bytes ("-": standard input, which then is no data file).
    std::optional<std::string> filesFrom;
    // For UsageError: what was wrong, in UTF-8 but for the pieces of arguments in it, which
    // are their bytes as given, each between quotes (runCommandLine in batch.h shows them).
    std::string error;
};

// Read by the C library's getopt_long, as GNU tools read theirs: options and files may be
// mixed until "--", after which everything is a file; "-" is a file (standard input).
// "--format FORMAT" or "--format=FORMAT" (the last one counts), "-q" / "--quiet",
// "--per-city", "--files0-from=F" (once at most), "-h" / "--help", "-V" / "--version"; a
// long option may be shortened to any unique prefix ("--form=csv"), short options may be
// joined ("-qh").
// Arguments are read left to right and the first help, version or error decides. No
// file, no list and no batch option (nothing, or only "--") is the dialogue; --format,
// --quiet or --per-city without a file or a list is an error, and so is "-" beside
// "--files0-from=-". An option is named in the error by its full name. getopt's state is
// reset first, so it may be called any number of times.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The usage line, and the whole usage text (both UTF-8, ending with a line feed).
std::string_view usageLine();
std::string_view usageText();
// The line after a usage error that points to the usage text (UTF-8, with its line feed).
std::string_view helpPointer();

} // namespace tally
