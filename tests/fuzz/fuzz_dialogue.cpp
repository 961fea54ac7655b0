// The whole run of the dialogue and the reports, on the memory console against the
// screen it must show, or in stream mode, on a stream or on a terminal in its own line
// mode (TERM=dumb), against the bytes it must write.
//
// Each pass names a data file (a file in memory in one of two slots, by slashes or
// backslashes), standard input (an empty name), a file that does not exist or a folder,
// then answers the question; the reports' key waits follow. On the memory console the
// keys are scripted: names and lines typed, standard input as data a typed line at a
// time up to Ctrl+D on an empty line, the answer any key, a key without a character among
// them. In stream mode everything is one input of lines, read in pieces of sizes the
// fuzzer picks: names of any length with or without CR, answers, data up to byte 26, and
// the input may end anywhere. On the line terminal it is typed: each read gives a line,
// or what was typed before a Ctrl+D, or nothing for a Ctrl+D on an empty line (every read
// once they are used up), and a read may fail as on a terminal gone. The slots' reads
// come in pieces too and may fail at an offset the fuzzer picks (read_plan.h); in stream
// mode so may standard input's.
//
// The reference is the dialogue and the reports as the rules describe them, on a model
// console of its own (support/oracle_display.h): the window's cells and colours and the
// cursor, or the stream's bytes; records by the reading rules (support/oracle_data.h);
// the held-back code of a key without a character answers the next key wait. The program
// must show exactly that, take exactly the keys the reference takes (and stop for want
// of one where the reference does), and end with its exit code.
//
// A failing read of standard input met by line input or a key wait is the console's to
// decide; there the output must agree up to that read. On the line terminal it ends the
// run as a terminal gone, with everything before it written; there the output written
// by each read of the terminal must be the reference's too (what is typed comes after
// the prompt shows).
//
// Input: a byte for the mode (bit 0 stream mode; bits 1 and 2 the slots' reads may fail,
// bit 3 standard input's, bit 4 with bit 0 the line terminal), two bytes for the window or the
// stream's read sizes and output buffer, a word for the offset of standard input's failing read,
// for each slot a byte of read sizes, a word for the failing offset and a word for the length, the
// slots' bytes, then passes: a byte choosing the name and the answer, with what they need (the tail
// of a missing name, the data of standard input), and after the passes the keys of the reports (in
// stream mode the rest of the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ListaUni/ListaUni.h"
#include "console/keys.h"
#include "console/src/backend.h"
#include "console/src/stream_backend.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "read_plan.h"
#include "support/memory_console.h"
#include "support/oracle_data.h"
#include "support/oracle_display.h"
#include "support/shown_texts.h"
#include "tally/dialogue.h"

#include <sys/stat.h>

namespace {

using console::Key;
using oracle::Record;
namespace pc = console::pc;

constexpr int kSlots = 2;
constexpr std::size_t kPieceSizes[8] = {1, 2, 3, 7, 64, 255, 4096, 1 << 20};
constexpr std::size_t kMaxLine = 254; // characters line input keeps
const std::string kMissingFolder = "/no/such/folder/";

const MemoryFile& slotFile(int i) {
    static const MemoryFile files[kSlots];
    return files[i];
}

std::vector<std::size_t> piecesOf(std::uint8_t b) {
    return {kPieceSizes[b & 7], kPieceSizes[(b >> 3) & 7]};
}

// The program's texts as it writes them.
std::string cp852(std::string_view utf8) {
    return oracle::codePage852Text(utf8);
}

// Characters as line input and the cut count them: a valid UTF-8 sequence is one.
std::vector<std::string> charactersOf(std::string_view bytes) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = std::max<std::size_t>(oracle::utf8At(bytes, i).length, 1);
        chars.emplace_back(bytes.substr(i, n));
        i += n;
    }
    return chars;
}

// ---------------------------------------------------------------------------------------
// The consoles of the reference.

class ModelConsole {
  public:
    virtual ~ModelConsole() = default;
    virtual void setColor(std::uint8_t c) = 0;
    virtual void clear() = 0;
    virtual void move(int x, int y) = 0;
    virtual int x() const = 0;
    virtual int y() const = 0;
    // The first dataLength bytes come from a data file of that encoding.
    virtual void write(std::string_view bytes, std::size_t dataLength = 0,
                       oracle::Encoding encoding = oracle::Encoding::Utf8) = 0;
    void writeData(std::string_view bytes, oracle::Encoding encoding) {
        write(bytes, bytes.size(), encoding);
    }
    void endLine() { write("\r\n"); }
    // nullopt: no key is left (the memory console's script is used up).
    virtual std::optional<std::string> readLine() = 0;
    virtual std::optional<std::uint8_t> nextKeyByte(bool& extended, std::uint8_t& code) = 0;
    // Standard input read as a data file by the rules; false when no key is left.
    virtual bool readData(oracle::FileRead& read) = 0;

    // A key wait: the code held back from a key without a character comes first.
    std::optional<std::uint8_t> waitKey() {
        if (heldBack_) {
            const std::uint8_t c = *heldBack_;
            heldBack_.reset();
            return c;
        }
        bool extended = false;
        std::uint8_t code = 0;
        const auto b = nextKeyByte(extended, code);
        if (b && extended) heldBack_ = code;
        return b;
    }

  private:
    std::optional<std::uint8_t> heldBack_;
};

// The memory console: a window of cells, and the scripted keys.
class ScreenModel : public ModelConsole {
  public:
    ScreenModel(int w, int h, std::vector<Key> keys) : window(w, h), keys_(std::move(keys)) {}

    void setColor(std::uint8_t c) override { window.setColor(c); }
    void clear() override { window.clear(); }
    void move(int x, int y) override { window.move(x, y); }
    int x() const override { return window.x(); }
    int y() const override { return window.y(); }
    void write(std::string_view bytes, std::size_t dataLength, oracle::Encoding encoding) override {
        window.write(bytes, dataLength, encoding);
    }

    std::optional<std::string> readLine() override {
        bool ended;
        return editLine(false, ended);
    }
    std::optional<std::uint8_t> nextKeyByte(bool& extended, std::uint8_t& code) override {
        if (next_ == keys_.size()) return std::nullopt;
        const Key& k = keys_[next_++];
        if (k.type == Key::Type::Extended) {
            extended = true;
            code = k.code;
            return 0;
        }
        const std::string_view b = k.bytes();
        if (b.size() == 1) return static_cast<std::uint8_t>(b[0]);
        const oracle::Utf8Char u = oracle::utf8At(b, 0);
        const int cp852 = u.length == b.size() && oracle::isOneCell(u.codePoint)
                              ? oracle::codePage852Byte(u.codePoint)
                              : -1;
        return static_cast<std::uint8_t>(cp852 >= 0 ? cp852 : '?');
    }
    // Typed lines, each as line input takes it, until Ctrl+D on an empty line; the
    // reader asks for the next line only when it needs more bytes.
    bool readData(oracle::FileRead& read) override {
        std::string bytes; // the lines typed so far, each with its line feed
        for (;;) {
            read = oracle::readByRules(bytes);
            if (read.looked <= bytes.size()) return true;
            bool ended = false;
            const std::optional<std::string> line = editLine(true, ended);
            if (!line) return false;
            if (ended) return true;
            bytes += *line + "\n";
        }
    }

    std::size_t keysLeft() const { return keys_.size() - next_; }
    oracle::Window window;

  private:
    // Line input of the keys the script types: characters, each echoed as it comes, at
    // most 254 kept; Enter; Ctrl+D; keys without a character that do not move.
    std::optional<std::string> editLine(bool ctrlDEndsInput, bool& ended) {
        std::string text;
        std::size_t count = 0;
        for (;;) {
            if (next_ == keys_.size()) return std::nullopt;
            const Key& k = keys_[next_++];
            if (k.type == Key::Type::Extended) continue; // none that moves comes
            const std::string_view b = k.bytes();
            if (b == "\r") {
                window.endLine();
                return text;
            }
            if (b == "\x04" && ctrlDEndsInput && count == 0) {
                ended = true;
                return text;
            }
            if (count == kMaxLine) continue;
            ++count;
            text += b;
            window.write(b);
        }
    }

    std::vector<Key> keys_;
    std::size_t next_ = 0;
};

// Stream mode: the bytes written, and one input of lines. With a failing read, the input
// is what comes before it; the first read past that fails, the later ones find the end.
class StreamModel : public ModelConsole {
  public:
    StreamModel(std::string input, std::optional<std::size_t> failAt)
        : input_(std::move(input)), failAt_(failAt),
          end_(failAt ? std::min(*failAt, input_.size()) : input_.size()) {}

    void setColor(std::uint8_t) override {}
    void clear() override {}
    void move(int, int) override {}
    int x() const override { return 1; } // the cursor writes nothing here
    int y() const override { return 1; }
    void write(std::string_view bytes, std::size_t dataLength, oracle::Encoding encoding) override {
        output += oracle::streamText(bytes, dataLength, encoding);
    }

    // The next line without its line feed and a CR before it, its first 254 characters
    // kept, echoed with a line feed; at the end, what is left, possibly nothing.
    std::optional<std::string> readLine() override {
        std::string line = takeLine();
        const std::vector<std::string> chars = charactersOf(line);
        if (chars.size() > kMaxLine) {
            line.clear();
            for (std::size_t i = 0; i < kMaxLine; ++i) line += chars[i];
        }
        output += oracle::streamText(line + "\r\n");
        return line;
    }
    // The first byte of the next line; 13 for an empty line and at the end.
    std::optional<std::uint8_t> nextKeyByte(bool&, std::uint8_t&) override {
        const std::string line = takeLine();
        return line.empty() ? 13 : static_cast<std::uint8_t>(line[0]);
    }
    // The rest of the input up to byte 26; what follows the mark is read next.
    bool readData(oracle::FileRead& read) override {
        const bool fails = failAt_ && !failed_;
        read = oracle::readByRules(std::string_view(input_).substr(pos_, end_ - pos_), fails);
        if (read.end == oracle::DataEnd::ReadFault) failed_ = true;
        pos_ = read.end == oracle::DataEnd::Mark ? pos_ + read.markAt + 1 : end_;
        return true;
    }

    std::string output;
    // Line input or a key wait met the failing read (which the reference takes as the
    // end of the input), after this much output.
    std::optional<std::size_t> lineInputFailedAt;

  private:
    std::string takeLine() {
        const std::size_t nl = input_.find('\n', pos_);
        if (nl == std::string::npos || nl >= end_) {
            if (failAt_ && !failed_) {
                failed_ = true;
                lineInputFailedAt = output.size();
            }
            std::string rest = input_.substr(pos_, end_ - pos_);
            pos_ = end_;
            return rest;
        }
        std::string line = input_.substr(pos_, nl - pos_);
        pos_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    std::string input_;
    std::optional<std::size_t> failAt_;
    std::size_t end_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// A terminal in its own line mode (TERM=dumb): the bytes the program writes, and what each
// read of the terminal gives (a typed line with its line feed, what was typed before a
// Ctrl+D, nothing for a Ctrl+D on an empty line). The terminal shows what is typed and
// moves to a new row at Enter itself: line input writes nothing back, a line ended by
// Ctrl+D gets its line end from the program; after a key line ended by Enter the line feed
// of the program's next line end is the terminal's, and is not written. A line goes on
// over reads until its line feed or a Ctrl+D on an empty line; standard input as data is
// the reads up to a Ctrl+D on an empty line, taken as the reader asks for them, and what
// follows a mark in a read is lost with it. Once the reads are used up, every read is a
// Ctrl+D; a failing read is a terminal gone. The output written by each read is noted.
class LineTerminalModel : public ModelConsole {
  public:
    LineTerminalModel(std::vector<std::string> reads, std::optional<std::size_t> failAt)
        : reads_(std::move(reads)), failAt_(failAt) {}

    void setColor(std::uint8_t) override {}
    void clear() override {}
    void move(int, int) override {}
    int x() const override { return 1; }
    int y() const override { return 1; }
    void write(std::string_view bytes, std::size_t dataLength, oracle::Encoding encoding) override {
        if (std::exchange(lineEndShown_, false) && dataLength == 0) {
            const std::size_t lineFeed = bytes.find_first_not_of('\r');
            if (lineFeed != std::string_view::npos && bytes[lineFeed] == '\n')
                bytes.remove_prefix(lineFeed + 1);
        }
        output += oracle::streamText(bytes, dataLength, encoding);
    }

    std::optional<std::string> readLine() override {
        lineEndShown_ = false;
        bool lineFeedCame = false;
        std::optional<std::string> line = typedLine(lineFeedCame);
        if (!line) return std::nullopt;
        if (lineFeedCame && !line->empty() && line->back() == '\r') line->pop_back();
        const std::vector<std::string> chars = charactersOf(*line);
        if (chars.size() > kMaxLine) {
            line->clear();
            for (std::size_t i = 0; i < kMaxLine; ++i) *line += chars[i];
        }
        if (!lineFeedCame) output += "\n";
        return line;
    }
    std::optional<std::uint8_t> nextKeyByte(bool&, std::uint8_t&) override {
        bool lineFeedCame = false;
        const std::optional<std::string> line = typedLine(lineFeedCame);
        if (!line) return std::nullopt;
        lineEndShown_ = lineFeedCame;
        return line->empty() ? 13 : static_cast<std::uint8_t>((*line)[0]);
    }
    bool readData(oracle::FileRead& read) override {
        lineEndShown_ = false;
        std::string bytes;
        for (;;) {
            read = oracle::readByRules(bytes);
            if (read.looked <= bytes.size()) return true;
            const std::optional<std::string> more = nextRead();
            if (!more) return false;
            if (more->empty()) return true;
            bytes += *more;
        }
    }

    std::string output;
    std::vector<std::size_t> writtenAtReads; // the output's length at each read

  private:
    // nullopt: the terminal went away.
    std::optional<std::string> nextRead() {
        writtenAtReads.push_back(output.size());
        if (failAt_ && next_ >= *failAt_) return std::nullopt;
        return next_ < reads_.size() ? reads_[next_++] : std::string();
    }
    // A line without its line feed.
    std::optional<std::string> typedLine(bool& lineFeedCame) {
        std::string line;
        for (;;) {
            const std::optional<std::string> more = nextRead();
            if (!more) return std::nullopt;
            if (more->empty()) return line;
            line += *more;
            if (line.back() == '\n') {
                line.pop_back();
                lineFeedCame = true;
                return line;
            }
        }
    }

    std::vector<std::string> reads_;
    std::optional<std::size_t> failAt_;
    std::size_t next_ = 0;
    bool lineEndShown_ = false; // the terminal moved to a new row at a key line's Enter
};

// ---------------------------------------------------------------------------------------
// The run as the rules describe it.

struct Slot {
    std::string_view bytes;
    fuzz::ReadPlan plan;
};

enum class Ending { Done, Stopped, NoKey };

// What opening a typed name gives: a slot, standard input, or nothing.
int slotNamed(const std::string& name) {
    for (int i = 0; i < kSlots; ++i) {
        std::string backslashed = slotFile(i).path();
        for (char& c : backslashed)
            if (c == '/') c = '\\';
        if (name == slotFile(i).path() || name == backslashed) return i;
    }
    return -1;
}

Ending runModel(ModelConsole& con, const Slot (&slots)[kSlots]) {
    constexpr std::uint8_t kWhite = 15, kYellow = 14;
    const std::string crlf = "\n\r";
    con.setColor(kWhite);
    con.clear();
    oracle::MergedList list;
    con.write(cp852(shown::kHeading));
    con.write(crlf);
    con.endLine();
    for (;;) {
        con.write(crlf);
        con.write(cp852(shown::kPrompt));
        const int S = con.y(), O = con.x();
        const std::optional<std::string> name = con.readLine();
        if (!name) return Ending::NoKey;
        oracle::FileRead read;
        bool missing = false;
        if (name->empty()) {
            if (!con.readData(read)) return Ending::NoKey;
        } else if (const int slot = slotNamed(*name); slot >= 0) {
            const Slot& s = slots[slot];
            std::string_view bytes = s.bytes;
            if (s.plan.failAt) bytes = bytes.substr(0, *s.plan.failAt);
            read = oracle::readByRules(bytes, s.plan.failAt.has_value());
        } else {
            missing = true;
        }
        if (missing || read.empty()) {
            con.move(O + oracle::cellCount(*name), S);
            con.setColor(kYellow);
            con.write(cp852(shown::kRemark));
            con.endLine();
            con.setColor(kWhite);
        } else {
            list.add(read.records);
            if (read.failed()) {
                con.write(*name);
                con.write(cp852(shown::kReadError));
                con.endLine();
                return con.waitKey() ? Ending::Stopped : Ending::NoKey;
            }
        }
        con.write(crlf);
        con.write(cp852(shown::kQuestion));
        const std::optional<std::uint8_t> answer = con.waitKey();
        if (!answer) return Ending::NoKey;
        con.endLine();
        if (*answer != 'i' && *answer != 'I') break;
    }

    const auto title = [&](const std::string& text) {
        con.write(crlf);
        con.write(cp852(text));
        con.write(crlf);
        con.endLine();
    };
    const std::vector<Record>& elements = list.elements();
    title(shown::kListTitle);
    for (const Record& r : elements)
        con.write(r.city + ": " + std::to_string(r.loki) + " / " + std::to_string(r.livi) + "\r\n",
                  r.city.size(), r.encoding);
    if (!con.waitKey()) return Ending::NoKey;
    const oracle::Figures f = oracle::figuresOf(elements);
    title(shown::kTotalsTitle);
    if (!elements.empty()) {
        con.write(cp852(shown::kLokiTotal) + std::to_string(f.lokiTotal));
        con.endLine();
        con.write(cp852(shown::kLiviTotal) + std::to_string(f.liviTotal));
        con.endLine();
    }
    if (!con.waitKey()) return Ending::NoKey;
    title(shown::kMaximaTitle);
    if (!elements.empty()) {
        for (const auto& [label, most, city, encoding] :
             {std::tuple{shown::kLokiMost, f.lokiMost, f.lokiCity, f.lokiEncoding},
              std::tuple{shown::kLiviMost, f.liviMost, f.liviCity, f.liviEncoding}}) {
            con.write(cp852(label) + std::to_string(most) + cp852(shown::kWhere));
            con.writeData(city, encoding);
            con.endLine();
        }
    }
    if (!con.waitKey()) return Ending::NoKey;
    return Ending::Done;
}

// ---------------------------------------------------------------------------------------
// The script from the input.

// A name: a slot's file by either separator, standard input, a folder, or a file that
// does not exist (a tail of the input, possibly longer than line input keeps).
std::string nameOf(FuzzInput& in, std::uint8_t choice) {
    switch (choice % 6) {
    case 0:
    case 1:
        return slotFile(choice % 2).path();
    case 2: {
        std::string backslashed = slotFile((choice >> 3) % 2).path();
        for (char& c : backslashed)
            if (c == '/') c = '\\';
        return backslashed;
    }
    case 3:
        return "";
    case 4:
        return "/proc";
    default:
        return kMissingFolder + std::string(in.bytes(in.word() % 320));
    }
}

// Bytes a terminal would not send as characters of a line, or that line input acts on.
bool typeable(char c) {
    switch (static_cast<std::uint8_t>(c)) {
    case 0:
    case 4:
    case 8:
    case 10:
    case 13:
    case 19:
    case 25:
    case 26:
    case 27:
    case 127:
        return false;
    default:
        return true;
    }
}

// Keys of typed text, as the terminal's decoder gives them: a valid UTF-8 sequence is one.
void typeText(std::vector<Key>& keys, std::string_view text) {
    std::string kept;
    for (char c : text)
        if (typeable(c)) kept += c;
    for (const std::string& c : charactersOf(kept)) keys.push_back(console::characterKey(c));
}

// An answer. Where the dialogue does not ask it, line input may take it: so it is no key
// that line input acts on (as the editing keys are the line editor's target's).
Key answerKey(FuzzInput& in, std::uint8_t choice) {
    switch ((choice >> 4) % 8) {
    case 0:
        return console::characterKey("i");
    case 1:
        return console::characterKey("I");
    case 2:
        return console::characterKey("n");
    case 3:
        return console::characterKey("\r");
    case 4:
        return console::characterKey("\xc3\x8d"); // an accented I is no I
    case 5: { // a key without a character; none that line input acts on
        const std::uint8_t code = in.byte();
        const bool moves =
            code == pc::kHome || code == pc::kEnd || code == pc::kLeft || code == pc::kRight;
        return console::extendedKey(moves ? code + 1 : code);
    }
    default: { // any other character; none that line input acts on
        const char c = static_cast<char>(in.byte() | 1);
        return console::characterKey(std::string(1, typeable(c) ? c : 'n'));
    }
    }
}

std::vector<Key> memoryScript(FuzzInput& in) {
    std::vector<Key> keys;
    for (int pass = 0; pass < 6 && !in.empty(); ++pass) {
        const std::uint8_t choice = in.byte();
        const std::string name = nameOf(in, choice);
        typeText(keys, name);
        keys.push_back(console::characterKey("\r"));
        if (name.empty()) {
            const std::string_view data = in.bytes(in.word() % 1024);
            std::size_t from = 0;
            for (std::size_t nl; (nl = data.find('\n', from)) != std::string_view::npos;
                 from = nl + 1) {
                typeText(keys, data.substr(from, nl - from));
                keys.push_back(console::characterKey("\r"));
            }
            typeText(keys, data.substr(from));
            if (from < data.size()) keys.push_back(console::characterKey("\r"));
            keys.push_back(console::characterKey("\x04"));
        }
        keys.push_back(answerKey(in, choice));
    }
    for (int i = 0, n = in.byte() % 4; i < n; ++i) keys.push_back(answerKey(in, in.byte()));
    return keys;
}

// One input for the whole run: a line per name (a CR before its line feed or not), the
// data of standard input after an empty name (ending at byte 26 or not), a line per
// answer, then the reports' key lines and whatever else; a failing read anywhere.
struct StreamScript {
    std::string input;
    std::optional<std::size_t> failAt;
};

std::string oneLine(std::string_view bytes) {
    std::string line(bytes);
    for (char& c : line)
        if (c == '\n') c = ' ';
    return line;
}

StreamScript streamScript(FuzzInput& in, std::optional<std::uint16_t> failChoice) {
    StreamScript s;
    for (int pass = 0; pass < 6 && !in.empty(); ++pass) {
        const std::uint8_t choice = in.byte();
        std::string name = oneLine(nameOf(in, choice));
        if (choice & 0x40) name += '\r';
        s.input += name + "\n";
        if (name.empty() || name == "\r") {
            s.input += in.bytes(in.word() % 1024);
            if (choice & 0x80) s.input += '\x1a';
        }
        s.input += oneLine(in.bytes(in.byte() % 4)) + "\n"; // the answer
    }
    s.input += in.rest();
    if (failChoice) s.failAt = *failChoice % (s.input.size() + 1);
    return s;
}

// Typed on a terminal in its own line mode, byte 4 for each Ctrl+D: a line per name and
// per answer, ended by Enter or by Ctrl+D (twice after text: the first hands the text
// over, the second ends the line), the data of standard input after an empty name (ended
// by a Ctrl+D on an empty line or not), then whatever else. Taken apart into the reads
// the terminal gives: a line with its line feed, the text before a Ctrl+D, at most 4095
// bytes a read.
std::vector<std::string> typedReads(FuzzInput& in) {
    std::string typed;
    const auto ctrlD = [&] {
        const bool lineStart = typed.empty() || typed.back() == '\n' || typed.back() == '\x04';
        typed += lineStart ? "\x04" : "\x04\x04";
    };
    for (int pass = 0; pass < 6 && !in.empty(); ++pass) {
        const std::uint8_t choice = in.byte();
        const std::string name = oneLine(nameOf(in, choice));
        typed += name;
        if (choice & 0x40) {
            ctrlD();
        } else {
            typed += '\n';
        }
        if (name.empty()) {
            typed += in.bytes(in.word() % 1024);
            if (choice & 0x80) ctrlD();
        }
        const std::uint8_t answer = in.byte();
        typed += oneLine(in.bytes(answer % 4));
        if (answer & 4) {
            ctrlD();
        } else {
            typed += '\n';
        }
    }
    typed += in.rest();
    std::vector<std::string> reads;
    std::string line;
    for (const char c : typed) {
        if (c == '\x04') {
            reads.push_back(std::exchange(line, {}));
            continue;
        }
        line += c;
        if (c == '\n' || line.size() == 4095) reads.push_back(std::exchange(line, {}));
    }
    if (!line.empty()) reads.push_back(line);
    return reads;
}

// ---------------------------------------------------------------------------------------

struct Run {
    int exitCode = -1;
    bool noKey = false;   // the memory console's script was used up
    bool gone = false;    // the terminal went away
    bool failure = false; // another exception
};

Run runProgram() {
    static TLista L;
    const ClosesWhatItOpened leftOpen;
    Run r;
    try {
        r.exitCode = tally::runDialogue(L);
        console::flush();
    } catch (const console::NoMoreInput&) {
        r.noKey = true;
    } catch (const console::TerminalGone&) {
        r.gone = true;
    } catch (const std::exception&) {
        r.failure = true;
    }
    Ures(L);
    return r;
}

// Both screens row by row, each cell's character and its attribute in hexadecimal.
void showScreens(const console::MemoryConsole& con, const oracle::Window& model) {
    for (int y = 1; y <= model.height(); ++y) {
        std::string got, want;
        for (int x = 1; x <= model.width(); ++x) {
            oracle::appendUtf8(got, con.characterAt(x, y));
            oracle::appendUtf8(want, model.at(x, y).character);
        }
        std::fprintf(stderr, "row %2d shown [%s]\n       model [%s]\n", y, got.c_str(),
                     want.c_str());
        for (int x = 1; x <= model.width(); ++x)
            if (con.attributeAt(x, y) != model.at(x, y).attribute)
                std::fprintf(stderr, "       column %d: attribute %02x, model %02x\n", x,
                             con.attributeAt(x, y), model.at(x, y).attribute);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t mode = in.byte();
    const bool streamMode = (mode & 1) != 0;
    const std::uint8_t first = in.byte(), second = in.byte();
    const std::uint16_t streamFail = in.word();
    Slot slots[kSlots];
    std::uint16_t lengths[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        slots[i].plan.pieces = piecesOf(in.byte());
        const std::uint16_t fail = in.word();
        if (mode & (2 << i)) slots[i].plan.failAt = fail;
        lengths[i] = in.word();
    }
    for (int i = 0; i < kSlots; ++i) {
        slots[i].bytes = in.bytes(lengths[i] % 1024);
        // A file's reads end at the size it had at its open, so a failure of the read
        // after its last byte is met only for an empty one.
        if (slots[i].plan.failAt)
            *slots[i].plan.failAt %= std::max<std::size_t>(slots[i].bytes.size(), 1);
        slotFile(i).fill(slots[i].bytes);
    }
    fuzz::clearReadPlans();
    for (int i = 0; i < kSlots; ++i) fuzz::planReads(slotFile(i).fd(), slots[i].plan);

    if (!streamMode) {
        const int w = 1 + first % 100, h = 1 + second % 30;
        const std::vector<Key> keys = memoryScript(in);
        ScreenModel model(w, h, keys);
        const Ending ending = runModel(model, slots);
        Run run;
        bool keysLeft;
        int x, y;
        {
            console::MemoryConsole con(w, h);
            for (const Key& k : keys) con.typeKey(k);
            run = runProgram();
            x = con.cursorX();
            y = con.cursorY();
            bool same = true;
            for (int cy = 1; cy <= h; ++cy) {
                for (int cx = 1; cx <= w; ++cx) {
                    const oracle::Window::Cell want = model.window.at(cx, cy);
                    same = same && con.characterAt(cx, cy) == want.character &&
                           con.attributeAt(cx, cy) == want.attribute;
                }
            }
            if (!same) showScreens(con, model.window);
            FUZZ_REQUIRE(same);
            keysLeft = con.hasInput();
        }
        fuzz::clearReadPlans();
        FUZZ_REQUIRE(!run.failure);
        FUZZ_REQUIRE(run.noKey == (ending == Ending::NoKey));
        if (!run.noKey) FUZZ_REQUIRE(run.exitCode == (ending == Ending::Done ? 0 : 1));
        FUZZ_REQUIRE(x == model.window.x() && y == model.window.y());
        FUZZ_REQUIRE(keysLeft == (model.keysLeft() != 0));
        return 0;
    }

    if (mode & 16) {
        const std::vector<std::string> reads = typedReads(in);
        std::optional<std::size_t> failAt;
        if (mode & 8) failAt = streamFail % (reads.size() + 1);
        LineTerminalModel model(reads, failAt);
        const Ending ending = runModel(model, slots);

        static const MemoryFile terminal, output;
        terminal.fill("");
        output.fill("");
        std::vector<std::size_t> writtenAtReads;
        fuzz::typeLines(terminal.fd(),
                        {reads, failAt, [&] {
                             struct stat info {};
                             FUZZ_REQUIRE(fstat(output.fd(), &info) == 0);
                             writtenAtReads.push_back(static_cast<std::size_t>(info.st_size));
                         }});
        Run run;
        {
            console::LineTerminalBackend line(terminal.fd(), output.fd());
            console::InstalledBackend installed(line);
            run = runProgram();
        }
        fuzz::clearReadPlans();
        const std::string written = output.contents();
        FUZZ_REQUIRE(!run.noKey && !run.failure);
        FUZZ_REQUIRE(written == model.output);
        FUZZ_REQUIRE(writtenAtReads == model.writtenAtReads);
        FUZZ_REQUIRE(run.gone == (ending == Ending::NoKey));
        if (!run.gone) FUZZ_REQUIRE(run.exitCode == (ending == Ending::Done ? 0 : 1));
        return 0;
    }

    const StreamScript script =
        streamScript(in, (mode & 8) ? std::optional(streamFail) : std::nullopt);
    StreamModel model(script.input, script.failAt);
    const Ending ending = runModel(model, slots);
    FUZZ_REQUIRE(ending != Ending::NoKey);

    static const MemoryFile input, output;
    input.fill(script.input);
    output.fill("");
    fuzz::planReads(input.fd(), {piecesOf(first), script.failAt});
    const std::size_t capacity = second < 250 ? console::OutputBuffer::kMinCapacity + second * 4u
                                              : console::OutputBuffer::kCapacity;
    Run run;
    {
        console::StreamBackend stream(input.fd(), output.fd(), console::kDefaultWidth,
                                      console::kDefaultHeight, capacity);
        console::InstalledBackend installed(stream);
        run = runProgram();
    }
    fuzz::clearReadPlans();
    const std::string written = output.contents();
    FUZZ_REQUIRE(!run.noKey);
    // What a failing read means to line input and key waits is the console's to decide:
    // the reference goes on as if the input ended there; the run must agree up to there.
    if (const std::optional<std::size_t> at = model.lineInputFailedAt) {
        FUZZ_REQUIRE(written.size() >= *at && written.compare(0, *at, model.output, 0, *at) == 0);
        return 0;
    }
    FUZZ_REQUIRE(!run.failure);
    FUZZ_REQUIRE(written == model.output);
    FUZZ_REQUIRE(run.exitCode == (ending == Ending::Done ? 0 : 1));
    return 0;
}
