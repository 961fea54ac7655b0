// The command line as read: no arguments is the dialogue; otherwise options and data
// files (batch mode), the usage text or the version. Reading it does nothing else; batch.h
// carries out what it asks for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tally/report_formats.h"

namespace tally {

struct CommandLine {
    enum class Action { Dialogue, Batch, Help, Version, UsageError };
    Action action = Action::Dialogue;
    ReportFormat format = ReportFormat::Text;
    std::vector<std::string> files;
    std::string error; // for UsageError: what was wrong, in UTF-8
};

// GNU style: options and files may be mixed until "--", after which everything is a
// file; "-" is a file (standard input). "--format FORMAT" or "--format=FORMAT" (the last
// one counts), "-h" / "--help", "-V" / "--version"; short options may be joined ("-hV":
// the first decides).
// Arguments are read left to right and the first help, version or error decides. No
// file and no --format (nothing, or only "--") is the dialogue; --format without a file
// is an error.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The usage line, and the whole usage text (both UTF-8, ending with a line feed).
std::string_view usageLine();
std::string_view usageText();

} // namespace tally
