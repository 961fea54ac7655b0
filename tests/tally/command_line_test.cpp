// The command line as read: which action, which form, which files, or which error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tally/batch.h"
#include "tally/command_line.h"

using namespace tally;

namespace {

using Action = CommandLine::Action;

// Each row names only what differs from the defaults, so a row for Help or Dialogue stops after
// the action. The loop below compares format and files for Batch rows only, and errorPart for
// UsageError rows only; quiet has no column here and is checked in the later tests.
struct Case {
    std::vector<std::string_view> args;
    Action action;
    ReportFormat format = ReportFormat::Text;
    std::vector<std::string> files = {};
    // Searched for rather than compared whole, so the wording around it may change. The quotation
    // marks belong to it: for "-xV" the message must quote exactly -x, not the joined argument.
    std::string errorPart = {}; // a part of the error message
};

// Labels a failure with the arguments, since rows have no names. The brackets keep empty arguments
// and the borders between them visible: "a", "--format" becomes [a][--format].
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
        // Unique prefixes of the long options, and the usual forms of a value.
        {{"--form=csv", "a"}, Action::Batch, ReportFormat::Csv, {"a"}},
        {{"--fo", "json", "a"}, Action::Batch, ReportFormat::Json, {"a"}},
        {{"--f", "json", "a"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "\u201e--f\u201d kapcsol\u00f3 nem egy\u00e9rtelm\u0171: --files0-from vagy --format"},
        {{"a", "--form", "csv", "--format=text"}, Action::Batch, ReportFormat::Text, {"a"}},
        {{"--vers"}, Action::Version},
        {{"--h", "a"}, Action::Help},
        {{"--he=x"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "\u201e--help\u201d kapcsol\u00f3nak"},
        {{"--q=1", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201e--quiet\u201d"},
        {{"--formats=csv", "a"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "\u201e--formats=csv\u201d"},
        {{"---format=csv", "a"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "\u201e---format=csv\u201d"},
        {{"--=csv", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201e--=csv\u201d"},
        {{"-"}, Action::Batch, ReportFormat::Text, {"-"}},
        // --quiet, alone or joined; like --format it needs a file.
        {{"-q", "a"}, Action::Batch, ReportFormat::Text, {"a"}},
        {{"a", "--quiet", "-"}, Action::Batch, ReportFormat::Text, {"a", "-"}},
        {{"--qu", "a"}, Action::Batch, ReportFormat::Text, {"a"}},
        {{"-qqV"}, Action::Version},
        {{"-qx", "a"}, Action::UsageError, ReportFormat::Text, {}, "\u201e-x\u201d"},
        {{"-q"}, Action::UsageError, ReportFormat::Text, {}, "nincs megadva f\u00e1jl"},
        {{"--quiet=yes", "a"},
         Action::UsageError,
         ReportFormat::Text,
         {},
         "nincs \u00e9rt\u00e9ke"},
        {{"-:"}, Action::UsageError, ReportFormat::Text, {}, "\u201e-:\u201d"},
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

// --per-city and --files0-from: batch mode's, the list once at most, and standard input
// either the list or a data file.
TEST(CommandLine, PerCityAndAListOfFiles) {
    struct ListCase {
        std::vector<std::string_view> args;
        Action action;
        bool perCity = false;
        std::optional<std::string> filesFrom = {};
        std::vector<std::string> files = {};
        std::string errorPart = {};
    };
    const ListCase cases[] = {
        {{"--per-city", "a"}, Action::Batch, true, {}, {"a"}},
        {{"a", "--per"}, Action::Batch, true, {}, {"a"}},
        {{"--per-city"}, Action::UsageError, false, {}, {}, "nincs megadva f\u00e1jl"},
        {{"--per-city=yes", "a"}, Action::UsageError, false, {}, {}, "\u201e--per-city\u201d"},
        // A list alone is batch mode, whatever it holds; names may come before it.
        {{"--files0-from=list"}, Action::Batch, false, "list"},
        {{"--files0-from", "list", "-q"}, Action::Batch, false, "list"},
        {{"a", "--fi=list", "-", "--per-city"}, Action::Batch, true, "list", {"a", "-"}},
        {{"--files0-from=-", "a"}, Action::Batch, false, "-", {"a"}},
        {{"--files0-from="}, Action::Batch, false, ""},
        {{"--files0-from"}, Action::UsageError, false, {}, {}, "\u201e--files0-from\u201d"},
        {{"--files0-from=a", "--files0-from=b"},
         Action::UsageError,
         false,
         {},
         {},
         "\u201e--files0-from\u201d kapcsol\u00f3 csak egyszer"},
        {{"--files0-from=-", "x", "-"},
         Action::UsageError,
         false,
         {},
         {},
         "szabv\u00e1nyos bemenet"},
        {{"-", "--files0-from", "-"}, Action::UsageError, false, {}, {}, "szabv\u00e1nyos bemenet"},
        {{"--files0-from=-", "--", "-"},
         Action::UsageError,
         false,
         {},
         {},
         "szabv\u00e1nyos bemenet"},
        {{"--files0-from=-", "--help"}, Action::Help},
    };
    for (const ListCase& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args) << ": " << line.error;
        if (c.action == Action::Batch) {
            EXPECT_EQ(line.perCity, c.perCity) << joined(c.args);
            EXPECT_EQ(line.filesFrom, c.filesFrom) << joined(c.args);
            EXPECT_EQ(line.files, c.files) << joined(c.args);
        }
        if (c.action == Action::UsageError) {
            EXPECT_NE(line.error.find(c.errorPart), std::string::npos)
                << joined(c.args) << ": " << line.error;
        }
    }
}

// getopt keeps its place in joined short options between calls; every call starts over.
TEST(CommandLine, EachCallStartsAfresh) {
    // Repeated so that the last call of one round is also followed by the first call of the next.
    for (int i = 0; i < 3; ++i) {
        // Stops at x with V still unread in the same argument, and after q was accepted. A kept
        // place would spoil the next call, and a kept q would show in the check of quiet below.
        EXPECT_EQ(parseCommandLine({"-qxV", "a"}).action, Action::UsageError);
        EXPECT_EQ(parseCommandLine({"-V"}).action, Action::Version);
        EXPECT_EQ(parseCommandLine({"a", "--format"}).action, Action::UsageError);
        const CommandLine line = parseCommandLine({"b"});
        EXPECT_EQ(line.action, Action::Batch);
        EXPECT_EQ(line.files, std::vector<std::string>{"b"});
        EXPECT_FALSE(line.quiet);
    }
}

// Changes the environment of the whole process, so a test that turns it on has to turn it off
// again. Off means removed, not set to an empty value; on Windows an assignment with nothing after
// the equals sign does that.
void setPosixlyCorrect(bool on) {
#ifdef _WIN32
    ::_putenv(on ? "POSIXLY_CORRECT=1" : "POSIXLY_CORRECT=");
#else
    if (on) {
        ::setenv("POSIXLY_CORRECT", "1", 1);
    } else {
        ::unsetenv("POSIXLY_CORRECT");
    }
#endif
}

// A C library that honours POSIXLY_CORRECT would stop at the first file; the files keep
// their order and the options after them still count.
TEST(CommandLine, PosixlyCorrectChangesNothing) {
    // Both command lines are parsed while the variable is set; the results are kept, so that it is
    // already gone when the checks run.
    setPosixlyCorrect(true);
    const CommandLine line = parseCommandLine({"a", "-", "--format", "csv", "-q", "b", "--", "-V"});
    const CommandLine version = parseCommandLine({"a", "--version"});
    setPosixlyCorrect(false);
    EXPECT_EQ(line.action, Action::Batch) << line.error;
    EXPECT_EQ(line.format, ReportFormat::Csv);
    EXPECT_TRUE(line.quiet);
    // The "--" itself is dropped and "-V" after it is a file. The extra parentheses keep the macro
    // from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(line.files, (std::vector<std::string>{"a", "-", "b", "-V"}));
    EXPECT_EQ(version.action, Action::Version);
}

bool validUtf8WithoutControls(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Length by lead byte, tested from the highest range down: C3 gives 2, E2 gives 3, F0
        // gives 4. Continuation bytes, and C0 and C1, which could only begin overlong forms, give
        // 0.
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Checked before the loop below, which reads up to s[i + n - 1]; a sequence cut by the end
        // fails here.
        if (n == 0 || i + n > s.size()) return false;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C2 9B gives 2, then 2 << 6 | 0x1B = 0x9B,
            // which the test after the loop refuses as a C1 control.
            code = code << 6 | (d & 0x3F);
        }
        // Tests the decoded character, not its bytes: the opening quotation mark of the messages
        // is E2 80 9E, whose last two bytes alone would look like C1 controls. Tabs and line ends
        // are refused too.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false; // C0, DEL, C1
        i += n;
    }
    return true;
}

// Whatever an argument holds, the error shows it as the console shows data: no control
// reaches the terminal (ESC, BEL, the 8-bit CSI, nor its UTF-8 form) and no character is
// cut in half.
TEST(CommandLine, ArgumentsInErrorsAreShownAsData) {
    struct Shown {
        std::vector<std::string_view> args;
        std::string error;
    };
    const Shown cases[] = {
        {{"--x\x1b]0;PWNED\x07\x1b[2J"},
         "ismeretlen kapcsol\u00f3: \u201e--x\u2190]0;PWNED\u2022\u2190[2J\u201d"},
        {{"--format", "\x1b[31mRED", "a.txt"},
         "ismeretlen form\u00e1tum: \u201e\u2190[31mRED\u201d (text, csv vagy json)"},
        {{"--format=\xc2\x9b"
          "1m",
          "a.txt"}, // CSI as UTF-8: two code page 852 glyphs
         "ismeretlen form\u00e1tum: \u201e\u252c\u0164"
         "1m\u201d (text, csv vagy json)"},
        {{"-\x9b"}, "ismeretlen kapcsol\u00f3: \u201e-\u0164\u201d"},
        {{"-\xc3\xa9"}, "ismeretlen kapcsol\u00f3: \u201e-\u00e9\u201d"},
        {{"-q\xc3\xa9", "a"}, "ismeretlen kapcsol\u00f3: \u201e-\u00e9\u201d"},
        {{"-\xe2\x82\xac"}, "ismeretlen kapcsol\u00f3: \u201e-\u20ac\u201d"},
        {{"-\xc3"}, "ismeretlen kapcsol\u00f3: \u201e-\u251c\u201d"}, // a cut sequence
        {{"-\x1b"}, "ismeretlen kapcsol\u00f3: \u201e-\u2190\u201d"},
        {{"--he\x07lp=1"}, "ismeretlen kapcsol\u00f3: \u201e--he\u2022lp=1\u201d"},
        {{"--vers=\x1b[2J"}, "a(z) \u201e--version\u201d kapcsol\u00f3nak nincs \u00e9rt\u00e9ke"},
    };
    for (const Shown& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, Action::UsageError) << joined(c.args);
        const std::string shown = usageErrorMessage(line);
        EXPECT_EQ(shown, c.error) << joined(c.args);
        EXPECT_TRUE(validUtf8WithoutControls(shown)) << joined(c.args) << ": " << shown;
    }
}

// An unknown short option past ASCII is shown with the rest of its character when it
// begins a valid one, and alone otherwise: a lead that begins only overlong forms (C0,
// C1, E0 or F0 before a low byte), a surrogate, a code point past U+10FFFF (F4 before a
// high byte, F5..FF), a sequence cut short. The bytes after it are other options.
TEST(CommandLine, UnknownShortOptionIsItsCharacterOrItsByte) {
    struct Shown {
        std::string_view arg;
        std::string option; // as shown between the quotes
    };
    const Shown cases[] = {
        {"-\xc0\x80", "-\u2514"},             // └: not └Ç
        {"-\xc1\xbf", "-\u2534"},             // ┴
        {"-\xe0\x80\x80", "-\u00d3"},         // Ó
        {"-\xf0\x80\x80\x80", "-\u00ad"},     // the soft hyphen
        {"-\xed\xa0\x80", "-\u00dd"},         // Ý: U+D800
        {"-\xf4\x90\x80\x80", "-\u02d8"},     // ˘: U+110000
        {"-\xf5\x80\x80\x80", "-\u00a7"},     // §
        {"-\xf8\x88\x80\x80\x80", "-\u00b0"}, // °
        {"-\xff\xbf\xbf\xbf", "-\u00a0"},     // the no-break space
        {"-\xe2\x82", "-\u00d4"},             // Ô: the euro sign cut short
        {"-\xe2\x82q", "-\u00d4"},
        {"-\xf0\x9f\x98", "-\u00ad"},
        {"-q\xc0\x80", "-\u2514"},
        {"-\xc2\x85", "-\u252c\u016f"}, // U+0085, a control: whole, drawn as its bytes
        {"-\xc5\x91\x80", "-\u0151"},   // ő
    };
    for (const Shown& c : cases) {
        const CommandLine line = parseCommandLine({c.arg, "a"});
        EXPECT_EQ(usageErrorMessage(line), "ismeretlen kapcsol\u00f3: \u201e" + c.option + "\u201d")
            << joined({c.arg});
    }
}

// The error is shown at once, its texts with the pieces of arguments in them; each piece
// is shown as it is alone, whatever its bytes and whatever stands around it: every byte,
// every pair starting past ASCII, and the starts of sequences with text after them.
TEST(CommandLine, PiecesOfArgumentsAreShownAsTheyAreAlone) {
    std::vector<std::string> pieces;
    for (int b = 1; b < 256; ++b) {
        pieces.emplace_back(1, static_cast<char>(b));
        if (b < 0x80) continue;
        for (int c = 1; c < 256; ++c)
            pieces.push_back({static_cast<char>(b), static_cast<char>(c)});
    }
    for (const std::string_view start : {"\xe2\x80", "\xf0\x9f\x98", "\xf4\x8f\xbf"}) {
        for (const std::string_view after : {"", "\x80", "\xe2\x80\x9d", "x\xc3"})
            pieces.push_back(std::string(start) + std::string(after));
    }
    for (const std::string& piece : pieces) {
        const std::string shown = console::dataAsUtf8(piece, console::DataEncoding::Utf8);
        const std::string format = "--format=" + piece;
        EXPECT_EQ(usageErrorMessage(parseCommandLine({format, "a"})),
                  "ismeretlen form\u00e1tum: \u201e" + shown + "\u201d (text, csv vagy json)")
            << joined({format});
        const std::string option = "--x" + piece;
        EXPECT_EQ(usageErrorMessage(parseCommandLine({option, "a"})),
                  "ismeretlen kapcsol\u00f3: \u201e--x" + shown + "\u201d")
            << joined({option});
    }
}

TEST(CommandLine, UsageTextBeginsWithTheUsageLine) {
    EXPECT_TRUE(usageText().starts_with(usageLine()));
    EXPECT_TRUE(usageLine().ends_with("\n"));
    EXPECT_EQ(helpPointer(), "B\u0151vebben: tally --help\n");
    for (std::string_view option :
         {"--format=", "--per-city", "--files0-from=", "-q, --quiet", "-h, --help", "-V, --version",
          "text", "csv", "json", "man tally"})
        EXPECT_NE(usageText().find(option), std::string_view::npos) << option;
}

} // namespace
